#include "measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRadians = std::numbers::pi / 180.0;

// Taylor series of sin and asin near zero. For |x| <= 0.005 the first omitted terms are below
// 1e-20 of the result, so these agree with the library functions to the last bit or two.
double small_sin(double x) {
  const double x2 = x * x;
  return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42)));
}
double small_asin(double x) {
  const double x2 = x * x;
  return x * (1 + x2 * (1.0 / 6 + x2 * (3.0 / 40 + x2 * (5.0 / 112 + x2 * (35.0 / 1152)))));
}

// The haversine of geo.h with the cosines of both latitudes given (along a track each point's
// cosine serves two steps). Steps between track points are short: their half-angles are small
// enough for the series above, which spare three library calls per point.
double haversine_with_cosines(double lat1, double lon1, double cos1, double lat2, double lon2, double cos2) {
  const double half_dlat = (lat2 - lat1) * kRadians / 2;
  const double half_dlon = (lon2 - lon1) * kRadians / 2;
  constexpr double kSmall = 0.005;  // radians: 64 km of latitude between two points
  if (std::fabs(half_dlat) <= kSmall && std::fabs(half_dlon) <= kSmall) {
    const double sin_dlat = small_sin(half_dlat);
    const double sin_dlon = small_sin(half_dlon);
    const double a = sin_dlat * sin_dlat + cos1 * cos2 * sin_dlon * sin_dlon;
    return 2 * kEarthRadiusMetres * small_asin(std::sqrt(a));
  }
  const double sin_dlat = std::sin(half_dlat);
  const double sin_dlon = std::sin(half_dlon);
  const double a = sin_dlat * sin_dlat + cos1 * cos2 * sin_dlon * sin_dlon;
  return 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
}

// Zigzag filter over an elevation profile (see the rule in measures.h).
class ElevationSwings {
 public:
  explicit ElevationSwings(double threshold) : threshold_(threshold) {}

  void add(double e) {
    switch (trend_) {
      case Trend::kNone:
        low_ = std::min(low_, e);
        high_ = std::max(high_, e);
        if (e - low_ >= threshold_) start(Trend::kUp, low_, e);
        else if (high_ - e >= threshold_) start(Trend::kDown, high_, e);
        break;
      case Trend::kUp:
        if (e > extreme_) {
          extreme_ = e;
        } else if (extreme_ - e >= threshold_) {
          gain_ += extreme_ - base_;
          start(Trend::kDown, extreme_, e);
        }
        break;
      case Trend::kDown:
        if (e < extreme_) {
          extreme_ = e;
        } else if (e - extreme_ >= threshold_) {
          loss_ += base_ - extreme_;
          start(Trend::kUp, extreme_, e);
        }
        break;
    }
  }

  // Ends the profile: the swing under way counts, having passed the threshold when it began.
  void finish(double& gain, double& loss) {
    if (trend_ == Trend::kUp) gain_ += extreme_ - base_;
    if (trend_ == Trend::kDown) loss_ += base_ - extreme_;
    gain += gain_;
    loss += loss_;
  }

 private:
  enum class Trend { kNone, kUp, kDown };
  void start(Trend trend, double base, double extreme) {
    trend_ = trend;
    base_ = base;
    extreme_ = extreme;
  }

  double threshold_;
  Trend trend_ = Trend::kNone;
  double low_ = std::numeric_limits<double>::infinity();
  double high_ = -std::numeric_limits<double>::infinity();
  double base_ = 0;
  double extreme_ = 0;
  double gain_ = 0;
  double loss_ = 0;
};

// Largest median of `window` consecutive values (of all values when there are fewer). Windows are
// small: each is sorted by insertion.
double max_running_median(const std::vector<double>& values, std::size_t window) {
  if (values.empty()) return kNaN;
  window = std::clamp<std::size_t>(window, 1, values.size());
  std::vector<double> sorted(window);
  double best = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + window <= values.size(); ++i) {
    for (std::size_t j = 0; j < window; ++j) {
      const double v = values[i + j];
      std::size_t k = j;
      for (; k > 0 && sorted[k - 1] > v; --k) sorted[k] = sorted[k - 1];
      sorted[k] = v;
    }
    const double median = window % 2 == 1 ? sorted[window / 2] : (sorted[window / 2 - 1] + sorted[window / 2]) / 2;
    best = std::max(best, median);
  }
  return best;
}

}  // namespace

TrackMeasures measure_track(const Track& track, const MeasureOptions& options) {
  TrackMeasures m;
  m.point_count = track.point_count();
  m.start_time = kNaN;
  double last_time = kNaN;
  double moving_time = 0;
  double moving_distance = 0;
  bool any_step = false;
  double max_speed = kNaN;
  double gain = 0;
  double loss = 0;
  double min_ele = std::numeric_limits<double>::infinity();
  double max_ele = -std::numeric_limits<double>::infinity();
  std::vector<double> step_speeds;

  for (const Segment& s : track.segments) {
    const std::size_t n = s.size();
    step_speeds.clear();
    ElevationSwings swings(options.elevation_threshold);
    double anchor_time = kNaN;  // time of the current step's start
    double path = 0;            // way since the current step's start
    double previous_cos = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double cos_lat = std::cos(s.lat[i] * kRadians);
      if (i > 0) {
        const double d = haversine_with_cosines(s.lat[i - 1], s.lon[i - 1], previous_cos, s.lat[i], s.lon[i], cos_lat);
        m.distance += d;
        path += d;
      }
      previous_cos = cos_lat;

      const double e = s.ele[i];
      if (!std::isnan(e)) {
        min_ele = std::min(min_ele, e);
        max_ele = std::max(max_ele, e);
        swings.add(e);
      }

      const double t = s.time[i];
      if (std::isnan(t)) continue;
      if (std::isnan(m.start_time)) m.start_time = t;
      last_time = t;
      if (std::isnan(anchor_time) || t < anchor_time) {
        anchor_time = t;
        path = 0;
      } else if (t > anchor_time) {
        const double dt = t - anchor_time;
        const double speed = path / dt;
        any_step = true;
        step_speeds.push_back(speed);
        if (speed >= options.moving_speed) {
          moving_time += dt;
          moving_distance += path;
        }
        anchor_time = t;
        path = 0;
      }
    }
    swings.finish(gain, loss);
    const double segment_max = max_running_median(step_speeds, options.max_speed_window);
    if (!std::isnan(segment_max) && !(segment_max <= max_speed)) max_speed = segment_max;
  }

  m.duration = std::isnan(m.start_time) ? kNaN : std::max(0.0, last_time - m.start_time);
  m.moving_time = any_step ? moving_time : kNaN;
  m.moving_distance = any_step ? moving_distance : kNaN;
  m.avg_speed = any_step && moving_time > 0 ? moving_distance / moving_time : kNaN;
  m.max_speed = max_speed;
  const bool has_elevation = min_ele <= max_ele;
  m.elevation_gain = has_elevation ? gain : kNaN;
  m.elevation_loss = has_elevation ? loss : kNaN;
  m.min_elevation = has_elevation ? min_ele : kNaN;
  m.max_elevation = has_elevation ? max_ele : kNaN;
  return m;
}

}  // namespace talvenor::engine
