/*
 * Turns a track's points into base64 text and back. encode_points writes, through Writer, a format
 * byte, the segment count and, for each segment, its point count, a byte packing the three column
 * kinds, and the columns themselves; the channels come after, and the bytes are base64-encoded at
 * the end. decode_points undoes the base64, then has a Reader read in the same order, checking
 * each count against the bytes left before sizing anything by it. Positions and times are
 * range-checked last.
 */
#include "point_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "iso_time.h"

namespace talvenor::engine {
namespace {

// Format 1: segments only. Format 2: then the sensor channels.
constexpr std::uint8_t kFormat = 2;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How one column is stored.
enum Kind : std::uint8_t {
  kAbsent = 0,   // every value missing (elevation, time only)
  kScaledA = 1,  // integers at the first scale (1e7 for positions, 100 for elevation, 1000 for time)
  kScaledB = 2,  // integers at the second scale (1e9 for positions)
  kRaw = 3,      // IEEE bits
};

// The standard base64 alphabet; decode_base64 builds its reverse table from it.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class Writer {
 public:
  void byte(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  // Little-endian groups of 7 bits, with the high bit set while more follow: 300 is written as
  // 0xAC 0x02.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    byte(static_cast<std::uint8_t>(v));
  }
  // Zig-zag maps 0, -1, 1, -2 to 0, 1, 2, 3, so a small negative difference still takes one byte.
  void signed_varint(std::int64_t v) {
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  // Copies the value's bytes in the machine's own byte order; raw<T> on the reading side copies
  // them back the same way.
  template <typename T>
  void raw(T value) {
    char buffer[sizeof(T)];
    std::memcpy(buffer, &value, sizeof(T));
    bytes_.append(buffer, sizeof(T));
  }
  // Every three bytes become four characters, and a last group of one or two bytes is padded with
  // '=': 4 bytes give 8 characters ending in "==".
  std::string base64() const {
    std::string out;
    out.reserve((bytes_.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes_.size(); i += 3) {
      const std::uint32_t n = (static_cast<std::uint8_t>(bytes_[i]) << 16) |
                              (i + 1 < bytes_.size() ? static_cast<std::uint8_t>(bytes_[i + 1]) << 8 : 0) |
                              (i + 2 < bytes_.size() ? static_cast<std::uint8_t>(bytes_[i + 2]) : 0);
      out += kBase64[n >> 18];
      out += kBase64[(n >> 12) & 63];
      out += i + 1 < bytes_.size() ? kBase64[(n >> 6) & 63] : '=';
      out += i + 2 < bytes_.size() ? kBase64[n & 63] : '=';
    }
    return out;
  }

 private:
  std::string bytes_;
};

// Holds a string_view, which does not own its bytes, so they must outlive the Reader;
// decode_points keeps them in a local.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool failed() const { return failed_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  std::uint8_t byte() {
    if (pos_ >= bytes_.size()) return fail();
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  // Reads at most ten bytes (shifts 0 to 63); if the tenth still has its high bit set, the read
  // fails.
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    return fail();
  }
  std::int64_t signed_varint() {
    const std::uint64_t v = varint();
    // Undoes the zig-zag: 3 gives 1 ^ -1 = -2.
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }
  template <typename T>
  T raw() {
    T value{};
    // Compares against the bytes left rather than adding to pos_, and on too few bytes marks
    // failure and gives zero.
    if (bytes_.size() - pos_ < sizeof(T)) return static_cast<T>(fail());
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }
  // The number of values still possible: every stored value takes at least one byte.
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  // Moving pos_ to the end makes every later read fail as well, so callers check failed() once
  // after a run of reads.
  std::uint8_t fail() {
    failed_ = true;
    pos_ = bytes_.size();
    return 0;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Only a length that is a multiple of 4 is accepted. '=' may appear only in the last group, in its
// third or fourth place, and only '=' may follow it; any other character must belong to the
// alphabet. The padding count decides how many of the group's three bytes are kept.
bool decode_base64(std::string_view text, std::string& out) {
  int value[256];
  std::fill(std::begin(value), std::end(value), -1);
  for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64[i])] = i;
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        v[j] = 0;
        ++padding;
      } else if (padding > 0 || (v[j] = value[static_cast<unsigned char>(c)]) < 0) {
        return false;
      }
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(n >> 16);
    if (padding < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (padding < 1) out += static_cast<char>(n & 0xff);
  }
  return true;
}

// True when every present value is exactly an integer count of 1/scale.
template <typename T>
bool exact_at(std::span<const T> column, double scale) {
  // A value counts as exact when scaling, rounding and dividing back gives it again in its own
  // type T, so float elevations compare as floats. For example, a time of 1.5 at 1000 gives 1500
  // and then 1.5 again, while 0.0001 rounds to 0 and forces raw storage. The 9e15 bound keeps the
  // product where doubles hold integers exactly, and it also rejects infinities.
  for (T value : column) {
    if (std::isnan(value)) continue;
    const double scaled = static_cast<double>(value) * scale;
    if (!(std::fabs(scaled) < 9e15) ||
        static_cast<T>(static_cast<double>(std::llround(scaled)) / scale) != value)
      return false;
  }
  return true;
}

