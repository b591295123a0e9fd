/*
 * Parses FIT bytes in one forward pass. FitParser::read walks each chained file (header, data,
 * two-byte CRC), clears the sixteen local definitions per file and hands the data range to
 * read_messages. read_messages sends each message to read_definition or read_data by its header
 * bits. A definition keeps only the offsets of the fields the reader wants, and data messages are
 * read at those offsets. Record messages become points with channel values, and timer-stop events
 * end segments. The parser records why and where it stopped, plus checksum problems; read_fit
 * turns these into a failure when no point was kept, else into warnings.
 */
#include "fit_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A semicircle is 180 degrees over 2^31, so the int32 range spans ±180°. For example, raw 2^30
// gives 90°.
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;
constexpr double kFitEpoch = 631065600;             // 1989-12-31T00:00:00Z in Unix seconds
// read_record gives a point NaN time when its timestamp is below this.
constexpr std::uint32_t kMinDateTime = 0x10000000;  // below it a timestamp counts from power-on

// Global message numbers and field numbers that the reader takes.
constexpr std::uint16_t kRecordMessage = 20;
constexpr std::uint16_t kEventMessage = 21;
constexpr std::uint8_t kTimestampField = 253;
constexpr std::uint8_t kLatField = 0, kLonField = 1, kAltitudeField = 2, kEnhancedAltitudeField = 78;
// The record's sensor fields: heart rate (uint8, bpm), cadence (uint8, rpm), power (uint16, W),
// temperature (sint8, °C); each all-ones (0x7F for the signed one) when the device had no reading.
constexpr std::uint8_t kHeartRateField = 3, kCadenceField = 4, kPowerField = 7, kTemperatureField = 13;
constexpr std::uint8_t kEventField = 0, kEventTypeField = 1;
constexpr std::uint8_t kTimerEvent = 0;

bool is_timer_stop(std::uint32_t event_type) {
  // stop, stop all, stop disable, stop disable all
  return event_type == 1 || event_type == 4 || event_type == 8 || event_type == 9;
}

// The CRC of each nibble value (polynomial 0xA001, reflected 0x8005).
constexpr std::uint16_t kCrcTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                         0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};

// Where a wanted field lies in a data message and how wide it is; width 0: absent.
struct FieldSpot {
  // Counted from the first byte after the message header.
  std::uint16_t offset = 0;
  std::uint8_t width = 0;
};

// A local message type's definition, reduced to what the reader takes from its messages.
struct Definition {
  // Stays false until read_definition completes; read_data treats a message of an undefined type
  // as malformed, because its size is unknown.
  bool defined = false;
  bool big_endian = false;
  std::uint16_t global = 0;
  std::size_t size = 0;  // bytes of a data message after its header, developer fields included
  FieldSpot timestamp, lat, lon, altitude, enhanced_altitude, event, event_type;
  std::array<FieldSpot, kChannelCount> channels;  // in Channel order
};

ReadError failure(ReadFailure kind, std::string message) {
  return ReadError{kind, std::move(message), 0};
}

// How the reading of the messages ended.
enum class Stop : std::uint8_t { kNone, kTruncated, kMalformed };

// One parser reads one buffer once. read fills the public fields, and the private ones hold
// per-file definitions and the latest full timestamp.
class FitParser {
 public:
  explicit FitParser(std::string_view bytes) : bytes_(bytes) {}

