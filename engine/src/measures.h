// The figures of a whole track: start, duration, distance, moving time, speeds and elevation.
//
// Units are metres, seconds (since the Unix epoch for instants) and metres per second. A figure
// the track cannot give (no times, no elevations) is NaN.
//
// Rules:
// - Distance is the haversine length along the points of each segment; the gap between two
//   segments adds nothing.
// - A step is the way between two consecutive timed points of one segment, the later one later
//   in time; its length runs along all points between them (untimed ones included). Points with
//   the same time as the step's start extend the step; a point earlier than the step's start
//   (the clock went back) starts a new step and the way to it counts for no step.
// - A step is moving when its speed (length / time) is at least `moving_speed`: about the slowest
//   a rider pushes a bicycle up a steep slope, and above the jitter of a standing GPS at 1 Hz.
//   Moving time and moving distance sum the moving steps; the average speed is moving distance
//   over moving time, so that stops neither lower it nor add their jitter to it.
// - Only figures a recording can hold count (plausibility.h): a track whose times cannot be a
//   recording has no steps (no speeds, no moving time: `time_fault` says why), and a step faster
//   than a bicycle rides is neither moving nor part of the maximum.
// - The maximum speed is the largest running median of the speeds of `max_speed_window`
//   consecutive steps of one segment (the whole segment when it has fewer steps). A single wrong
//   point spoils at most the two steps that touch it, fewer than half of a window of five, so it
//   never makes the maximum. The maximum is never below the average: a segment of a few steps of
//   unequal durations can have a median below their mean, yet the rider went at least that fast.
// - Elevation gain and loss count the swings of the elevation profile of each segment that are at
//   least `elevation_threshold` (hysteresis): a climb is only counted once the profile has risen
//   that much above the lowest point since the last counted descent, and then counts in full from
//   that lowest point to the highest before the next counted descent. Smaller wobbles (GPS or
//   barometric noise) count nothing. Points without elevation are passed over.
// - Sensor figures, where the track recorded the channel: the mean heart rate and power of the
//   points that have a value, the largest power, and the work: each power value times the time
//   since the previous timed point of its segment, where that is at most `work_gap` (a recorder
//   paused longer says nothing of the power in between) and the times can be a recording.
#pragma once

#include <cstddef>

#include "plausibility.h"
#include "track.h"

namespace talvenor::engine {

struct MeasureOptions {
  double moving_speed = 1.0;         // m/s (3.6 km/h)
  std::size_t max_speed_window = 5;  // steps, at most 64
  double elevation_threshold = 5.0;  // m
  double work_gap = 300;             // s
  TimeCheckOptions time_check;
};

struct TrackMeasures {
  std::size_t point_count = 0;
  double start_time;       // time of the first timed point (document order)
  double duration;         // from the first to the last timed point; never negative
  double distance = 0;     // m
  double moving_time;      // s; NaN without any step
  double moving_distance;  // m; NaN without any step
  double avg_speed;        // moving_distance / moving_time; NaN when moving time is 0 or NaN
  double max_speed;        // m/s; NaN without any step
  double elevation_gain;   // m; NaN when no point has an elevation
  double elevation_loss;   // m; NaN when no point has an elevation
  double min_elevation;    // m; NaN when no point has an elevation
  double max_elevation;    // m; NaN when no point has an elevation
  double heart_rate_mean;  // beats a minute; NaN without heart rate
  double power_mean;       // W; NaN without power
  double power_max;        // W; NaN without power
  double work;             // J; NaN without power or without times a recording can have
  TimeFault time_fault = TimeFault::kNone;
};

TrackMeasures measure_track(const PointsView& points, const MeasureOptions& options = {});

}  // namespace talvenor::engine