template <typename T>
bool any_present(std::span<const T> column) {
  for (T value : column) {
    if (!std::isnan(value)) return true;
  }
  return false;
}

// Writes the column at `scale` (0: raw), with a presence bit set when values may be missing.
template <typename T>
void write_column(Writer& w, std::span<const T> column, double scale, bool may_be_missing) {
  // One byte holds eight values, with bit j standing for value i + j, so 10 values take 2 bytes.
  if (may_be_missing) {
    for (std::size_t i = 0; i < column.size(); i += 8) {
      std::uint8_t bits = 0;
      for (std::size_t j = 0; j < 8 && i + j < column.size(); ++j) {
        if (!std::isnan(column[i + j])) bits |= static_cast<std::uint8_t>(1u << j);
      }
      w.byte(bits);
    }
  }
  // Differences start from 0 in each column. Missing values are skipped without touching
  // `previous`, and read_column skips the same ones. For example, latitudes 52.5 and 52.500001 at
  // 1e7 are written as 525000000 and then 10.
  std::int64_t previous = 0;
  for (T value : column) {
    if (std::isnan(value)) continue;
    if (scale == 0) {
      w.raw(value);
      continue;
    }
    const std::int64_t units = std::llround(static_cast<double>(value) * scale);
    w.signed_varint(units - previous);
    previous = units;
  }
}

// Reads `column.size()` values into `column`; false when the bytes end first.
template <typename T>
bool read_column(Reader& r, std::span<T> column, double scale, bool may_be_missing) {
  const std::size_t n = column.size();
  // Checks the bit-set length before reading it: 20 values need 3 bytes.
  if (may_be_missing && r.remaining() < (n + 7) / 8) return false;
  // Starts as all present, which stands for columns that are written without bits.
  std::vector<bool> present(n, true);
  if (may_be_missing) {
    for (std::size_t i = 0; i < n; i += 8) {
      const std::uint8_t bits = r.byte();
      for (std::size_t j = 0; j < 8 && i + j < n; ++j) present[i + j] = bits & (1u << j);
    }
  }
  std::int64_t previous = 0;
  // Stops at the first failed read and leaves the rest of the column as it was; the false result
  // then reports the failure.
  for (std::size_t i = 0; i < n && !r.failed(); ++i) {
    if (!present[i]) {
      column[i] = static_cast<T>(kNaN);
    } else if (scale == 0) {
      column[i] = r.raw<T>();
    } else {
      // Damaged text may step beyond 64 bits: wrap (the range checks refuse what that gives).
      previous = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) +
                                           static_cast<std::uint64_t>(r.signed_varint()));
      column[i] = static_cast<T>(static_cast<double>(previous) / scale);
    }
  }
  return !r.failed();
}

double position_scale(Kind kind) {
  return kind == kScaledA ? 1e7 : kind == kScaledB ? 1e9 : 0;
}

// Appends one stored segment of `n` points to `points`; false when the bytes end first.
bool read_segment(Reader& r, std::size_t n, TrackPoints& points) {
  // Bits 0-1 hold the position kind, 2-3 the elevation kind and 4-5 the time kind. The top two
  // bits must be zero, positions are never absent, and elevation and time have no second scale.
  const std::uint8_t kinds = r.byte();
  const Kind position = static_cast<Kind>(kinds & 3);
  const Kind elevation = static_cast<Kind>((kinds >> 2) & 3);
  const Kind time = static_cast<Kind>((kinds >> 4) & 3);
  if (r.failed() || position == kAbsent || elevation == kScaledB || time == kScaledB || kinds >> 6)
    return false;
  const std::size_t first = points.size();
  points.lat.resize(first + n);
  points.lon.resize(first + n);
  // Elevations and times start as NaN, so a column stored as absent reads back as all missing.
  points.ele.resize(first + n, static_cast<float>(kNaN));
  points.time.resize(first + n, kNaN);
  const auto tail = [&](auto& column) { return std::span(column).subspan(first); };
  const bool ok =
      read_column(r, tail(points.lat), position_scale(position), false) &&
      read_column(r, tail(points.lon), position_scale(position), false) &&
      (elevation == kAbsent || read_column(r, tail(points.ele), elevation == kScaledA ? 100 : 0, true)) &&
      (time == kAbsent || read_column(r, tail(points.time), time == kScaledA ? 1000 : 0, true));
  // The segment is closed even when a read failed; decode_points then returns an error and drops
  // the points.
  points.end_segment();
  return ok;
}

// The scale at which a channel's values are stored as integers: whole beats, revolutions and
// watts, tenths of a degree.
double channel_scale(std::size_t c) {
  return static_cast<Channel>(c) == Channel::kTemperature ? 10 : 1;
}

