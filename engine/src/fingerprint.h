// Fingerprints to recognise a recording already loaded, whatever else differs (names, elevations,
// extensions, formatting, the file format): the same positions at the same times. The same route
// ridden on another day is another recording.
#pragma once

#include <cstdint>
#include <string>

#include "plausibility.h"
#include "track.h"

namespace talvenor::engine {

// A 64-bit hash over the latitude and longitude of every point in order (segment boundaries do
// not count). Equal positions give equal fingerprints on every platform; tracks that differ in any
// position, or in the number of points, differ in their fingerprint but for a 2^-64 chance.
std::uint64_t points_fingerprint(const PointsView& points);

// The fingerprint as 16 lower-case hexadecimal digits.
std::string fingerprint_hex(std::uint64_t fingerprint);

// The recording's fingerprint as text. A track with times a recording can have (plausibility.h)
// gives "r:START:END:LAT,LON:LAT,LON:LAT,LON:LAT,LON:LAT,LON": its first and last time in whole
// seconds and, to 5 decimals (about a metre), the position of the first point at or after each
// of the times a quarter of the way apart from its first to its last. One ride read from a GPX
// file (times to the millisecond, positions to 7 decimals) and from a FIT file (whole seconds,
// positions in 2^-31 half turns) gives texts that differ by rounding only, which
// same_recording in the page allows for; no hash over every point could. A track without such
// times gives the 16 hexadecimal digits of points_fingerprint: equal positions are all there is
// to tell.
std::string recording_fingerprint(const PointsView& points, TimeFault time_fault);

}  // namespace talvenor::engine
