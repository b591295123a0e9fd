// What the track readers (GPX, FIT, TCX) share: their options, the document they read (a Track
// and how it was named), their refusals and warnings, and the words and names they make for the
// user the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "track.h"

namespace talvenor::engine {

struct ReadOptions {
  // On an XML error or an early end after some points were read: true keeps those points (the
  // outcome is a Track with a warning), false fails the whole document.
  bool keep_partial = true;
};

enum class ReadFailure : std::uint8_t {
  kNotXml,       // empty, binary, or not well-formed before the root element
  kNotGpx,       // XML whose root element is not gpx
  kNoPoints,     // GPX without any track or route point with a valid position
  kMalformed,    // an XML error inside the document (see ReadOptions)
  kEndedEarly,   // the document ends inside an element (see ReadOptions)
  kTooLarge,     // more points than a track can hold (kMaxTrackPoints)
  kNoPositions,  // FIT or TCX whose points have no position (an indoor ride)
};

struct ReadError {
  ReadFailure kind;
  std::string message;  // one sentence for the user
  std::size_t line;     // 1-based line of the error; 0 when the error has no place
};

enum class ReadWarningKind : std::uint8_t {
  kSkippedPoints,        // points without a valid position were left out
  kEndedEarly,           // the document ends early; the points before the end were kept
  kMalformed,            // an XML error; the points before it were kept
  kUnsupportedEncoding,  // a declared encoding other than UTF-8/16, ISO-8859-1/15, windows-1252
  kBadChecksum,          // a FIT file whose checksum does not match; what could be read was kept
};

struct ReadWarning {
  ReadWarningKind kind;
  std::string message;  // one sentence for the user
  std::size_t line;     // 1-based; 0 when the warning has no place
};

enum class NameSource : std::uint8_t { kTrack, kRoute, kMetadata, kFileName };

struct TrackDocument {
  Track track;
  NameSource name_source = NameSource::kFileName;
  bool from_routes = false;        // the segments are the document's routes
  std::size_t skipped_points = 0;  // of the kind that was read (track or route points)
  std::vector<ReadWarning> warnings;
  std::string message;  // a summary for the user: what was read, then the warnings
};

// The most memory a point takes while a reader reads and measures it: 28 bytes in the four
// columns, which grow by doubling (up to 56), plus the old copy of the column being moved (8) and
// the segment starts (4 per point at worst, doubled).
inline constexpr std::size_t kReadBytesPerPoint = 72;

// Elevations beyond this many metres from sea level are junk, not a place; they read as none.
inline constexpr double kMaxAbsElevation = 100000;

// "1 point", "2 points".
std::string plural(std::size_t n, const char* one, const char* many);

// The summary for the user of what a reader read: the points and segments (or routes), then each
// warning in turn.
std::string read_summary(const TrackDocument& document);

// A name for display: white space runs become one space, the ends are trimmed, other control
// characters are dropped, and the length is capped (on a character boundary). `utf8` is valid UTF-8.
std::string clean_name(std::string_view utf8);

// "rides/Evening loop.gpx" -> "Evening loop": the last path component without its last extension
// (the whole component when that would leave nothing).
std::string file_stem(std::string_view file_name);

// Names the document's track after its file (its stem), "Untitled track" when that is empty.
void name_after_file(TrackDocument& document, std::string_view file_name);

}  // namespace talvenor::engine
