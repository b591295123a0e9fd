/*
 * Builds a track's chart profile and its data-quality counts from point columns. segment_steps
 * walks one segment, writing each point's distance from the track's start into a shared cumulative
 * vector and cutting steps between consecutive timed points whose time rises; it then marks spikes
 * against the median speed of neighbouring non-gap steps. track_profile runs it over every
 * segment, carrying the running distance, then sorts points and steps into equal distance columns
 * and fills holes with fill_between. track_quality runs it with a zero start and only counts gaps
 * and spike runs. When time_fault reports a fault, both pass timed as false, so no steps are made
 * but distances still are.
 */
#include "track_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The way between two consecutive timed points of a segment (see measures.h).
struct Step {
  std::size_t end;  // index of the point that ends it
  double length;    // m
  double seconds;
  bool gap = false;
  bool spike = false;
};

// The steps of segment s; `cumulative` gets the distance from the track's start to every point of
// the segment, continuing from `start_distance`.
std::vector<Step> segment_steps(const PointsView& p, std::size_t s, double start_distance,
                                std::vector<double>& cumulative, const ProfileOptions& options, bool timed) {
  std::vector<Step> steps;
  const std::size_t from = p.segment_starts[s];
  const std::size_t to = p.segment_starts[s + 1];
  // anchor_time is the last timed point kept and path the distance walked since it; untimed points
  // in between add to path, so a step spans them.
  double anchor_time = kNaN;
  double path = 0;
  double distance = start_distance;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) {
      const double d = haversine_metres(p.lat[i - 1], p.lon[i - 1], p.lat[i], p.lon[i]);
      distance += d;
      path += d;
    }
    cumulative[i] = distance;
    const double t = timed ? p.time[i] : kNaN;
    if (std::isnan(t)) continue;
    // A time that goes backwards re-anchors and drops the distance so far; an equal time takes
    // neither branch, so its distance joins the next step.
    if (std::isnan(anchor_time) || t < anchor_time) {
      anchor_time = t;
      path = 0;
    } else if (t > anchor_time) {
      steps.push_back({.end = i,
                       .length = path,
                       .seconds = t - anchor_time,
                       .gap = t - anchor_time > options.gap_seconds});
      anchor_time = t;
      path = 0;
    }
  }

  // Spikes, among the steps that are not gaps.
  std::vector<std::size_t> moving;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (!steps[k].gap) moving.push_back(k);
  }
  // With spike_window 5, half is 2: the window is steps j-2 to j+2, clipped at the ends, so the
  // first step gets only 3.
  const std::size_t half = options.spike_window / 2;
  std::vector<double> window;
  for (std::size_t j = 0; j < moving.size(); ++j) {
    const std::size_t lo = j >= half ? j - half : 0;
    const std::size_t hi = std::min(moving.size(), j + half + 1);
    Step& step = steps[moving[j]];
    // seconds is never zero here, as a step is only made when the time rises.
    const double speed = step.length / step.seconds;
    step.spike = speed > kMaxBicycleSpeed;
    // Below three speeds only the bicycle limit above can mark the step.
    if (hi - lo < 3) continue;  // too few neighbours to tell a spike from a change of pace
    window.clear();
    for (std::size_t w = lo; w < hi; ++w)
      window.push_back(steps[moving[w]].length / steps[moving[w]].seconds);
    // For an even count this takes the upper middle value: of 4 speeds, the one at index 2.
    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
    const double median = window[window.size() / 2];
    // Example: window speeds {6, 7, 20, 8, 7} m/s give median 7; 20 exceeds 2 × 7 and 20 − 7
    // exceeds 5, so the step is a spike.
    step.spike = step.spike || (speed > options.spike_factor * median && speed - median > options.spike_margin);
  }
  return steps;
}

// Fills NaN entries that lie between two known ones by linear interpolation over the index.
void fill_between(std::vector<double>& values) {
  // size() means no known value yet, so leading NaNs stay NaN, and trailing ones are never reached
  // by the inner loop.
  std::size_t last_known = values.size();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(values[i])) continue;
    if (last_known < values.size() && i - last_known > 1) {
      const double a = values[last_known];
      const double b = values[i];
      for (std::size_t k = last_known + 1; k < i; ++k) {
        // Example: values[2] = 10 and values[5] = 16 give values[3] = 12 and values[4] = 14.
        values[k] = a + (b - a) * static_cast<double>(k - last_known) / static_cast<double>(i - last_known);
      }
    }
    last_known = i;
  }
}

}  // namespace