  // Reads the chained files from the start; stops at the first that breaks off.
  void read() {
    std::size_t at = 0;
    while (at < bytes_.size() && stop == Stop::kNone && !too_many_points) {
      const std::string_view rest = bytes_.substr(at);
      // The first file was already checked by read_fit. A later one must carry a FIT header, or
      // the rest of the bytes is ignored.
      if (at > 0 && !looks_like_fit(rest)) break;  // padding after the last file
      const std::size_t header_size = static_cast<unsigned char>(rest[0]);
      const std::uint64_t data_size = u32(rest.data() + 4, false);
      // A 14-byte header holds its own CRC over its first 12 bytes, and 0 means none was written.
      // A mismatch only sets a warning; reading goes on.
      if (header_size == 14 && rest.size() >= 14 && u16(rest.data() + 12, false) != 0 &&
          u16(rest.data() + 12, false) != fit_crc(rest.substr(0, 12))) {
        bad_checksum = true;
      }
      // Local message types are defined per file, so the previous file's definitions must not
      // apply here.
      for (Definition& d : definitions_) d = Definition{};
      points.end_segment();  // each chained file starts a segment
      // Kept in 64 bits so that header size plus a data size near 2^32 cannot wrap where size_t is
      // 32 bits.
      const std::uint64_t data_end = header_size + data_size;
      // Messages are read up to the declared data end or the end of the buffer, whichever comes
      // first, so a cut-off file still gives the messages it holds whole.
      read_messages(at + header_size,
                    at + static_cast<std::size_t>(std::min<std::uint64_t>(data_end, rest.size())));
      if (stop != Stop::kNone || too_many_points) return;
      // The messages read cleanly but the declared data runs past the buffer, so the break is
      // placed at the end of the bytes.
      if (data_end > rest.size()) {
        stop = Stop::kTruncated;
        stop_offset = bytes_.size();
        return;
      }
      // With no room for the CRC, no later chained file can follow either.
      if (rest.size() < data_end + 2) {
        missing_checksum = true;
        return;
      }
      const auto length = static_cast<std::size_t>(data_end);
      // The file CRC covers header and data; the next file starts after its two CRC bytes.
      if (u16(rest.data() + length, false) != fit_crc(rest.substr(0, length))) bad_checksum = true;
      at += length + 2;
    }
  }

  TrackPoints points;
  std::size_t records = 0;  // record messages, with or without a position
  std::size_t out_of_range = 0;  // records whose position lies outside the globe, left out
  std::size_t first_out_of_range = 0;  // byte offset of the first one's data
  bool too_many_points = false;
  bool bad_checksum = false;
  bool missing_checksum = false;
  Stop stop = Stop::kNone;
  std::size_t stop_offset = 0;

