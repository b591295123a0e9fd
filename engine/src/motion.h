// How a recorded segment was ridden, point by point: the speed at each point and the grade of the
// ground under it, for the maps that colour the ground by speed and by steepness.
//
// Speed. A step joins two consecutive points that both have a time, the later one later in time;
// its speed is its haversine length over its duration. Each step takes the median of the speeds of
// the `speed_window` steps centred on it (fewer at the segment's ends), and a point the mean of the
// medians of the one or two steps that touch it. A single wrong point spoils only the two steps
// touching it, fewer than half of a window of five, so a GPS spike never shows. A point whose speed
// is below `moving_speed` (the measures' threshold) is stopped and gets NaN, like a point without a
// time: standing still, and the jitter of a standing receiver, count for nothing. So does a point
// faster than a bicycle rides (plausibility.h).
//
// Grade. Elevations are smoothed over distance: each point takes the mean of the elevations of the
// points within `grade_window / 2` metres along the segment on either side, or as far as the
// segment reaches on its shorter side near its ends (points without an elevation are passed over). The grade
// at a point is the rise of that smoothed profile between the first and the last point of the same window,
// over the distance between them, as a signed fraction (0.05: 5 % uphill). The window is 100 m: recorded
// elevations wobble by a metre or more from one point to the next, which over the few metres between 1 Hz
// points would read as grades of 20 % and more, while over 100 m a wobble of a metre is 1 % and a real climb
// of a few hundred metres still shows whole. NaN where the window holds no elevation or spans less than
// `min_grade_run` metres (a standing rider).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "measures.h"
#include "result.h"

namespace talvenor::engine {

struct MotionOptions {
  std::size_t speed_window = 5;                         // steps
  double moving_speed = MeasureOptions{}.moving_speed;  // m/s
  double grade_window = 100;                            // m
  double min_grade_run = 10;                            // m
};

// Per point, in the order of the points.
struct MotionSeries {
  std::vector<float> speed;  // m/s; NaN: stopped, or no time
  std::vector<float> grade;  // rise over run; NaN: no elevation near
};

// The series of one segment given as columns `lat`, `lon` (degrees), `ele` (metres, NaN: none) and
// `time` (seconds, NaN: none). Points without a finite position are passed over (their values are
// NaN). Errors (a message): columns of different lengths.
Result<MotionSeries, std::string> motion_series(std::span<const double> lat, std::span<const double> lon,
                                                std::span<const float> ele, std::span<const double> time,
                                                const MotionOptions& options = {});

// The series of the segment's points carried over to a path that holds every point of the
// segment with a finite position, in order and unchanged, with points inserted between them (as
// resample_path makes it): a point of the segment keeps its values, an inserted point takes the
// linear interpolation, by its place among the evenly spaced inserted points, of the values of the
// segment's points around it (NaN when either is NaN).
//
// Errors (a message): columns of different lengths, or a path that does not hold the segment's
// points in order.
Result<MotionSeries, std::string> motion_along_path(const MotionSeries& series, std::span<const double> lat,
                                                    std::span<const double> lon,
                                                    std::span<const double> path_lat,
                                                    std::span<const double> path_lon);

}  // namespace talvenor::engine
