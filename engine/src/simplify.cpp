#include "simplify.h"

#include <cmath>
#include <utility>

#include "geo.h"

namespace talvenor::engine {
namespace {

// Appends to `kept` the indices of the points of [begin, end) that the segment needs.
void simplify_segment(const PointsView& points, std::size_t begin, std::size_t end, double tolerance_m,
                      std::vector<std::uint32_t>& kept) {
  const std::size_t n = end - begin;
  if (n <= 2) {
    for (std::size_t i = begin; i < end; ++i) kept.push_back(static_cast<std::uint32_t>(i));
    return;
  }
  // Local metres around the segment's first point; indices below are relative to `begin`.
  const std::span<const double> lat = points.lat.subspan(begin, n), lon = points.lon.subspan(begin, n);
  const double y_scale = kEarthRadiusMetres * kRadiansPerDegree;
  const double x_scale = y_scale * std::cos(lat[0] * kRadiansPerDegree);
  auto x = [&](std::size_t i) { return lon[i] * x_scale; };
  auto y = [&](std::size_t i) { return lat[i] * y_scale; };

  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  const double tolerance_sq = tolerance_m * tolerance_m;
  // An explicit stack of ranges instead of recursion: a long ride must not exhaust the stack.
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, n - 1}};
  while (!ranges.empty()) {
    const auto [first, last] = ranges.back();
    ranges.pop_back();
    if (last <= first + 1) continue;
    const double ax = x(first), ay = y(first);
    const double dx = x(last) - ax, dy = y(last) - ay;
    const double length_sq = dx * dx + dy * dy;
    double worst = -1;
    std::size_t worst_index = first;
    for (std::size_t i = first + 1; i < last; ++i) {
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
    if (worst > tolerance_sq) {
      keep[worst_index] = true;
      ranges.emplace_back(first, worst_index);
      ranges.emplace_back(worst_index, last);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) kept.push_back(static_cast<std::uint32_t>(begin + i));
  }
}

}  // namespace

std::vector<std::uint32_t> simplify_indices(const PointsView& points, double tolerance_m) {
  std::vector<std::uint32_t> kept;
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    simplify_segment(points, points.segment_begin(s), points.segment_end(s), tolerance_m, kept);
  }
  return kept;
}

}  // namespace talvenor::engine
