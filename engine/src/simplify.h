// Line simplification for drawing: which points of a track are needed to draw its segments within
// a tolerance.
#pragma once

#include <cstdint>
#include <vector>

#include "track.h"

namespace talvenor::engine {

// Indices into the columns (ascending) of the points that keep each segment's line within
// `tolerance_m` metres of the full line; every segment's first and last points are among them, so
// the segment starts split the indices by segment. Douglas–Peucker on a local equirectangular
// projection per segment, which is accurate to well under a percent over the extent of a ride.
std::vector<std::uint32_t> simplify_indices(const PointsView& points, double tolerance_m);

}  // namespace talvenor::engine
