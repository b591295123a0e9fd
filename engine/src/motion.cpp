#include "motion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "geo.h"
#include "plausibility.h"

namespace talvenor::engine {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kEdgeMetres = 1e-6;

bool finite_position(double lat, double lon) {
  return std::isfinite(lat) && std::isfinite(lon);
}

// Median of the finite values (NaN when there is none); reorders them.
double median(std::vector<double>& values) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  if (values.empty()) return NAN;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  return (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid))) / 2;
}

// Speeds per point; `kept` lists the points with a finite position, `along` their distance along
// the segment.
void fill_speed(const std::vector<std::size_t>& kept, const std::vector<double>& along,
                std::span<const double> time, const MotionOptions& o, std::vector<float>& speed) {
  // Step k joins kept points k - 1 and k; NaN when it has no duration.
  const std::size_t steps = kept.size();
  std::vector<double> step_speed(steps, NAN);
  for (std::size_t k = 1; k < steps; ++k) {
    const double dt = time[kept[k]] - time[kept[k - 1]];
    if (dt > 0) step_speed[k] = (along[k] - along[k - 1]) / dt;
  }
  std::vector<double> smoothed(steps, NAN);
  std::vector<double> window;
  const std::size_t half = o.speed_window / 2;
  for (std::size_t k = 1; k < steps; ++k) {
    window.assign(
        step_speed.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, k > half ? k - half : 1)),
        step_speed.begin() + static_cast<std::ptrdiff_t>(std::min(steps, k + half + 1)));
    smoothed[k] = median(window);
  }
  for (std::size_t k = 0; k < steps; ++k) {
    const double before = k > 0 ? smoothed[k] : NAN;
    const double after = k + 1 < steps ? smoothed[k + 1] : NAN;
    double v = NAN;
    if (std::isfinite(before) && std::isfinite(after))
      v = (before + after) / 2;
    else if (std::isfinite(before))
      v = before;
    else if (std::isfinite(after))
      v = after;
    speed[kept[k]] = v >= o.moving_speed && v <= kMaxBicycleSpeed ? static_cast<float>(v) : kNaN;
  }
}

// Grades per point, from elevations smoothed over the window (two pointers over the distance).
void fill_grade(const std::vector<std::size_t>& kept, const std::vector<double>& along,
                std::span<const float> ele, const MotionOptions& o, std::vector<float>& grade) {
  const std::size_t n = kept.size();
  const double half = o.grade_window / 2;
  std::vector<double> smooth(n, NAN);
  if (n == 0) return;
  // The window is kept symmetric about the point, narrower near the segment's ends, so that a
  // steady slope is not flattened there. Both of its edges only move forwards.
  std::size_t from = 0, to = 0;  // window [from, to)
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // A point at the window's very edge counts on both sides alike, whatever the rounding of the
    // distances summed up to it.
    const double reach = std::min({half, along[k] - along[0], along[n - 1] - along[k]}) + kEdgeMetres;
    for (; to < n && along[to] <= along[k] + reach; ++to) {
      const float e = ele[kept[to]];
      if (std::isfinite(e)) sum += e, ++count;
    }
    for (; along[from] < along[k] - reach; ++from) {
      const float e = ele[kept[from]];
      if (std::isfinite(e)) sum -= e, --count;
    }
    if (count > 0) smooth[k] = sum / static_cast<double>(count);
  }
  from = 0;
  to = 0;
  for (std::size_t k = 0; k < n; ++k) {
    while (to + 1 < n && along[to + 1] - along[k] <= half) ++to;
    while (along[k] - along[from] > half) ++from;
    // The outermost points of the window that have a smoothed elevation.
    std::size_t first = from, last = std::max(to, k);
    while (first < last && !std::isfinite(smooth[first])) ++first;
    while (last > first && !std::isfinite(smooth[last])) --last;
    const double run = along[last] - along[first];
    if (run >= o.min_grade_run && std::isfinite(smooth[first]) && std::isfinite(smooth[last]))
      grade[kept[k]] = static_cast<float>((smooth[last] - smooth[first]) / run);
  }
}

}  // namespace

Result<MotionSeries, std::string> motion_series(std::span<const double> lat, std::span<const double> lon,
                                                std::span<const float> ele, std::span<const double> time,
                                                const MotionOptions& options) {
  const std::size_t n = lat.size();
  if (lon.size() != n || ele.size() != n || time.size() != n)
    return std::string("the columns differ in length");
  MotionSeries out{std::vector<float>(n, kNaN), std::vector<float>(n, kNaN)};
  std::vector<std::size_t> kept;
  std::vector<double> along;
  kept.reserve(n);
  along.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_position(lat[i], lon[i])) continue;
    along.push_back(kept.empty() ? 0
                                 : along.back() +
                                       haversine_metres(lat[kept.back()], lon[kept.back()], lat[i], lon[i]));
    kept.push_back(i);
  }
  fill_speed(kept, along, time, options, out.speed);
  fill_grade(kept, along, ele, options, out.grade);
  return out;
}

Result<MotionSeries, std::string> motion_along_path(const MotionSeries& series, std::span<const double> lat,
                                                    std::span<const double> lon,
                                                    std::span<const double> path_lat,
                                                    std::span<const double> path_lon) {
  const std::size_t n = lat.size();
  if (lon.size() != n || series.speed.size() != n || series.grade.size() != n ||
      path_lon.size() != path_lat.size())
    return std::string("the columns differ in length");
  const std::size_t m = path_lat.size();
  MotionSeries out{std::vector<float>(m, kNaN), std::vector<float>(m, kNaN)};
  const auto next_kept = [&](std::size_t i) {
    while (i < n && !finite_position(lat[i], lon[i])) ++i;
    return i;
  };
  std::size_t point = next_kept(0);  // the next point of the segment to meet in the path
  std::size_t previous = n;          // the last one met (n: none yet)
  std::size_t previous_at = 0;       // its place in the path
  for (std::size_t o = 0; o < m; ++o) {
    if (point == n || path_lat[o] != lat[point] || path_lon[o] != lon[point]) continue;
    out.speed[o] = series.speed[point];
    out.grade[o] = series.grade[point];
    // Points inserted since the previous one lie evenly spaced between the two.
    if (previous != n) {
      const double span = static_cast<double>(o - previous_at);
      for (std::size_t q = previous_at + 1; q < o; ++q) {
        const double f = static_cast<double>(q - previous_at) / span;
        out.speed[q] =
            static_cast<float>(series.speed[previous] + f * (series.speed[point] - series.speed[previous]));
        out.grade[q] =
            static_cast<float>(series.grade[previous] + f * (series.grade[point] - series.grade[previous]));
      }
    }
    previous = point;
    previous_at = o;
    point = next_kept(point + 1);
  }
  if (point != n) return std::string("the path does not hold the segment's points");
  return out;
}

}  // namespace talvenor::engine
