/*
 * Reads a TCX document into track points. read_tcx first requires text that starts with an element
 * named TrainingCenterDatabase, then TcxParser descends Activities → Activity → Lap → Track →
 * Trackpoint and Courses → Course → Name/Track, skipping every other element whole. An Activity or
 * a Course ends a segment, as does each further Track within one Lap; a Trackpoint is stored only
 * when it has a valid Position, and the rest are counted. read_tcx then turns the parser's
 * counters and the scanner's state into either a ReadFailure or a TrackDocument named after the
 * first course name or the file.
 */
#include "tcx_reader.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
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

ReadError failure(ReadFailure kind, std::string message, std::size_t line = 0) {
  return ReadError{kind, std::move(message), line};
}

// Recursive descent over the TCX elements, one method per element, each starting right after
// its start tag and returning after its end tag, or false when the reading stops (an XML error,
// or more points than a track can hold).
class TcxParser {
 public:
  // Holds a reference: the scanner must outlive the parser.
  explicit TcxParser(XmlScanner& scanner) : scanner_(scanner) {}

  // Reads the root's children until a token other than a start tag (the root's end tag, the end,
  // or an error), stopping at the first failure.
  void read_database() {
    while (scanner_.next() == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      bool ok;
      if (name == "Activities")
        ok = read_list("Activity", &TcxParser::read_activity);
      else if (name == "Courses")
        ok = read_list("Course", &TcxParser::read_course);
      else
        ok = scanner_.skip_element();
      if (!ok) return;
    }
  }

  TrackPoints points;
  // Every Trackpoint whose end tag was reached, stored or not.
  std::size_t trackpoints = 0;  // with or without a position
  std::size_t skipped = 0;      // with a Position that is not valid
  // Tag offset of the first skipped Trackpoint, handed to add_xml_warnings.
  std::size_t first_skipped_offset = 0;
  // Set when a point arrives at kMaxTrackPoints; the false it returns ends the whole read.
  bool too_many_points = false;
  std::string course_name;

 private:
  // Tells whether a loop ended at an end tag or at a scanner error.
  bool ok() const { return scanner_.error() == XmlScanner::Error::kNone; }

  // The children called `child` of a list element, each read by `read`.
  bool read_list(std::string_view child, bool (TcxParser::*read)()) {
    while (scanner_.next() == Token::kStartTag) {
      if (!(scanner_.local_name() == child ? (this->*read)() : scanner_.skip_element())) return false;
    }
    return ok();
  }

  // Each Lap's first Track continues the segment under way, so consecutive Laps of one Activity
  // form one segment.
  bool read_activity() {
    while (scanner_.next() == Token::kStartTag) {
      if (!(scanner_.local_name() == "Lap" ? read_tracks() : scanner_.skip_element())) return false;
    }
    points.end_segment();
    return ok();
  }

  // ok_so_far is tested before next() so no element is read after a failure; a Course's Tracks all
  // continue one segment.
  bool read_course() {
    bool ok_so_far = true;
    while (ok_so_far && scanner_.next() == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      if (name == "Name") {
        const std::string_view text = scanner_.read_text();
        // The first non-empty cleaned Name over all Courses is kept; an empty cleaned name leaves
        // room for a later one.
        if (course_name.empty()) course_name = clean_name(text);
        ok_so_far = ok();
      } else if (name == "Track") {
        ok_so_far = read_track();
      } else {
        ok_so_far = scanner_.skip_element();
      }
    }
    points.end_segment();
    return ok_so_far && ok();
  }

  // A Lap's Tracks: the first goes on the segment under way, each further one starts a new one.
  bool read_tracks() {
    bool first = true;
    while (scanner_.next() == Token::kStartTag) {
      if (scanner_.local_name() != "Track") {
        if (!scanner_.skip_element()) return false;
        continue;
      }
      // Only the second and later Tracks of a Lap end the segment before them.
      if (!first) points.end_segment();
      first = false;
      if (!read_track()) return false;
    }
    return ok();
  }

