/*
 * Keeps, in ascending order, the indices whose significance from point_significance is strictly
 * greater than `tolerance_m`, so a point exactly at the tolerance is dropped.
 */
#include "simplify.h"

#include "line_levels.h"

namespace talvenor::engine {

std::vector<std::uint32_t> simplify_indices(const PointsView& points, double tolerance_m) {
  const std::vector<double> significance = point_significance(points, tolerance_m);
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < significance.size(); ++i) {
    if (significance[i] > tolerance_m) kept.push_back(static_cast<std::uint32_t>(i));
  }
  return kept;
}

}  // namespace talvenor::engine
