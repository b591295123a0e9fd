#include "line_levels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "geo.h"

namespace talvenor::engine {
namespace {

// Metres of the earth's circumference at the equator per pixel at zoom 0 (one 256-pixel tile).
constexpr double kMetresPerPixelAtZoom0 = 2 * std::numbers::pi * kEarthRadiusMetres / 256;

// Fills `out[begin, end)` with the significance of the segment's points.
void segment_significance(const PointsView& points, std::size_t begin, std::size_t end, double floor_m,
                          std::vector<double>& out) {
  constexpr double kEnd = std::numeric_limits<double>::infinity();
  const std::size_t n = end - begin;
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(begin), out.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
  out[begin] = out[end - 1] = kEnd;
  if (n <= 2) return;
  // Local metres around the segment's first point; indices below are relative to `begin`.
  const std::span<const double> lat = points.lat.subspan(begin, n), lon = points.lon.subspan(begin, n);
  const double y_scale = kEarthRadiusMetres * kRadiansPerDegree;
  const double x_scale = y_scale * std::cos(lat[0] * kRadiansPerDegree);
  auto x = [&](std::size_t i) { return lon[i] * x_scale; };
  auto y = [&](std::size_t i) { return lat[i] * y_scale; };
  double* significance = out.data() + begin;

  const double floor_sq = floor_m * floor_m;
  // Ranges with the significance of the split that made them; an explicit stack instead of
  // recursion, so that a long ride cannot exhaust the stack.
  struct Range {
    std::size_t first, last;
    double bound;
  };
  std::vector<Range> ranges{{0, n - 1, kEnd}};
  while (!ranges.empty()) {
    const Range range = ranges.back();
    ranges.pop_back();
    if (range.last <= range.first + 1) continue;
    const double ax = x(range.first), ay = y(range.first);
    const double dx = x(range.last) - ax, dy = y(range.last) - ay;
    const double length_sq = dx * dx + dy * dy;
    double worst = -1;
    std::size_t worst_index = range.first;
    for (std::size_t i = range.first + 1; i < range.last; ++i) {
      const double px = x(i) - ax, py = y(i) - ay;
      // Distance to the chord as a segment (to its end points beyond them).
      const double t = length_sq > 0 ? std::fmax(0.0, std::fmin(1.0, (px * dx + py * dy) / length_sq)) : 0.0;
      const double ex = px - t * dx, ey = py - t * dy;
      const double d = ex * ex + ey * ey;
      if (d > worst) {
        worst = d;
        worst_index = i;
      }
    }
    if (worst <= floor_sq) continue;
    // A point matters no more than the split that made its range: a tolerance that drops that
    // split never looks at the point.
    const double value = std::min(range.bound, std::sqrt(worst));
    significance[worst_index] = value;
    ranges.push_back({range.first, worst_index, value});
    ranges.push_back({worst_index, range.last, value});
  }
}

}  // namespace

std::vector<double> point_significance(const PointsView& points, double floor_m) {
  std::vector<double> out(points.size());
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    segment_significance(points, points.segment_begin(s), points.segment_end(s), floor_m, out);
  }
  return out;
}

LineLevels line_levels(const PointsView& points, double tolerance_px) {
  LineLevels out;
  out.level.assign(points.size(), kLevelNever);
  if (points.size() == 0) return out;
  std::vector<double> significance(points.size());
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    const std::size_t begin = points.segment_begin(s), end = points.segment_end(s);
    // The tolerance in metres at zoom 0; at zoom z it is this over 2^z.
    const double tolerance0 = tolerance_px * kMetresPerPixelAtZoom0 * std::cos(points.lat[begin] * kRadiansPerDegree);
    const double finest = std::ldexp(tolerance0, -kMaxLineZoom);
    segment_significance(points, begin, end, finest, significance);
    for (std::size_t i = begin; i < end; ++i) {
      const double value = significance[i];
      if (value <= finest) continue;  // no level needs it
      // The lowest level whose tolerance the point exceeds (the same test as simplifying).
      int z = 0;
      while (!(value > std::ldexp(tolerance0, -z))) ++z;
      out.level[i] = static_cast<std::uint8_t>(z);
    }
  }
  const auto [south, north] = std::minmax_element(points.lat.begin(), points.lat.end());
  const auto [west, east] = std::minmax_element(points.lon.begin(), points.lon.end());
  out.south = *south;
  out.north = *north;
  out.west = *west;
  out.east = *east;
  out.runs.reserve(4 * line_run_count(points.size()));
  for (std::size_t begin = 0; begin < points.size(); begin += kLineRunPoints) {
    const std::size_t length = std::min(points.size() - begin, kLineRunPoints + 1);
    const auto lat = points.lat.subspan(begin, length), lon = points.lon.subspan(begin, length);
    const auto [run_south, run_north] = std::minmax_element(lat.begin(), lat.end());
    const auto [run_west, run_east] = std::minmax_element(lon.begin(), lon.end());
    out.runs.insert(out.runs.end(), {*run_south, *run_west, *run_north, *run_east});
  }
  return out;
}

}  // namespace talvenor::engine