// After the segments: a byte with a bit per recorded channel, then each recorded channel's kind
// and its values over the whole track (missing values marked).
void write_channels(Writer& w, const PointsView& points) {
  // Bit c marks channel c, and a channel without any value writes nothing after this byte.
  std::uint8_t present = 0;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (any_present(points.channels[c])) present |= static_cast<std::uint8_t>(1u << c);
  }
  w.byte(present);
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!(present & (1u << c))) continue;
    // The scale is chosen once for the whole track: a single inexact value stores the whole
    // channel raw.
    const double scale = exact_at(points.channels[c], channel_scale(c)) ? channel_scale(c) : 0;
    w.byte(scale == 0 ? kRaw : kScaledA);
    write_column(w, points.channels[c], scale, true);
  }
}

bool read_channels(Reader& r, TrackPoints& points) {
  const std::uint8_t present = r.byte();
  // A set bit at or above kChannelCount marks the byte as damaged.
  if (r.failed() || present >> kChannelCount) return false;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!(present & (1u << c))) continue;
    const std::uint8_t kind = r.byte();
    if (r.failed() || (kind != kRaw && kind != kScaledA)) return false;
    auto& column = points.channels[c];
    // Sizes the channel to every point of the track before reading, filled with NaN for the values
    // that are marked missing.
    column.assign(points.size(), static_cast<float>(kNaN));
    if (!read_column(r, std::span(column), kind == kRaw ? 0 : channel_scale(c), true)) return false;
  }
  return true;
}

}  // namespace

std::string encode_points(const PointsView& points) {
  Writer w;
  w.byte(kFormat);
  w.varint(points.segment_count());
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    const std::size_t first = points.segment_begin(s), n = points.segment_end(s) - first;
    const auto lat = points.lat.subspan(first, n), lon = points.lon.subspan(first, n),
               time = points.time.subspan(first, n);
    const auto ele = points.ele.subspan(first, n);
    w.varint(n);
    // Takes 1e7 when both latitude and longitude are exact at that scale, then 1e9, else raw; both
    // columns share one kind because a single 2-bit field holds it.
    const Kind position = exact_at(lat, 1e7) && exact_at(lon, 1e7)   ? kScaledA
                          : exact_at(lat, 1e9) && exact_at(lon, 1e9) ? kScaledB
                                                                     : kRaw;
    const Kind elevation = !any_present(ele) ? kAbsent : exact_at(ele, 100) ? kScaledA : kRaw;
    const Kind timing = !any_present(time) ? kAbsent : exact_at(time, 1000) ? kScaledA : kRaw;
    // For example, scaled positions (1), raw elevations (3) and scaled times (1) give 1 | 12 | 16
    // = 29.
    w.byte(static_cast<std::uint8_t>(position | elevation << 2 | timing << 4));
    write_column(w, lat, position_scale(position), false);
    write_column(w, lon, position_scale(position), false);
    if (elevation != kAbsent) write_column(w, ele, elevation == kScaledA ? 100 : 0, true);
    if (timing != kAbsent) write_column(w, time, timing == kScaledA ? 1000 : 0, true);
  }
  write_channels(w, points);
  return w.base64();
}

Result<TrackPoints, std::string> decode_points(std::string_view text) {
  std::string bytes;
  if (!decode_base64(text, bytes)) return std::string("the points are not in their stored form");
  Reader r(bytes);
  const std::uint8_t format = r.byte();
  // Format 1 has no channel section, and the channel read below is skipped for it.
  if (format != 1 && format != kFormat) return std::string("the points are stored in an unknown form");
  // Every count is checked against the bytes left before anything is sized by it: a segment takes
  // at least four bytes (its count, its kinds, one position), a point at least two (its position).
  const std::uint64_t count = r.varint();
  // A segment needs at least four bytes, so with 40 bytes left at most 10 segments can be real;
  // zero segments are refused.
  if (r.failed() || count == 0 || count > r.remaining() / 4) return std::string("the points are cut short");
  TrackPoints points;
  for (std::uint64_t s = 0; s < count; ++s) {
    const std::uint64_t n = r.varint();
    if (r.failed() || n == 0 || n > r.remaining() / 2) return std::string("the points are cut short");
    // Written as a subtraction so that the bound cannot overflow.
    if (n > kMaxTrackPoints - points.size()) return std::string("the points are more than a track can hold");
    if (!read_segment(r, n, points)) return std::string("the points are cut short");
  }
  if (format >= 2 && !read_channels(r, points)) return std::string("the points are cut short");
  // Bytes left over after the channels mean the text is damaged.
  if (!r.at_end()) return std::string("the points are damaged");
  // Times as the readers give them: years 1 to 9999 (iso_time.h), or none.
  const double first_time = static_cast<double>(days_from_civil(1, 1, 1)) * 86400;
  const double end_time = static_cast<double>(days_from_civil(10000, 1, 1)) * 86400;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The negated test also rejects a NaN latitude or longitude.
    if (!(std::fabs(points.lat[i]) <= 90 && std::fabs(points.lon[i]) <= 180))
      return std::string("the points are damaged");
    const double time = points.time[i];
    if (!std::isnan(time) && !(time >= first_time && time < end_time))
      return std::string("the points' times lie outside the years 1 to 9999");
  }
  return points;
}

}  // namespace talvenor::engine
