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
#include <string_view>

#include "result.h"
#include "track_read.h"

namespace talvenor::engine {

// Reads a GPX document from its bytes (UTF-8 with or without byte order mark, UTF-16 with byte
// order mark, or a declared ISO-8859-1, ISO-8859-15 or windows-1252). `file_name` (a name or path)
// names the track when the document does not. Throws nothing but std::bad_alloc; time and memory
// are linear in the size of `bytes` (see max_document_bytes).
Result<TrackDocument, ReadError> read_gpx(std::string_view bytes, std::string_view file_name,
                                        const ReadOptions& options = {});

// The memory reading a document takes is bounded by its size. A point takes at least
// kMinPointBytes of text (`<trkpt lat="1"lon="1"/>`) and at most kReadBytesPerPoint of memory
// while it is read and measured. A UTF-16 document is also held converted, at most one and a half
// times its size.
inline constexpr std::size_t kMinPointBytes = 23;

// The largest document whose reading fits in `memory` bytes, its own bytes included.
std::size_t max_document_bytes(std::size_t memory);

}  // namespace talvenor::engine
