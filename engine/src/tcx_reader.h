// Reading TCX documents (Training Center XML, as Garmin Connect and older tools export rides)
// into a Track.
//
// What is read: the Trackpoints of every Track of every Lap of every Activity, and of every
// Track of every Course, in document order: a point's position from its Position
// (LatitudeDegrees, LongitudeDegrees), its time from Time and its elevation from AltitudeMeters.
// Trackpoints without a Position (a pause, an indoor ride) are passed over without a warning;
// those whose Position is not valid are skipped and counted. Elements are recognised by their
// local name; everything else (heart rate, extensions, course points) is skipped.
//
// Segments: each Activity and each Course starts one, and so does each further Track inside a
// Lap (devices begin a new Track when the timer stops); a new Lap does not.
//
// The Track's name is the first Course name, else the file name without extension. XML errors
// and early ends are handled as in the GPX reader (see ReadOptions).
#pragma once

#include <string_view>

#include "track_read.h"
#include "result.h"

namespace talvenor::engine {

// Reads a TCX document from its bytes (the encodings of GPX documents). Failures: kNotXml,
// kNotGpx (XML whose root is not TrainingCenterDatabase), kNoPoints (no Trackpoint),
// kNoPositions (Trackpoints, none with a position), kMalformed, kEndedEarly, kTooLarge. Throws
// nothing but std::bad_alloc; memory is bounded as for GPX (max_document_bytes).
Result<TrackDocument, ReadError> read_tcx(std::string_view bytes, std::string_view file_name,
                                        const ReadOptions& options = {});

}  // namespace talvenor::engine
