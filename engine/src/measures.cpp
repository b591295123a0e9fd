/*
 * Computes a track's figures in one pass per segment. Distance comes from haversine steps, with
 * each point's cosine computed once. Elevation extremes and hysteresis swings go through
 * ElevationSwings, and timed steps feed their speeds to MaxRunningMedian and the moving sums. Both
 * helpers are made anew for each segment and finished at its end, so no swing or speed window
 * spans a gap between segments. Steps, speeds and work are computed only when time_fault reports
 * no fault; heart rate and power figures come from separate passes over their channels.
 */
#include "measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Zigzag filter over an elevation profile (see the rule in measures.h).
class ElevationSwings {
 public:
  explicit ElevationSwings(double threshold) : threshold_(threshold) {}

  void add(double e) {
    switch (trend_) {
      case Trend::kNone:
        low_ = std::min(low_, e);
        high_ = std::max(high_, e);
        // Until a trend starts, low_ and high_ hold the extremes so far. The first rise or fall of
        // threshold_ from them picks the direction, with that extreme as its base. With threshold
        // 5, the profile 100, 98, 104 starts a climb from 98 with 104 as its peak so far.
        if (e - low_ >= threshold_)
          start(Trend::kUp, low_, e);
        else if (high_ - e >= threshold_)
          start(Trend::kDown, high_, e);
        break;
      case Trend::kUp:
        if (e > extreme_) {
          extreme_ = e;
        } else if (extreme_ - e >= threshold_) {
          // A fall of threshold_ from the peak closes the climb, counting base to peak in full,
          // and starts the descent at the peak. Continuing the example, 110 then 104 adds 12 (98
          // to 110) to the gain.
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
    // Adds to the caller's totals rather than replacing them, so one pair of totals gathers every
    // segment.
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

// Largest median of `window` consecutive values of a series (of all its values when there are
// fewer), fed one value at a time: only the last `window` values are kept. Windows are small: each
// is sorted by insertion.
class MaxRunningMedian {
 public:
  explicit MaxRunningMedian(std::size_t window) : window_(std::clamp<std::size_t>(window, 1, kMaxWindow)) {}

  void add(double value) {
    // recent_ is a ring of the last window_ values; take_median reads the first n slots in any
    // order, since it sorts them.
    recent_[count_ % window_] = value;
    ++count_;
    if (count_ >= window_) take_median(window_);
  }

  // The largest median; NaN for an empty series.
  double finish() {
    // A series shorter than the window never took a median in add; its count_ values sit in slots
    // 0 to count_ − 1.
    if (count_ > 0 && count_ < window_) take_median(count_);
    return best_;
  }

 private:
  static constexpr std::size_t kMaxWindow = 64;

  void take_median(std::size_t n) {
    std::array<double, kMaxWindow> sorted;
    for (std::size_t j = 0; j < n; ++j) {
      const double v = recent_[j];
      std::size_t k = j;
      for (; k > 0 && sorted[k - 1] > v; --k) sorted[k] = sorted[k - 1];
      sorted[k] = v;
    }
    // An even count averages the middle two: 3, 1, 4, 2 sorts to 1, 2, 3, 4 and gives 2.5.
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    // Written negated so that the NaN best_ of the start is replaced by the first median.
    if (!(median <= best_)) best_ = median;
  }

  std::size_t window_;
  std::size_t count_ = 0;
  std::array<double, kMaxWindow> recent_{};
  double best_ = kNaN;
};

// Mean and maximum of a channel's values; NaN for a channel without values.
void channel_figures(std::span<const float> values, double& mean, double& max) {
  double sum = 0;
  std::size_t count = 0;
  mean = max = kNaN;
  for (const float v : values) {
    if (std::isnan(v)) continue;
    sum += v;
    ++count;
    if (!(v <= max)) max = v;
  }
  if (count) mean = sum / static_cast<double>(count);
}

// Joules of the power values (see the rule in measures.h); NaN without any.
double work_of(const PointsView& points, double gap) {
  const std::span<const float> power = points.channels[static_cast<std::size_t>(Channel::kPower)];
  if (power.empty()) return kNaN;
  double work = 0;
  bool any = false;
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    double previous = kNaN;
    for (std::size_t i = points.segment_begin(s); i < points.segment_end(s); ++i) {
      const double t = points.time[i];
      if (std::isnan(t)) continue;
      const double dt = t - previous;
      // The first timed point of a segment has a NaN previous time, so the comparison fails and it
      // adds no work. With power 200 at times 0, 1 and 400 and a gap of 300, only the step to 1
      // counts: 200 J.
      if (dt > 0 && dt <= gap && !std::isnan(power[i])) {
        work += power[i] * dt;
        any = true;
      }
      // Updated even after a gap, so the next point's interval is measured from the point after
      // the pause.
      previous = t;
    }
  }
  return any ? work : kNaN;
}

}  // namespace

TrackMeasures measure_track(const PointsView& points, const MeasureOptions& options) {
  TrackMeasures m;
  m.point_count = points.size();
  m.start_time = kNaN;
  m.time_fault = time_fault(points, options.time_check);
  const bool timed = m.time_fault == TimeFault::kNone;
  double last_time = kNaN;
  double moving_time = 0;
  double moving_distance = 0;
  bool any_step = false;
  double max_speed = kNaN;
  double gain = 0;
  double loss = 0;
  double min_ele = std::numeric_limits<double>::infinity();
  double max_ele = -std::numeric_limits<double>::infinity();

  const std::span<const double> lat = points.lat, lon = points.lon, time = points.time;
  const std::span<const float> ele = points.ele;
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    MaxRunningMedian step_speeds(options.max_speed_window);
    ElevationSwings swings(options.elevation_threshold);
    double anchor_time = kNaN;  // time of the current step's start
    double path = 0;            // way since the current step's start
    double previous_cos = 0;
    const std::size_t first = points.segment_begin(s);
    for (std::size_t i = first; i < points.segment_end(s); ++i) {
      const double cos_lat = std::cos(lat[i] * kRadiansPerDegree);
      if (i > first) {
        const double d =
            haversine_metres_with_cosines(lat[i - 1], lon[i - 1], previous_cos, lat[i], lon[i], cos_lat);
        m.distance += d;
        path += d;
      }
      previous_cos = cos_lat;

      const double e = ele[i];
      if (!std::isnan(e)) {
        min_ele = std::min(min_ele, e);
        max_ele = std::max(max_ele, e);
        swings.add(e);
      }

      const double t = time[i];
      // An untimed point's way stays in path and joins the next timed step.
      if (std::isnan(t)) continue;
      if (std::isnan(m.start_time)) m.start_time = t;
      last_time = t;
      if (!timed) continue;
      // A time before the step's start begins a new step and drops the way to it. An equal time
      // takes neither branch, so path keeps growing.
      if (std::isnan(anchor_time) || t < anchor_time) {
        anchor_time = t;
        path = 0;
      } else if (t > anchor_time) {
        const double dt = t - anchor_time;
        const double speed = path / dt;
        any_step = true;
        if (speed <= kMaxBicycleSpeed) step_speeds.add(speed);
        if (speed >= options.moving_speed && speed <= kMaxBicycleSpeed) {
          moving_time += dt;
          moving_distance += path;
        }
        anchor_time = t;
        path = 0;
      }
    }
    swings.finish(gain, loss);
    const double segment_max = step_speeds.finish();
    // The negated test takes the first segment's maximum over the starting NaN.
    if (!std::isnan(segment_max) && !(segment_max <= max_speed)) max_speed = segment_max;
  }

  m.duration = std::isnan(m.start_time) ? kNaN : std::max(0.0, last_time - m.start_time);
  m.moving_time = any_step ? moving_time : kNaN;
  m.moving_distance = any_step ? moving_distance : kNaN;
  m.avg_speed = any_step && moving_time > 0 ? moving_distance / moving_time : kNaN;
  // A NaN average fails the comparison and leaves the median maximum; an average of 5 over a
  // median of 4.5 gives 5.
  m.max_speed = m.avg_speed > max_speed ? m.avg_speed : max_speed;
  // True only once some elevation was seen, since otherwise +infinity exceeds −infinity.
  const bool has_elevation = min_ele <= max_ele;
  m.elevation_gain = has_elevation ? gain : kNaN;
  m.elevation_loss = has_elevation ? loss : kNaN;
  m.min_elevation = has_elevation ? min_ele : kNaN;
  double unused_max;
  channel_figures(points.channels[static_cast<std::size_t>(Channel::kHeartRate)], m.heart_rate_mean, unused_max);
  channel_figures(points.channels[static_cast<std::size_t>(Channel::kPower)], m.power_mean, m.power_max);
  m.work = timed ? work_of(points, options.work_gap) : kNaN;
  m.max_elevation = has_elevation ? max_ele : kNaN;
  return m;
}

}  // namespace talvenor::engine