  bool read_track() {
    while (scanner_.next() == Token::kStartTag) {
      if (!(scanner_.local_name() == "Trackpoint" ? read_trackpoint() : scanner_.skip_element()))
        return false;
    }
    return ok();
  }

  // Unparsable text and infinities give nullopt.
  std::optional<double> number_text() {
    const std::optional<double> value = parse_decimal(scanner_.read_text());
    return value && std::isfinite(*value) ? value : std::nullopt;
  }

  bool read_position(double& lat, double& lon) {
    while (scanner_.next() == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      if (name == "LatitudeDegrees") {
        const std::optional<double> v = number_text();
        // Out-of-range values become NaN and make the point skipped; adding 0.0 turns -0.0 into
        // +0.0.
        lat = v && std::fabs(*v) <= 90 ? *v + 0.0 : kNaN;
      } else if (name == "LongitudeDegrees") {
        const std::optional<double> v = number_text();
        lon = v && std::fabs(*v) <= 180 ? *v + 0.0 : kNaN;
      } else if (!scanner_.skip_element()) {
        return false;
      }
    }
    return ok();
  }

  // One Trackpoint; kept only when its end tag is reached.
  bool read_trackpoint() {
    // Taken at the start tag so a skipped point can be located later.
    const std::size_t offset = scanner_.tag_offset();
    bool has_position = false;
    double lat = kNaN, lon = kNaN, ele = kNaN, time = kNaN;
    std::array<double, kChannelCount> channels;
    channels.fill(kNaN);
    while (scanner_.next() == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      bool ok_so_far = true;
      if (name == "Position") {
        has_position = true;
        ok_so_far = read_position(lat, lon);
      } else if (name == "Time") {
        time = parse_iso_time(scanner_.read_text()).value_or(kNaN);
      } else if (name == "AltitudeMeters") {
        const std::optional<double> v = number_text();
        // An out-of-range altitude becomes NaN but the point is still kept.
        ele = v && std::fabs(*v) <= kMaxAbsElevation ? *v : kNaN;
      } else if (name == "HeartRateBpm") {
        ok_so_far = read_value(channels, Channel::kHeartRate);
      } else if (name == "Cadence") {
        keep(channels, Channel::kCadence, number_text());
      } else if (name == "Extensions") {
        ok_so_far = read_extensions(channels, 1);
      } else {
        ok_so_far = scanner_.skip_element();
      }
      if (!ok_so_far) return false;
    }
    // The scanner stopped on an error inside the Trackpoint: the point is dropped and reading
    // stops.
    if (!ok()) return false;
    ++trackpoints;
    // Counted but neither stored nor skipped, which feeds the kNoPositions message.
    if (!has_position) return true;
    // A Position with a missing or invalid coordinate counts as skipped.
    if (std::isnan(lat) || std::isnan(lon)) {
      if (skipped++ == 0) first_skipped_offset = offset;
      return true;
    }
    if (points.size() == kMaxTrackPoints) {
      too_many_points = true;
      return false;
    }
    points.push_back(lat, lon, static_cast<float>(ele), time);
    // Only channels that received a valid value are set.
    for (std::size_t c = 0; c < kChannelCount; ++c) {
      if (!std::isnan(channels[c])) points.set_last(static_cast<Channel>(c), static_cast<float>(channels[c]));
    }
    return true;
  }

  // A later valid value overwrites an earlier one, so a Cadence in Extensions after the
  // Trackpoint's own Cadence wins.
  static void keep(std::array<double, kChannelCount>& channels, Channel c, std::optional<double> value) {
    if (value && channel_value_ok(c, *value)) channels[static_cast<std::size_t>(c)] = *value;
  }