TrackProfile track_profile(const PointsView& p, std::size_t columns, const ProfileOptions& options) {
  TrackProfile profile;
  const std::size_t n = p.lat.size();
  std::vector<double> cumulative(n, 0);
  std::vector<std::vector<Step>> steps;
  double total = 0;
  const bool timed = time_fault(p, options.time_check) == TimeFault::kNone;
  for (std::size_t s = 0; s + 1 < p.segment_starts.size(); ++s) {
    steps.push_back(segment_steps(p, s, total, cumulative, options, timed));
    // The next segment starts from this segment's last distance, so the space between segments
    // adds nothing; the check keeps an empty segment from indexing before its start.
    if (p.segment_starts[s + 1] > p.segment_starts[s]) total = cumulative[p.segment_starts[s + 1] - 1];
  }
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    double sum = 0, max = kNaN;
    std::size_t count = 0;
    for (const float v : p.channels[c]) {
      if (std::isnan(v)) continue;
      sum += v;
      ++count;
      // Written as !(v <= max) so the first value replaces the NaN start.
      if (!(v <= max)) max = v;
    }
    profile.channel_mean[c] = count ? sum / static_cast<double>(count) : kNaN;
    profile.channel_max[c] = max;
  }
  // A zero or NaN total leaves only the channel means and maxima.
  if (columns == 0 || !(total > 0)) return profile;

  const double width = total / static_cast<double>(columns);
  // The clamp puts a point at exactly the total distance, where d / width equals columns, into the
  // last column.
  const auto column_of = [&](double d) { return std::min(columns - 1, static_cast<std::size_t>(d / width)); };
  profile.distance.resize(columns);
  // Example: total 1000 m over 4 columns gives width 250 and middles 125, 375, 625, 875.
  for (std::size_t c = 0; c < columns; ++c) profile.distance[c] = (static_cast<double>(c) + 0.5) * width;

  std::vector<double> ele_sum(columns, 0), length(columns, 0), seconds(columns, 0), nearest(columns, kNaN);
  std::vector<std::size_t> ele_count(columns, 0);
  profile.lat.assign(columns, kNaN);
  profile.lon.assign(columns, kNaN);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t c = column_of(cumulative[i]);
    if (!std::isnan(p.ele[i])) {
      ele_sum[c] += p.ele[i];
      ++ele_count[c];
    }
    const double off = std::fabs(cumulative[i] - profile.distance[c]);
    // The NaN start makes the first point take the column; on a tie the earlier point stays.
    if (!(off >= nearest[c])) {
      nearest[c] = off;
      profile.lat[c] = p.lat[i];
      profile.lon[c] = p.lon[i];
    }
  }
  for (const auto& segment : steps) {
    for (const Step& step : segment) {
      if (step.gap || step.spike) continue;
      // A step counts wholly for the column of its end point, even when it crosses several
      // columns.
      const std::size_t c = column_of(cumulative[step.end]);
      length[c] += step.length;
      seconds[c] += step.seconds;
    }
  }
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (p.channels[c].empty()) continue;
    std::vector<double> sum(columns, 0);
    std::vector<std::size_t> count(columns, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const float v = p.channels[c][i];
      if (std::isnan(v)) continue;
      sum[column_of(cumulative[i])] += v;
      ++count[column_of(cumulative[i])];
    }
    auto& values = profile.channels[c];
    values.resize(columns);
    for (std::size_t k = 0; k < columns; ++k) values[k] = count[k] ? sum[k] / static_cast<double>(count[k]) : kNaN;
    fill_between(values);
  }
  profile.elevation.resize(columns);
  profile.speed.resize(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    profile.elevation[c] = ele_count[c] ? ele_sum[c] / static_cast<double>(ele_count[c]) : kNaN;
    // Columns without step time get NaN here and are filled between their neighbours below.
    profile.speed[c] = seconds[c] > 0 ? length[c] / seconds[c] : kNaN;
  }
  fill_between(profile.elevation);
  fill_between(profile.speed);
  fill_between(profile.lat);
  fill_between(profile.lon);
  return profile;
}

TrackQuality track_quality(const PointsView& p, const ProfileOptions& options) {
  TrackQuality q;
  q.points = p.lat.size();
  for (std::size_t i = 0; i < q.points; ++i) {
    if (std::isnan(p.time[i])) ++q.untimed_points;
    if (std::isnan(p.ele[i])) ++q.points_without_elevation;
  }
  q.time_fault = time_fault(p, options.time_check);
  std::vector<double> cumulative(q.points, 0);
  for (std::size_t s = 0; s + 1 < p.segment_starts.size(); ++s) {
    // A misplaced point makes both steps that touch it fast: a run of spike steps is one spike.
    bool in_spike = false;
    // A zero start is enough, as only the steps are used; cumulative is scratch.
    for (const Step& step : segment_steps(p, s, 0, cumulative, options, q.time_fault == TimeFault::kNone)) {
      if (step.gap) {
        ++q.time_gaps;
        // Gap steps skip the in_spike update, so spike steps on either side of a gap count as one
        // run.
        q.longest_gap = std::max(q.longest_gap, step.seconds);
        continue;
      }
      if (step.spike && !in_spike) ++q.speed_spikes;
      in_spike = step.spike;
    }
  }
  return q;
}

}  // namespace talvenor::engine
