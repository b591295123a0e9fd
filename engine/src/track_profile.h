// A track's profile for charts and its data-quality counts, from its point columns.
//
// Profile: the track's distance (as measures.h reckons it: along the points of each segment, the
// gap between segments adding nothing) is cut into `columns` equal stretches, and each column
// gets the mean elevation of its points, the speed of the steps that end in it (their length over
// their time), and the position of its point nearest the column's middle. A column that holds no
// point (a long straight between two recorded points) or no value takes the value between its
// neighbours, by linear interpolation; columns before the first or after the last known value stay
// NaN.
//
// Each channel the track recorded gets a column too: the mean of its points' values in the column,
// filled between like the elevation; and over the whole track, the mean and the maximum of its
// values (heart rate, cadence, power, temperature).
//
// Steps follow measures.h: the way between two consecutive timed points of one segment, the later
// one later in time, along all points between them. Steps across a time gap (see below) and
// speed spikes count for no column's speed.
//
// Quality:
// - points without a time, points without an elevation;
// - time gaps: steps that took longer than `gap_seconds` (a pause with the recorder off or a lost
//   signal), and the longest of them;
// - speed spikes: steps much faster than the steps around them, the mark of one misplaced point:
//   faster than `spike_factor` times the median of the `spike_window` steps centred on them and by
//   more than `spike_margin`; a run of such steps (both steps touching a misplaced point) is one
//   spike. The maximum speed of measures.h is immune to them; the count tells the user that they
//   were there. A step faster than a bicycle rides (plausibility.h) is a spike too;
// - the reason the track's times cannot be a recording (plausibility.h), when they cannot: such a
//   track then has no steps, so no speeds, gaps or spikes.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "plausibility.h"
#include "track.h"

namespace talvenor::engine {

struct ProfileOptions {
  double gap_seconds = 300;
  std::size_t spike_window = 5;  // steps
  double spike_factor = 2.0;
  double spike_margin = 5.0;  // m/s
  TimeCheckOptions time_check;
};

struct TrackProfile {
  // One entry per column, or none when the track has no length.
  std::vector<double> distance;   // m, at the column's middle
  std::vector<double> elevation;  // m
  std::vector<double> speed;      // m/s
  std::vector<double> lat;
  std::vector<double> lon;
  // Per channel (Channel order): a value per column, or empty when the track did not record it.
  std::array<std::vector<double>, kChannelCount> channels;
  // Per channel, over all its values (NaN when it has none).
  std::array<double, kChannelCount> channel_mean;
  std::array<double, kChannelCount> channel_max;
};

struct TrackQuality {
  std::size_t points = 0;
  std::size_t untimed_points = 0;
  std::size_t points_without_elevation = 0;
  std::size_t time_gaps = 0;
  double longest_gap = 0;  // s; 0 without a gap
  std::size_t speed_spikes = 0;
  TimeFault time_fault = TimeFault::kNone;
};

// `points` must be well formed (PointsView::well_formed); `columns` of 0 gives an empty profile.
TrackProfile track_profile(const PointsView& points, std::size_t columns, const ProfileOptions& options = {});
TrackQuality track_quality(const PointsView& points, const ProfileOptions& options = {});

}  // namespace talvenor::engine