 private:
  // Bytes are read as unsigned. The top byte of u32 is widened before the shift by 24, so it
  // cannot reach the sign bit of int.
  static std::uint32_t u16(const char* p, bool big_endian) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return big_endian ? (b[0] << 8) | b[1] : b[0] | (b[1] << 8);
  }
  static std::uint32_t u32(const char* p, bool big_endian) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return big_endian ? (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
                      : b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
  }

  // The offset given is the start of the message whose header led to the stop.
  void halt(Stop why, std::size_t offset) {
    stop = why;
    stop_offset = offset;
  }

  void read_messages(std::size_t at, std::size_t end) {
    while (at < end) {
      const auto header = static_cast<unsigned char>(bytes_[at]);
      const std::size_t start = at++;
      if (header & 0x80) {  // compressed timestamp header: local types 0-3, 5-bit time offset
        // The 5-bit offset replaces the low five bits of the last full timestamp, and a smaller
        // offset means the counter wrapped, so 32 is added. For example, last_time_ 0x1000003E
        // (low bits 30) with offset 2 gives 0x10000022 + 0x20 = 0x10000042, four seconds later.
        // Without a full timestamp seen, the time stays unknown.
        const std::uint32_t offset = header & 0x1F;
        if (has_time_) {
          std::uint32_t time = (last_time_ & ~std::uint32_t{0x1F}) + offset;
          if (offset < (last_time_ & 0x1F)) time += 0x20;
          last_time_ = time;
        }
        if (!read_data(definitions_[(header >> 5) & 0x03], at, end, start, true)) return;
      } else if (header & 0x40) {
        // Bit 0x40 marks a definition, bit 0x20 marks developer field definitions, and the low
        // four bits give the local type.
        if (!read_definition(definitions_[header & 0x0F], header & 0x20, at, end, start)) return;
      } else {
        if (!read_data(definitions_[header & 0x0F], at, end, start, false)) return;
      }
    }
  }

  bool read_definition(Definition& d, bool developer, std::size_t& at, std::size_t end, std::size_t start) {
    // Five fixed bytes: reserved, architecture, global number (two bytes) and field count. end -
    // at cannot underflow, because at never passes end.
    if (end - at < 5) return halt(Stop::kTruncated, start), false;
    d = Definition{};
    const char* p = bytes_.data() + at;
    // Architecture 1 means big-endian; any other value is read as little-endian.
    d.big_endian = p[1] == 1;
    d.global = static_cast<std::uint16_t>(u16(p + 2, d.big_endian));
    const std::size_t fields = static_cast<unsigned char>(p[4]);
    at += 5;
    if (end - at < fields * 3) return halt(Stop::kTruncated, start), false;
    for (std::size_t f = 0; f < fields; ++f, at += 3) {
      const auto number = static_cast<unsigned char>(bytes_[at]);
      const auto width = static_cast<unsigned char>(bytes_[at + 1]);
      // Every field adds its width to the size whether it is wanted or not, so unwanted fields are
      // skipped by their width. A wanted field is taken only at its expected width.
      const FieldSpot spot{static_cast<std::uint16_t>(d.size), width};
      d.size += width;
      // A timestamp is taken from any message, so events and other messages also update the time
      // that compressed headers build on.
      if (number == kTimestampField && width == 4) d.timestamp = spot;
      if (d.global == kRecordMessage) {
        if (number == kLatField && width == 4) d.lat = spot;
        if (number == kLonField && width == 4) d.lon = spot;
        if (number == kAltitudeField && width == 2) d.altitude = spot;
        if (number == kEnhancedAltitudeField && width == 4) d.enhanced_altitude = spot;
        if (number == kHeartRateField && width == 1) d.channels[0] = spot;
        if (number == kCadenceField && width == 1) d.channels[1] = spot;
        if (number == kPowerField && width == 2) d.channels[2] = spot;
        if (number == kTemperatureField && width == 1) d.channels[3] = spot;
      } else if (d.global == kEventMessage) {
        if (number == kEventField && width == 1) d.event = spot;
        if (number == kEventTypeField && width == 1) d.event_type = spot;
      }
    }
    if (developer) {
      if (end - at < 1) return halt(Stop::kTruncated, start), false;
      const std::size_t developer_fields = static_cast<unsigned char>(bytes_[at++]);
      if (end - at < developer_fields * 3) return halt(Stop::kTruncated, start), false;
      // Developer field definitions are three bytes each; only the second, their size, matters
      // here.
      for (std::size_t f = 0; f < developer_fields; ++f, at += 3)
        d.size += static_cast<unsigned char>(bytes_[at + 1]);
    }
    d.defined = true;
    return true;
  }

  bool read_data(const Definition& d, std::size_t& at, std::size_t end, std::size_t start, bool compressed) {
    if (!d.defined) return halt(Stop::kMalformed, start), false;
    if (end - at < d.size) return halt(Stop::kTruncated, start), false;
    const char* p = bytes_.data() + at;
    at += d.size;
    // A compressed message takes its time from the header, so a timestamp field in it is not read.
    // 0xFFFFFFFF marks no timestamp and keeps the previous one.
    if (!compressed && d.timestamp.width) {
      const std::uint32_t raw = u32(p + d.timestamp.offset, d.big_endian);
      if (raw != 0xFFFFFFFF) {
        last_time_ = raw;
        has_time_ = true;
      }
    }
    if (d.global == kRecordMessage) return read_record(d, p);
    if (d.global == kEventMessage && d.event.width && d.event_type.width &&
        static_cast<unsigned char>(p[d.event.offset]) == kTimerEvent &&
        is_timer_stop(static_cast<unsigned char>(p[d.event_type.offset]))) {
      points.end_segment();
    }
    return true;
  }

  bool read_record(const Definition& d, const char* p) {
    ++records;
    // Counted as a record but gives no point when the definition lacks latitude or longitude.
    if (!d.lat.width || !d.lon.width) return true;
    const auto lat_raw = static_cast<std::int32_t>(u32(p + d.lat.offset, d.big_endian));
    const auto lon_raw = static_cast<std::int32_t>(u32(p + d.lon.offset, d.big_endian));
    if (lat_raw == 0x7FFFFFFF || lon_raw == 0x7FFFFFFF) return true;
    const double lat = lat_raw * kDegreesPerSemicircle;
    const double lon = lon_raw * kDegreesPerSemicircle;
    // An int32 latitude can reach ±180°, so values beyond ±90° are possible and are left out. Only
    // the first such record's offset is kept, for the warning.
    if (std::fabs(lat) > 90 || std::fabs(lon) > 180) {
      if (out_of_range++ == 0) first_out_of_range = static_cast<std::size_t>(p - bytes_.data());
      return true;
    }
    double ele = kNaN;
    if (d.enhanced_altitude.width) {
      const std::uint32_t raw = u32(p + d.enhanced_altitude.offset, d.big_endian);
      // Stored in fifths of a metre from -500 m. For example, raw 2500 gives 0 m and raw 3000
      // gives 100 m. Plain altitude is used only when the enhanced one is absent or invalid.
      if (raw != 0xFFFFFFFF) ele = raw / 5.0 - 500;
    }
    if (std::isnan(ele) && d.altitude.width) {
      const std::uint32_t raw = u16(p + d.altitude.offset, d.big_endian);
      if (raw != 0xFFFF) ele = raw / 5.0 - 500;
    }
    // fabs(NaN) > limit is false, so an unknown elevation stays NaN.
    if (std::fabs(ele) > kMaxAbsElevation) ele = kNaN;
    const double time = has_time_ && last_time_ >= kMinDateTime ? last_time_ + kFitEpoch : kNaN;
    // The check comes before push_back. Returning false ends read_messages, and read then sees
    // too_many_points.
    if (points.size() == kMaxTrackPoints) {
      too_many_points = true;
      return false;
    }
    points.push_back(lat + 0.0, lon + 0.0, static_cast<float>(ele), time);
    // set_last writes to the point just pushed, so this must follow push_back.
    read_channels(d, p);
    return true;
  }

  // The sensor values of the record just kept; invalid markers and values out of range are left out.
  void read_channels(const Definition& d, const char* p) {
    for (std::size_t c = 0; c < kChannelCount; ++c) {
      const FieldSpot spot = d.channels[c];
      if (!spot.width) continue;
      const auto channel = static_cast<Channel>(c);
      double value;
      if (channel == Channel::kPower) {
        const std::uint32_t raw = u16(p + spot.offset, d.big_endian);
        if (raw == 0xFFFF) continue;
        value = raw;
      } else if (channel == Channel::kTemperature) {
        // Temperature is signed, so 0x7F is its no-reading value and -128 to 126 are values.
        // channel_value_ok then applies each channel's range.
        const auto raw = static_cast<std::int8_t>(p[spot.offset]);
        if (raw == 0x7F) continue;
        value = raw;
      } else {
        const auto raw = static_cast<unsigned char>(p[spot.offset]);
        if (raw == 0xFF) continue;
        value = raw;
      }
      if (channel_value_ok(channel, value)) points.set_last(channel, static_cast<float>(value));
    }
  }

  std::string_view bytes_;
  // Indexed by the four-bit local type of a message header.
  std::array<Definition, 16> definitions_{};
  std::uint32_t last_time_ = 0;
  bool has_time_ = false;
};

}  // namespace

