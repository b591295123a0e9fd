#include "gpx_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "iso_time.h"

namespace talvenor::engine {
namespace {

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// Appends `units` / 10^decimals as a decimal number ("-0.05", "12", "50.1234567").
void append_fixed(std::string& out, long long units, int decimals) {
  if (units < 0) {
    out += '-';
    units = -units;
  }
  std::string digits = std::to_string(units);
  if (decimals > 0) {
    if (static_cast<int>(digits.size()) <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, 1, '.');
  }
  out += digits;
}

// The shortest decimal that reads back as `value`. Exact for the numbers GPX files hold (up to
// twelve decimals): a decimal with k decimals reads back as the double nearest to it, which is
// llround(value * 10^k) / 10^k, both correctly rounded. Anything else gets 17 significant digits.
template <typename T>
void append_number(std::string& out, T value) {
  const double v = value;
  for (int k = 0; k <= 12; ++k) {
    const double scaled = v * kPowersOfTen[k];
    if (std::fabs(scaled) >= 9e15) break;
    const long long units = std::llround(scaled);
    if (static_cast<T>(static_cast<double>(units) / kPowersOfTen[k]) == value) {
      append_fixed(out, units, k);
      return;
    }
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  out += buffer;
}

// The time as xsd:dateTime in UTC with the fewest fractional digits that read back exactly.
// Seconds of 0001-01-01T00:00:00Z and of the end of 9999, the years xsd:dateTime readers take.
constexpr double kFirstTime = -62135596800.0;
constexpr double kLastTime = 253402300800.0;

void append_time(std::string& out, double seconds) {
  const double whole = std::floor(seconds);
  const long long days = static_cast<long long>(std::floor(whole / 86400));
  long long rest = static_cast<long long>(whole) - days * 86400;
  // Civil date from days since the epoch (Hinnant's civil_from_days).
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(year),
                static_cast<int>(month), static_cast<int>(day), static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  const double fraction = seconds - whole;
  for (int k = 0; k <= 9; ++k) {
    std::string text = stamp;
    const long long units = std::llround(fraction * kPowersOfTen[k]);
    if (k > 0) {
      std::string digits = std::to_string(units);
      if (static_cast<int>(digits.size()) > k) continue;  // rounded up to a whole second
      digits.insert(0, static_cast<std::size_t>(k) - digits.size(), '0');
      text += '.' + digits;
    } else if (units != 0) {
      continue;
    }
    text += 'Z';
    if (parse_iso_time(text) == seconds || k == 9) {
      out += text;
      return;
    }
  }
}

void append_escaped(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters other than tab and line breaks are not allowed in XML 1.0.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        out += static_cast<char>(c);
    }
  }
}

bool has_value(std::span<const float> channel, std::size_t i) {
  return !channel.empty() && !std::isnan(channel[i]);
}

// A point's sensor values as its extensions; nothing when it has none.
void append_channels(std::string& out, const ChannelColumns& channels, std::size_t i) {
  const auto at = [&](Channel c) { return channels[static_cast<std::size_t>(c)]; };
  const bool power = has_value(at(Channel::kPower), i);
  // in the order of the extension's schema
  constexpr std::pair<Channel, const char*> kTrackPointValues[] = {
      {Channel::kTemperature, "atemp"}, {Channel::kHeartRate, "hr"}, {Channel::kCadence, "cad"}};
  bool track_point = false;
  for (const auto& [c, tag] : kTrackPointValues) track_point = track_point || has_value(at(c), i);
  if (!power && !track_point) return;
  out += "<extensions>";
  if (power) {
    out += "<pwr:PowerInWatts>";
    append_number(out, at(Channel::kPower)[i]);
    out += "</pwr:PowerInWatts>";
  }
  if (track_point) {
    out += "<gpxtpx:TrackPointExtension>";
    for (const auto& [c, tag] : kTrackPointValues) {
      if (!has_value(at(c), i)) continue;
      ((out += "<gpxtpx:") += tag) += '>';
      append_number(out, at(c)[i]);
      ((out += "</gpxtpx:") += tag) += '>';
    }
    out += "</gpxtpx:TrackPointExtension>";
  }
  out += "</extensions>";
}

}  // namespace

std::string write_gpx(std::string_view name, const PointsView& points) {
  std::string out;
  out.reserve(64 * points.size() + 256);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"Talvenor\" xmlns=\"http://www.topografix.com/GPX/1/1\"";
  bool any_channel = false;
  for (const auto& channel : points.channels) any_channel = any_channel || !channel.empty();
  if (any_channel) {
    out +=
        "\n     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\""
        "\n     xmlns:pwr=\"http://www.garmin.com/xmlschemas/PowerExtension/v1\"";
  }
  out += ">\n<trk><name>";
  append_escaped(out, name);
  out += "</name>\n";
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    out += "<trkseg>\n";
    for (std::size_t i = points.segment_begin(s); i < points.segment_end(s); ++i) {
      out += "<trkpt lat=\"";
      append_number(out, points.lat[i]);
      out += "\" lon=\"";
      append_number(out, points.lon[i]);
      out += "\">";
      if (!std::isnan(points.ele[i])) {
        out += "<ele>";
        append_number(out, points.ele[i]);
        out += "</ele>";
      }
      if (points.time[i] >= kFirstTime && points.time[i] < kLastTime) {
        out += "<time>";
        append_time(out, points.time[i]);
        out += "</time>";
      }
      append_channels(out, points.channels, i);
      out += "</trkpt>\n";
    }
    out += "</trkseg>\n";
  }
  out += "</trk>\n</gpx>\n";
  return out;
}

}  // namespace talvenor::engine
