// Reading FIT activity files (the binary format of bike computers and watches) into a Track.
//
// What is read: every record message (global number 20) with a valid position, in file order,
// including files chained one after another. A point's position is the record's latitude and
// longitude (semicircles), its time the record's timestamp (or the one its compressed timestamp
// header gives), its elevation the enhanced altitude where the record has one, else the altitude.
// Records without a position (before a satellite fix, indoors) are passed over without a warning;
// records whose position lies outside the globe (a latitude beyond ±90°) are left out with a
// warning that counts them.
//
// Segments: a timer stop (an event message of event "timer" and type stop, stop all, stop disable
// or stop disable all) ends the segment under way; laps, auto-laps and gaps in time do not.
//
// Developer fields and every other message are skipped by their defined sizes; either byte order
// of a definition is read. A file whose checksum does not match, that is cut short, or whose
// messages break off (a message of an undefined local type) keeps the points read until there,
// with a warning. The Track is named after the file name, as FIT files carry no name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "track_read.h"
#include "result.h"

namespace talvenor::engine {

// Whether the bytes start with a FIT file header (size 12 or 14, ".FIT" at offset 8).
bool looks_like_fit(std::string_view bytes);

// Reads a FIT file. `file_name` names the track. Throws nothing but std::bad_alloc; time and
// memory are linear in the size of `bytes` (see max_fit_bytes). Failures: kNotXml when the bytes
// are not a FIT file, kNoPositions when its records have no position (an indoor ride), kNoPoints
// when it has no record at all, kEndedEarly or kMalformed when it breaks off before its first point,
// kTooLarge past kMaxTrackPoints.
Result<TrackDocument, ReadError> read_fit(std::string_view bytes, std::string_view file_name);

// The CRC-16 of FIT files (polynomial 0x8005 reflected, as CRC-16/ARC), continued from `crc`.
std::uint16_t fit_crc(std::string_view bytes, std::uint16_t crc = 0);

// A point takes at least kMinFitPointBytes of a FIT file (a one-byte header, latitude and
// longitude) and kReadBytesPerPoint of memory while read.
inline constexpr std::size_t kMinFitPointBytes = 9;

// The largest FIT file whose reading fits in `memory` bytes, its own bytes included.
std::size_t max_fit_bytes(std::size_t memory);

}  // namespace talvenor::engine
