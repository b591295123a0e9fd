#include "gpx_reader.h"

#include <array>
#include <cmath>
#include <optional>
#include <limits>
#include <utility>

#include "decimal.h"
#include "iso_time.h"
#include "text_encoding.h"
#include "xml_read_outcome.h"
#include "xml_scanner.h"

namespace talvenor::engine {
namespace {

using Token = XmlScanner::Token;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Points that were left out, and where the first of them is.
struct SkipTally {
  std::size_t count = 0;
  std::size_t first_offset = 0;
  void skip(std::size_t offset) {
    if (count++ == 0) first_offset = offset;
  }
};

// Recursive descent over the GPX elements, one method per element; every method starts right
// after its element's start tag and returns after its end tag, or false when the scanner stopped
// at an error (what was read until there is kept).
class GpxParser {
 public:
  explicit GpxParser(XmlScanner& scanner) : scanner_(scanner) {}

  void read_gpx() {
    for (;;) {
      const Token token = scanner_.next();
      if (token != Token::kStartTag) return;
      const std::string_view name = scanner_.local_name();
      bool ok;
      if (name == "trk")
        ok = read_track();
      else if (name == "rte")
        ok = read_route();
      else if (name == "metadata")
        ok = read_metadata();
      else if (name == "name")
        ok = read_name(metadata_name);  // GPX 1.0
      else
        ok = scanner_.skip_element();
      if (!ok) return;
    }
  }

  // What was read: the points of the track segments and of the routes (one segment per route),
  // points left out of each, and the first non-empty track, route and document names.
  TrackPoints track_points;
  TrackPoints route_points;
  bool too_many_points = false;
  SkipTally track_skips;
  SkipTally route_skips;
  std::string track_name;
  std::string route_name;
  std::string metadata_name;

 private:
  // Reads a name element into `name` unless `name` already holds a non-empty name.
  bool read_name(std::string& name) {
    const std::string_view text = scanner_.read_text();
    if (scanner_.error() != XmlScanner::Error::kNone) return false;
    if (name.empty()) name = clean_name(text);
    return true;
  }

  bool read_metadata() {
    while (scanner_.next() == Token::kStartTag) {
      const bool ok = scanner_.local_name() == "name" ? read_name(metadata_name) : scanner_.skip_element();
      if (!ok) return false;
    }
    return scanner_.error() == XmlScanner::Error::kNone;
  }

  bool read_track() {
    while (scanner_.next() == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      bool ok;
      if (name == "trkseg")
        ok = read_segment();
      else if (name == "name")
        ok = read_name(track_name);
      else
        ok = scanner_.skip_element();
      if (!ok) return false;
    }
    return scanner_.error() == XmlScanner::Error::kNone;
  }

  // A trkseg's points become one segment; a segment cut short by an error keeps its points.
  bool read_segment() {
    bool ok = true;
    while (ok && scanner_.next() == Token::kStartTag) {
      ok = scanner_.local_name() == "trkpt" ? read_point(track_points, track_skips) : scanner_.skip_element();
    }
    track_points.end_segment();
    return ok && scanner_.error() == XmlScanner::Error::kNone;
  }

  // A route's points become one segment (used when the document has no track point).
  bool read_route() {
    bool ok = true;
    while (ok && scanner_.next() == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      if (name == "rtept")
        ok = read_point(route_points, route_skips);
      else if (name == "name")
        ok = read_name(route_name);
      else
        ok = scanner_.skip_element();
    }
    route_points.end_segment();
    return ok && scanner_.error() == XmlScanner::Error::kNone;
  }

  // The channel an extension element holds, by its local name: Garmin's TrackPointExtension (v1
  // and v2: hr, cad, atemp), gpxdata (hr, heartrate, cadence, temp) and the power element that
  // devices and apps write (power, PowerInWatts); any prefix.
  static std::optional<Channel> channel_of(std::string_view name) {
    if (name == "hr" || name == "heartrate") return Channel::kHeartRate;
    if (name == "cad" || name == "cadence") return Channel::kCadence;
    if (name == "power" || name == "PowerInWatts" || name == "watts") return Channel::kPower;
    if (name == "atemp" || name == "temp" || name == "temperature") return Channel::kTemperature;
    return std::nullopt;
  }

  // Reads the channels from an extensions element and the elements within it (to a few levels:
  // what devices write is one or two deep).
  bool read_extensions(std::array<double, kChannelCount>& values, int depth) {
    while (scanner_.next() == Token::kStartTag) {
      const std::optional<Channel> channel = channel_of(scanner_.local_name());
      bool ok;
      if (channel) {
        const std::optional<double> value = parse_decimal(scanner_.read_text());
        ok = scanner_.error() == XmlScanner::Error::kNone;
        if (value && channel_value_ok(*channel, *value)) values[static_cast<std::size_t>(*channel)] = *value;
      } else {
        ok = depth < 3 ? read_extensions(values, depth + 1) : scanner_.skip_element();
      }
      if (!ok) return false;
    }
    return scanner_.error() == XmlScanner::Error::kNone;
  }

  double coordinate(std::string_view raw, double limit) {
    std::optional<double> value = parse_decimal(raw);
    // References in a coordinate ("&#52;5.1") are valid XML but rare: decoded only when needed.
    if (!value && raw.find('&') != std::string_view::npos)
      value = parse_decimal(scanner_.decode_attribute(raw));
    return value && std::fabs(*value) <= limit ? *value + 0.0 : kNaN;  // + 0.0 turns -0 into 0
  }

