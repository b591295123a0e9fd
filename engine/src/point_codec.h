// The compact, lossless text form of a track's points that profiles store.
//
// Each column is stored as the differences between consecutive values, as zig-zag variable-length
// integers, after scaling to integers where that is exact (positions in 1e-7 or 1e-9 degrees,
// elevations in centimetres, times in milliseconds); a column that no scale represents exactly is
// stored as raw IEEE values. Missing elevations and times are marked in a bit set. The sensor
// channels a track recorded follow its segments, each over the whole track (whole beats,
// revolutions and watts, tenths of a degree, or raw values). The bytes are base64 text so that
// they sit in JSON. A 1 Hz ride takes about 6 bytes per point, and a byte or two per channel.
// Text of the first format (before channels) still decodes.
#pragma once

#include <string>
#include <string_view>

#include "result.h"
#include "track.h"

namespace talvenor::engine {

std::string encode_points(const PointsView& points);

// The points back, identical to the encoded ones; an error message for text that is not such an
// encoding (damaged, cut short, or of a later format). Every count in the text is checked against
// the bytes that follow it before anything is sized by it, so memory stays proportional to the
// text's length whatever it claims.
Result<TrackPoints, std::string> decode_points(std::string_view text);

}  // namespace talvenor::engine
