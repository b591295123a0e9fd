// Line simplification for drawing: which points of a segment are needed to draw it within a
// tolerance.
#pragma once

#include <cstdint>
#include <vector>

#include "track.h"

namespace talvenor::engine {

// Indices (ascending, first and last always included) of the points that keep the segment's line
// within `tolerance_m` metres of the full line (Douglas–Peucker on a local equirectangular
// projection, which is accurate to well under a percent over the extent of a ride).
std::vector<std::uint32_t> simplify_indices(const Segment& segment, double tolerance_m);

}  // namespace talvenor::engine
