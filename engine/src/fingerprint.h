// A fingerprint of a track's positions, to recognise a file whose points equal those of a track
// already loaded, whatever else differs (names, elevations, times, extensions, formatting).
#pragma once

#include <cstdint>
#include <string>

#include "track.h"

namespace talvenor::engine {

// A 64-bit hash over the latitude and longitude of every point in order (segment boundaries do
// not count). Equal positions give equal fingerprints on every platform; tracks that differ in any
// position, or in the number of points, differ in their fingerprint but for a 2^-64 chance.
std::uint64_t points_fingerprint(const PointsView& points);

// The fingerprint as 16 lower-case hexadecimal digits.
std::string fingerprint_hex(std::uint64_t fingerprint);

}  // namespace talvenor::engine
