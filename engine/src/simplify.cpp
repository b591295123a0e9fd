#include "simplify.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "geo.h"

namespace talvenor::engine {

std::vector<std::uint32_t> simplify_indices(const Segment& segment, double tolerance_m) {
  const std::size_t n = segment.size();
  std::vector<std::uint32_t> kept;
  if (n <= 2) {
    for (std::size_t i = 0; i < n; ++i) kept.push_back(static_cast<std::uint32_t>(i));
    return kept;
  }
  // Local metres around the segment's first point.
  constexpr double kRad = std::numbers::pi / 180.0;
  const double y_scale = kEarthRadiusMetres * kRad;
  const double x_scale = y_scale * std::cos(segment.lat[0] * kRad);
  auto x = [&](std::size_t i) { return segment.lon[i] * x_scale; };
  auto y = [&](std::size_t i) { return segment.lat[i] * y_scale; };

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
    if (keep[i]) kept.push_back(static_cast<std::uint32_t>(i));
  }
  return kept;
}

}  // namespace talvenor::engine