  // <HeartRateBpm><Value>…</Value></HeartRateBpm>
  bool read_value(std::array<double, kChannelCount>& channels, Channel c) {
    while (scanner_.next() == Token::kStartTag) {
      if (scanner_.local_name() == "Value")
        keep(channels, c, number_text());
      else if (!scanner_.skip_element())
        return false;
    }
    return ok();
  }

  // The activity extension of a Trackpoint (<ns3:TPX><ns3:Watts>): its power, and a cadence some
  // writers put there; to a few levels deep.
  bool read_extensions(std::array<double, kChannelCount>& channels, int depth) {
    // Called at depth 1 for Extensions' children; Watts and Cadence are found up to three levels
    // below Extensions, and deeper unknown elements are skipped whole.
    while (scanner_.next() == Token::kStartTag) {
      const std::string_view name = scanner_.local_name();
      bool ok_so_far = true;
      if (name == "Watts")
        keep(channels, Channel::kPower, number_text());
      else if (name == "Cadence")
        keep(channels, Channel::kCadence, number_text());
      else
        ok_so_far = depth < 3 ? read_extensions(channels, depth + 1) : scanner_.skip_element();
      if (!ok_so_far) return false;
    }
    return ok();
  }

  XmlScanner& scanner_;
};

}  // namespace

Result<TrackDocument, ReadError> read_tcx(std::string_view bytes, std::string_view file_name,
                                        const ReadOptions& options) {
  const PreparedDocument prepared(bytes);
  const std::string_view text = prepared.text();
  // Empty or whitespace-only text is reported as empty.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return failure(ReadFailure::kNotXml, "The file is empty.");
  if (text[first] != '<')
    return failure(ReadFailure::kNotXml, "The file is not a TCX document (it is not XML).");

  XmlScanner scanner(text, prepared.encoding());
  const Token root = scanner.next();
  if (root != Token::kStartTag) {
    const std::size_t line = root == Token::kEnd ? 0 : scanner.line_at(scanner.error_offset());
    return failure(ReadFailure::kNotXml, "The file is not a TCX document (it holds no readable XML element).",
                   line);
  }
  if (scanner.local_name() != "TrainingCenterDatabase") {
    std::string root_name;
    // At most the name's first 40 bytes go into the message.
    append_utf8(root_name, scanner.name().substr(0, 40), TextEncoding::kUtf8);
    return failure(ReadFailure::kNotGpx,
                   "The file is XML but not TCX (its root element is <" + root_name + ">).");
  }

  TcxParser parser(scanner);
  parser.read_database();
  // Checked before anything else, so a file over the limit gives no partial track.
  if (parser.too_many_points)
    return failure(ReadFailure::kTooLarge, "The file has more points than a track can hold.");
  // Closes the last segment in case reading stopped inside an Activity or Course.
  parser.points.end_segment();

  // When xml_stop_failure gives a failure it is the result, decided from the scanner's state,
  // whether any points were read and `keep_partial`.
  if (auto stopped = xml_stop_failure(scanner, !parser.points.empty(), options.keep_partial)) return *stopped;
  if (parser.points.empty()) {
    // No points because positions were invalid or there were no Trackpoints gives kNoPoints;
    // Trackpoints that all lacked a Position give kNoPositions.
    if (parser.skipped > 0 || parser.trackpoints == 0)
      return failure(ReadFailure::kNoPoints, "The file has no track points with a valid position.");
    return failure(ReadFailure::kNoPositions, "The file has no positions, only " +
                                                  plural(parser.trackpoints, "track point", "track points") +
                                                  " without one (an indoor ride?).");
  }

  TrackDocument document;
  document.track.points = std::move(parser.points);
  document.skipped_points = parser.skipped;
  if (!parser.course_name.empty()) {
    document.track.name = std::move(parser.course_name);
    document.name_source = NameSource::kTrack;
  } else {
    name_after_file(document, file_name);
  }
  add_xml_warnings(document.warnings, scanner, parser.skipped, parser.first_skipped_offset);
  document.message = read_summary(document);
  return document;
}

}  // namespace talvenor::engine