std::uint16_t fit_crc(std::string_view bytes, std::uint16_t crc) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Each byte is folded in as two nibbles, low then high, each through the table.
    std::uint16_t tmp = kCrcTable[crc & 0xF];
    crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ tmp ^ kCrcTable[byte & 0xF]);
    tmp = kCrcTable[crc & 0xF];
    crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ tmp ^ kCrcTable[(byte >> 4) & 0xF]);
  }
  return crc;
}

bool looks_like_fit(std::string_view bytes) {
  if (bytes.size() < 12) return false;
  const auto header_size = static_cast<unsigned char>(bytes[0]);
  return (header_size == 12 || header_size == 14) && bytes.substr(8, 4) == ".FIT";
}

std::size_t max_fit_bytes(std::size_t memory) {
  // Each byte of the file costs itself plus at most one point's read memory per kMinFitPointBytes,
  // so memory is divided by that total per byte.
  constexpr double kBytesPerByte = 1 + static_cast<double>(kReadBytesPerPoint) / kMinFitPointBytes;
  return static_cast<std::size_t>(static_cast<double>(memory) / kBytesPerByte);
}

Result<TrackDocument, ReadError> read_fit(std::string_view bytes, std::string_view file_name) {
  // kNotXml also serves for bytes that are not FIT.
  if (bytes.empty()) return failure(ReadFailure::kNotXml, "The file is empty.");
  if (!looks_like_fit(bytes)) return failure(ReadFailure::kNotXml, "The file is not a FIT file.");

  FitParser parser(bytes);
  parser.read();
  // Past the point limit, the whole file fails and nothing read is kept.
  if (parser.too_many_points)
    return failure(ReadFailure::kTooLarge, "The file has more points than a track can hold.");
  // Closes the segment still open after the last record.
  parser.points.end_segment();

  const std::string at_byte = "byte " + std::to_string(parser.stop_offset);
  // With no point kept, a break in the file is reported first, then records without positions,
  // then the absence of any record.
  if (parser.points.empty()) {
    if (parser.stop == Stop::kTruncated)
      return failure(ReadFailure::kEndedEarly, "The file ends early (" + at_byte + ", before any point).");
    if (parser.stop == Stop::kMalformed)
      return failure(ReadFailure::kMalformed, "The file is damaged at " + at_byte + ", before any point.");
    if (parser.records > 0)
      return failure(ReadFailure::kNoPositions, "The file has no positions, only " +
                                                    plural(parser.records, "record", "records") +
                                                    " without one (an indoor ride?).");
    return failure(ReadFailure::kNoPoints, "The file has no track points.");
  }

  TrackDocument document;
  document.track.points = std::move(parser.points);
  name_after_file(document, file_name);
  // A cut-off file and a missing final checksum share one warning kind, with different texts.
  if (parser.stop == Stop::kTruncated || parser.missing_checksum) {
    document.warnings.push_back(
        {ReadWarningKind::kEndedEarly,
         parser.stop == Stop::kTruncated
             ? "The file ends early (" + at_byte + "); the points before that were kept."
             : "The file ends before its checksum; its points were kept.",
         0});
  } else if (parser.stop == Stop::kMalformed) {
    document.warnings.push_back({ReadWarningKind::kMalformed,
                                 "The file is damaged at " + at_byte + "; the points before it were kept.",
                                 0});
  }
  if (parser.out_of_range > 0) {
    document.warnings.push_back(
        {ReadWarningKind::kSkippedPoints,
         "Skipped " + plural(parser.out_of_range, "record", "records") + " with a position out of range (" +
             (parser.out_of_range == 1 ? "byte " : "the first at byte ") + std::to_string(parser.first_out_of_range) +
             ").",
         0});
  }
  if (parser.bad_checksum) {
    document.warnings.push_back(
        {ReadWarningKind::kBadChecksum,
         "The file's checksum does not match; the points that could be read were kept.", 0});
  }
  document.message = read_summary(document);
  return document;
}

}  // namespace talvenor::engine
