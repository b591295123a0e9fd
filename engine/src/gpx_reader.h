// Reading GPX 1.0 and 1.1 documents into a Track.
//
// What is read: the points of every track segment of every track, in document order, as the
// segments of one Track; when the document has no track point at all, its routes, one segment per
// route. Waypoints, extensions and every other element are skipped. Elements are recognised by
// their local name, whatever their namespace prefix.
//
// The Track's name is the first non-empty track name (the first route name when routes were
// read), else the document's name (GPX 1.1 metadata/name, GPX 1.0 gpx/name), else the file name
// without directory and extension.
//
// Points whose latitude or longitude is missing, not a number, or out of range (latitude beyond
// ±90, longitude beyond ±180) are skipped and counted. An elevation that is not a number or lies
// beyond ±100 km, and a time that is not an ISO 8601 timestamp, are taken as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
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

struct GpxDocument {
  Track track;
  NameSource name_source = NameSource::kFileName;
  bool from_routes = false;        // the segments are the document's routes
  std::size_t skipped_points = 0;  // of the kind that was read (track or route points)
  std::vector<ReadWarning> warnings;
  std::string message;  // a summary for the user: what was read, then the warnings
};

// Reads a GPX document from its bytes (UTF-8 with or without byte order mark, UTF-16 with byte
// order mark, or a declared ISO-8859-1, ISO-8859-15 or windows-1252). `file_name` (a name or path)
// names the track when the document does not. Throws nothing but std::bad_alloc; time and memory
// are linear in the size of `bytes` (see max_document_bytes).
Result<GpxDocument, ReadError> read_gpx(std::string_view bytes, std::string_view file_name,
                                        const ReadOptions& options = {});

// The memory reading a document takes is bounded by its size. A point takes at least
// kMinPointBytes of text (`<trkpt lat="1"lon="1"/>`) and at most kReadBytesPerPoint of memory
// while it is read and measured: 28 bytes in the four columns, which grow by doubling (up to 56),
// plus the old copy of the column being moved (8) and the segment starts (4 per point at worst,
// doubled). A UTF-16 document is also held converted, at most one and a half times its size.
inline constexpr std::size_t kMinPointBytes = 23;
inline constexpr std::size_t kReadBytesPerPoint = 72;

// The largest document whose reading fits in `memory` bytes, its own bytes included.
std::size_t max_document_bytes(std::size_t memory);

// Elevations beyond this many metres from sea level are junk, not a place; they read as none.
inline constexpr double kMaxAbsElevation = 100000;

// "1 point", "2 points".
std::string plural(std::size_t n, const char* one, const char* many);

// The summary for the user of what a reader read: the points and segments (or routes), then each
// warning in turn.
std::string read_summary(const GpxDocument& document);

// A name for display: white space runs become one space, the ends are trimmed, other control
// characters are dropped, and the length is capped (on a character boundary). `utf8` is valid UTF-8.
std::string clean_name(std::string_view utf8);

// "rides/Evening loop.gpx" -> "Evening loop": the last path component without its last extension
// (the whole component when that would leave nothing).
std::string file_stem(std::string_view file_name);

// Names the document's track after its file (its stem), "Untitled track" when that is empty.
void name_after_file(GpxDocument& document, std::string_view file_name);

}  // namespace talvenor::engine