  // Reads one trkpt or rtept: the position from its attributes, elevation and time from its
  // children. The point is kept only when its end tag is reached. Stops the reading when the
  // points would outgrow the model's offsets.
  bool read_point(TrackPoints& points, SkipTally& skips) {
    const std::size_t offset = scanner_.tag_offset();
    double lat = kNaN;
    double lon = kNaN;
    for (const XmlScanner::Attribute& a : scanner_.attributes()) {
      if (a.name == "lat")
        lat = coordinate(a.value, 90);
      else if (a.name == "lon")
        lon = coordinate(a.value, 180);
    }
    double ele = kNaN;
    double time = kNaN;
    std::array<double, kChannelCount> channels;
    channels.fill(kNaN);
    Token token;
    while ((token = scanner_.next()) == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      if (name == "ele") {
        const std::optional<double> value = parse_decimal(scanner_.read_text());
        ele = value && std::fabs(*value) <= kMaxAbsElevation ? *value : kNaN;
      } else if (name == "time") {
        time = parse_iso_time(scanner_.read_text()).value_or(kNaN);
      } else if (name == "extensions") {
        if (!read_extensions(channels, 1)) return false;
      } else if (!scanner_.skip_element()) {
        return false;
      }
    }
    if (token != Token::kEndTag) return false;
    if (std::isnan(lat) || std::isnan(lon)) {
      skips.skip(offset);
    } else if (points.size() == kMaxTrackPoints) {
      too_many_points = true;
      return false;
    } else {
      points.push_back(lat, lon, static_cast<float>(ele), time);
      for (std::size_t c = 0; c < kChannelCount; ++c) {
        if (!std::isnan(channels[c])) points.set_last(static_cast<Channel>(c), static_cast<float>(channels[c]));
      }
    }
    return true;
  }

  XmlScanner& scanner_;
};

ReadError failure(ReadFailure kind, std::string message, std::size_t line = 0) {
  return ReadError{kind, std::move(message), line};
}

}  // namespace

std::size_t max_document_bytes(std::size_t memory) {
  // Per byte of the document: the byte itself, then its points or its UTF-16 conversion.
  constexpr double kPointsPerByte = static_cast<double>(kReadBytesPerPoint) / kMinPointBytes;
  constexpr double kBytesPerByte = 1 + (kPointsPerByte > 1.5 ? kPointsPerByte : 1.5);
  return static_cast<std::size_t>(static_cast<double>(memory) / kBytesPerByte);
}

Result<TrackDocument, ReadError> read_gpx(std::string_view bytes, std::string_view file_name,
                                        const ReadOptions& options) {
  const PreparedDocument prepared(bytes);
  const std::string_view text = prepared.text();
  std::size_t first = 0;
  while (first < text.size() && is_space(text[first])) ++first;
  if (first == text.size()) return failure(ReadFailure::kNotXml, "The file is empty.");
  if (text[first] != '<')
    return failure(ReadFailure::kNotXml, "The file is not a GPX document (it is not XML).");

  XmlScanner scanner(text, prepared.encoding());
  const Token root = scanner.next();
  if (root != Token::kStartTag) {
    if (root == Token::kEnd)
      return failure(ReadFailure::kNotXml, "The file is not a GPX document (it holds no XML element).");
    const std::size_t line = scanner.line_at(scanner.error_offset());
    return failure(ReadFailure::kNotXml,
                   "The file is not a GPX document (line " + std::to_string(line) + ": " +
                       scanner.error_message() + ").",
                   line);
  }
  if (scanner.local_name() != "gpx") {
    std::string root_name;
    append_utf8(root_name, scanner.name().substr(0, 40), TextEncoding::kUtf8);
    return failure(ReadFailure::kNotGpx,
                   "The file is XML but not GPX (its root element is <" + root_name + ">).");
  }

  GpxParser parser(scanner);
  parser.read_gpx();

  if (parser.too_many_points) {
    return failure(ReadFailure::kTooLarge, "The file has more points than a track can hold.");
  }
  const bool from_routes = parser.track_points.empty() && !parser.route_points.empty();
  TrackPoints& points = from_routes ? parser.route_points : parser.track_points;
  const SkipTally& skips = from_routes ? parser.route_skips : parser.track_skips;

  if (auto stopped = xml_stop_failure(scanner, !points.empty(), options.keep_partial)) return *stopped;
  if (points.empty()) {
    if (skips.count == 0) return failure(ReadFailure::kNoPoints, "The file has no track or route points.");
    const std::size_t line = scanner.line_at(skips.first_offset);
    return failure(ReadFailure::kNoPoints,
                   "The file has no point with a valid position (" + plural(skips.count, "point", "points") +
                       " skipped, the first at line " + std::to_string(line) + ").",
                   line);
  }

  TrackDocument document;
  document.from_routes = from_routes;
  document.skipped_points = skips.count;
  document.track.points = std::move(points);
  const std::string& own_name = from_routes ? parser.route_name : parser.track_name;
  if (!own_name.empty()) {
    document.track.name = own_name;
    document.name_source = from_routes ? NameSource::kRoute : NameSource::kTrack;
  } else if (!parser.metadata_name.empty()) {
    document.track.name = parser.metadata_name;
    document.name_source = NameSource::kMetadata;
  } else {
    name_after_file(document, file_name);
  }

  if (!prepared.unsupported_encoding().empty()) {
    std::string name;
    append_utf8(name, prepared.unsupported_encoding(), TextEncoding::kUtf8);
    document.warnings.push_back(
        {ReadWarningKind::kUnsupportedEncoding,
         "The text encoding \"" + name + "\" is not supported; names may show wrong characters.", 0});
  }
  add_xml_warnings(document.warnings, scanner, skips.count, skips.first_offset);

  document.message = read_summary(document);
  return document;
}

}  // namespace talvenor::engine
