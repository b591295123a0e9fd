// Track lines at the detail each zoom level needs: one simplification of a track that serves every
// level, so that a map draws at each zoom only the points that can be seen there.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "track.h"

namespace talvenor::engine {

// Per point, how far in metres its segment's line would stray without it when simplified by
// Douglas–Peucker (on a local equirectangular projection per segment): the simplification within a
// tolerance t keeps exactly the points whose significance exceeds t, so one pass serves every
// tolerance. Segment ends are infinite; points that matter by `floor_m` or less are 0 (the ranges
// below the floor are not split further, which bounds the work).
std::vector<double> point_significance(const PointsView& points, double floor_m);

// The finest zoom level a line is simplified for (the map's closest); finer levels would draw what
// this one draws.
inline constexpr int kMaxLineZoom = 20;
// The level of a point that no level up to kMaxLineZoom needs.
inline constexpr std::uint8_t kLevelNever = std::numeric_limits<std::uint8_t>::max();
// The points are boxed in runs of this many, so that a map tile draws only the runs that meet it.
inline constexpr std::size_t kLineRunPoints = 64;

struct LineLevels {
  // Per point, the lowest zoom level of 256-pixel Web Mercator tiles at which it is needed to draw
  // its segment within the pixel tolerance (0 for segment ends), or kLevelNever.
  std::vector<std::uint8_t> level;
  // The bounds of all points, in degrees.
  double south = 0, west = 0, north = 0, east = 0;
  // Per run of kLineRunPoints points (the last may be shorter), the bounds of its points and of
  // the first point after it (south, west, north, east in degrees): a line drawn through the run's
  // points, and on to the next run, lies within them.
  std::vector<double> runs;
};

// The number of runs of a line of `count` points.
inline std::size_t line_run_count(std::size_t count) { return (count + kLineRunPoints - 1) / kLineRunPoints; }

// The points drawn at zoom z are those whose level is z or lower: the Douglas–Peucker
// simplification within `tolerance_px` pixels at z (metres per pixel at each segment's first
// point's latitude), so the points of a level include those of every coarser level.
LineLevels line_levels(const PointsView& points, double tolerance_px);

}  // namespace talvenor::engine
