#include "measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "geo.h"
#include "gpx_reader.h"
#include "test_fixtures.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kT0 = 1714557600;  // 2024-05-01T10:00:00Z
constexpr double kMetresPerDegree = kEarthRadiusMetres * std::numbers::pi / 180;

// A point on the meridian 8° E, `metres` north of 8° N: the distance between two such points is
// the difference of their metres, so the expected figures can be worked out by hand.
struct P {
  double metres;
  double seconds = kNaN;  // after kT0; NaN: no time
  double ele = kNaN;
};

// Appends the points as a segment.
void add_meridian_segment(TrackPoints& track, const std::vector<P>& points) {
  for (const P& p : points)
    track.push_back(8 + p.metres / kMetresPerDegree, 8, static_cast<float>(p.ele), kT0 + p.seconds);
  track.end_segment();
}

// Points `step` metres apart, one a second from second `from`.
std::vector<P> steady(double from_metres, double step, int count, double from_seconds = 0) {
  std::vector<P> out;
  for (int i = 0; i < count; ++i)
    out.push_back({.metres = from_metres + i * step, .seconds = from_seconds + i});
  return out;
}

std::vector<P> join(std::vector<P> a, const std::vector<P>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<P> profile(const std::vector<double>& elevations) {
  std::vector<P> out;
  for (std::size_t i = 0; i < elevations.size(); ++i) {
    out.push_back(
        {.metres = 10.0 * static_cast<double>(i), .seconds = static_cast<double>(i), .ele = elevations[i]});
  }
  return out;
}

// Expected figures; NaN where the track cannot give the figure. start is seconds after kT0.
struct Figures {
  double start = 0, duration = kNaN, distance = 0, moving_time = kNaN, moving_distance = kNaN,
         avg_speed = kNaN, max_speed = kNaN, gain = kNaN, loss = kNaN, min_ele = kNaN, max_ele = kNaN;
};

struct MeasureCase {
  const char* what;
  std::vector<std::vector<P>> segments;
  Figures expected;
  MeasureOptions options = {};
};

void expect_figure(double got, double expected, const char* figure, const char* what) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << what << ": " << figure << " is " << got << ", expected none";
  } else {
    EXPECT_NEAR(got, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << what << ": " << figure;
  }
}

void expect_figures(const TrackMeasures& m, const Figures& f, const char* what) {
  expect_figure(m.start_time, kT0 + f.start, "start time", what);
  expect_figure(m.duration, f.duration, "duration", what);
  expect_figure(m.distance, f.distance, "distance", what);
  expect_figure(m.moving_time, f.moving_time, "moving time", what);
  expect_figure(m.moving_distance, f.moving_distance, "moving distance", what);
  expect_figure(m.avg_speed, f.avg_speed, "average speed", what);
  expect_figure(m.max_speed, f.max_speed, "maximum speed", what);
  expect_figure(m.elevation_gain, f.gain, "elevation gain", what);
  expect_figure(m.elevation_loss, f.loss, "elevation loss", what);
  expect_figure(m.min_elevation, f.min_ele, "lowest elevation", what);
  expect_figure(m.max_elevation, f.max_ele, "highest elevation", what);
}

TEST(Measures, HandWorkedTracks) {
  const MeasureCase cases[] = {
      {.what = "steady 10 m/s",
       .segments = {steady(0, 10, 6)},
       .expected = {.duration = 5,
                    .distance = 50,
                    .moving_time = 5,
                    .moving_distance = 50,
                    .avg_speed = 10,
                    .max_speed = 10}},
      // 5 s riding, 10 s standing, 5 s riding: the stop lowers neither average nor maximum
      {.what = "a stop",
       .segments = {join(join(steady(0, 10, 6), steady(50, 0, 10, 6)), steady(60, 10, 5, 16))},
       .expected = {.duration = 20,
                    .distance = 100,
                    .moving_time = 10,
                    .moving_distance = 100,
                    .avg_speed = 10,
                    .max_speed = 10}},
      // 0.5 m each second back and forth: below the moving speed
      {.what = "GPS jitter while standing",
       .segments = {{{0, 0},
                     {0.5, 1},
                     {0, 2},
                     {0.5, 3},
                     {0, 4},
                     {0.5, 5},
                     {0, 6},
                     {0.5, 7},
                     {0, 8},
                     {0.5, 9},
                     {0, 10}}},
       .expected = {.duration = 10, .distance = 5, .moving_time = 0, .moving_distance = 0, .max_speed = 0.5}},
      // point 5 jumps 400 m ahead and back: steps of 410 and 390 m/s, faster than any bicycle
      {.what = "a single-point spike",
       .segments = {{{0, 0},
                     {10, 1},
                     {20, 2},
                     {30, 3},
                     {40, 4},
                     {450, 5},
                     {60, 6},
                     {70, 7},
                     {80, 8},
                     {90, 9},
                     {100, 10}}},
       .expected = {.duration = 10,
                    .distance = 880,
                    .moving_time = 8,
                    .moving_distance = 80,
                    .avg_speed = 10,
                    .max_speed = 10}},
      // point 5 is 8 m ahead: steps of 18 and 2 m/s, a bicycle's speeds, outvoted in every window
      {.what = "a spike a bicycle could ride",
       .segments = {{{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}, {58, 5}, {60, 6}, {70, 7}, {80, 8}}},
       .expected = {.duration = 8,
                    .distance = 80,
                    .moving_time = 8,
                    .moving_distance = 80,
                    .avg_speed = 10,
                    .max_speed = 10}},
      // 50 m/s for 5 s: a train, not a ride; nothing of it is moving or fast
      {.what = "faster than a bicycle",
       .segments = {steady(0, 50, 6)},
       .expected = {.duration = 5, .distance = 250, .moving_time = 0, .moving_distance = 0}},
      // steps of 20 m/s for 10 s and 1 m/s for 1 s: their median (10.5) is below the average
      // (201 m in 11 s); the maximum is never below the average
      {.what = "few steps of unequal durations",
       .segments = {{}, {{0, 0}, {200, 10}, {201, 11}}},
       .expected = {.duration = 11,
                    .distance = 201,
                    .moving_time = 11,
                    .moving_distance = 201,
                    .avg_speed = 201.0 / 11,
                    .max_speed = 201.0 / 11}},
      // the way through untimed points belongs to the step around them; before the first time, to none
      {.what = "untimed points",
       .segments = {{{0}, {10, 0}, {20}, {30}, {40, 3}, {70, 6}}},
       .expected = {.duration = 6,
                    .distance = 70,
                    .moving_time = 6,
                    .moving_distance = 60,
                    .avg_speed = 10,
                    .max_speed = 10}},
      // the second point at second 1 extends the step to second 2: steps of 5 and 15 m/s
      {.what = "a repeated time",
       .segments = {{{0, 0}, {5, 1}, {10, 1}, {20, 2}}},
       .expected = {.duration = 2,
                    .distance = 20,
                    .moving_time = 2,
                    .moving_distance = 20,
                    .avg_speed = 10,
                    .max_speed = 10}},
      // the clock jumps back 6 s: the way to that point counts for no step; duration never negative
      {.what = "time going backwards",
       .segments = {{{0, 10}, {10, 11}, {20, 5}, {30, 6}, {40, 7}}},
       .expected = {.start = 10,
                    .duration = 0,
                    .distance = 40,
                    .moving_time = 3,
                    .moving_distance = 30,
                    .avg_speed = 10,
                    .max_speed = 10}},
      // 1 km and 90 s between the segments count for nothing but the duration
      {.what = "two segments",
       .segments = {{{0, 0}, {100, 10}}, {{1100, 100}, {1200, 110}}},
       .expected = {.duration = 110,
                    .distance = 200,
                    .moving_time = 20,
                    .moving_distance = 200,
                    .avg_speed = 10,
                    .max_speed = 10}},
      {.what = "no times", .segments = {{{0}, {10}, {30}}}, .expected = {.start = kNaN, .distance = 30}},
      {.what = "one timed point", .segments = {{{0, 0}, {10}}}, .expected = {.duration = 0, .distance = 10}},
      // swings of 10 m count; the wobbles of 1-3 m inside them do not (every rise summed: 15 m)
      {.what = "elevation hysteresis",
       .segments = {profile({100, 102, 101, 103, 110, 108, 109, 104, 100, 103})},
       .expected = {.duration = 9,
                    .distance = 90,
                    .moving_time = 9,
                    .moving_distance = 90,
                    .avg_speed = 10,
                    .max_speed = 10,
                    .gain = 10,
                    .loss = 10,
                    .min_ele = 100,
                    .max_ele = 110}},
      {.what = "noise below the threshold",
       .segments = {profile({100, 103, 100, 103, 100, 103})},
       .expected = {.duration = 5,
                    .distance = 50,
                    .moving_time = 5,
                    .moving_distance = 50,
                    .avg_speed = 10,
                    .max_speed = 10,
                    .gain = 0,
                    .loss = 0,
                    .min_ele = 100,
                    .max_ele = 103}},
      {.what = "a climb at the end counts in full",
       .segments = {profile({100, 101, 104, 106, 108})},
       .expected = {.duration = 4,
                    .distance = 40,
                    .moving_time = 4,
                    .moving_distance = 40,
                    .avg_speed = 10,
                    .max_speed = 10,
                    .gain = 8,
                    .loss = 0,
                    .min_ele = 100,
                    .max_ele = 108}},
      // 3 m in each segment; joined they would make 7 m
      {.what = "elevation is not joined across segments",
       .segments = {{{0, 0, 100}, {10, 1, 103}}, {{20, 2, 104}, {30, 3, 107}}},
       .expected = {.duration = 3,
                    .distance = 20,
                    .moving_time = 2,
                    .moving_distance = 20,
                    .avg_speed = 10,
                    .max_speed = 10,
                    .gain = 0,
                    .loss = 0,
                    .min_ele = 100,
                    .max_ele = 107}},
      {.what = "missing elevations are passed over",
       .segments = {{{0, 0, 100}, {10, 1}, {20, 2, 110}, {30, 3}, {40, 4, 100}}},
       .expected = {.duration = 4,
                    .distance = 40,
                    .moving_time = 4,
                    .moving_distance = 40,
                    .avg_speed = 10,
                    .max_speed = 10,
                    .gain = 10,
                    .loss = 10,
                    .min_ele = 100,
                    .max_ele = 110}},
      // the same jitter with a lower moving speed, and a lower elevation threshold
      {.what = "options",
       .segments = {{{0, 0, 100}, {0.5, 1, 103}, {0, 2, 100}, {0.5, 3, 103}}},
       .expected = {.duration = 3,
                    .distance = 1.5,
                    .moving_time = 3,
                    .moving_distance = 1.5,
                    .avg_speed = 0.5,
                    .max_speed = 0.5,
                    .gain = 6,
                    .loss = 3,
                    .min_ele = 100,
                    .max_ele = 103},
       .options = {.moving_speed = 0.4, .elevation_threshold = 2}},
  };
  for (const MeasureCase& c : cases) {
    TrackPoints track;
    for (const std::vector<P>& points : c.segments) add_meridian_segment(track, points);
    expect_figures(measure_track(track.view(), c.options), c.expected, c.what);
  }
}

// The shared fixture, also measured by the page's tests of the WebAssembly build: seven points
// 0.0001° of latitude apart (11.1195 m) a second apart, with a 10 s stop after the third step and
// an elevation swing of 6 m up and down.
TEST(Measures, SharedFixture) {
  const auto document = read_gpx(testing::read_fixture("measured-ride.gpx"), "measured-ride.gpx");
  ASSERT_TRUE(document.ok());
  const double step = 1e-4 * kMetresPerDegree;
  expect_figures(measure_track(document.value().track.points.view()),
                 {.duration = 15,
                  .distance = 5 * step,
                  .moving_time = 5,
                  .moving_distance = 5 * step,
                  .avg_speed = step,
                  .max_speed = step,
                  .gain = 6,
                  .loss = 6,
                  .min_ele = 100,
                  .max_ele = 106},
                 "measured-ride.gpx");
}

// Heart rate and power where recorded: means and maximum over the values, work over the time to
// each value from the timed point before it, a pause longer than the gap adding nothing.
TEST(Measures, SensorFigures) {
  TrackPoints track;
  const double seconds[] = {0, 1, 2, 3, 400, 401};
  const float power[] = {500, 100, kNaN, 300, 900, 200};
  for (int i = 0; i < 6; ++i) {
    track.push_back(47 + i * 1e-4, 11, kNaN, kT0 + seconds[i]);
    if (!std::isnan(power[i])) track.set_last(Channel::kPower, power[i]);
    if (i < 2) track.set_last(Channel::kHeartRate, 120.0f + static_cast<float>(i));
  }
  track.end_segment();
  const TrackMeasures m = measure_track(track.view());
  EXPECT_DOUBLE_EQ(m.heart_rate_mean, 120.5);
  EXPECT_DOUBLE_EQ(m.power_mean, 400);
  EXPECT_DOUBLE_EQ(m.power_max, 900);
  EXPECT_DOUBLE_EQ(m.work, 100 + 300 + 200) << "the first point and the one after the pause count nothing";

  TrackPoints plain;
  plain.push_back(47, 11, kNaN, kT0);
  plain.push_back(47.001, 11, kNaN, kT0 + 10);
  plain.end_segment();
  const TrackMeasures none = measure_track(plain.view());
  EXPECT_TRUE(std::isnan(none.heart_rate_mean) && std::isnan(none.power_mean) && std::isnan(none.power_max) &&
              std::isnan(none.work));
}

// A wandering, climbing track: reversing it keeps its distance and swaps gain and loss; cutting a
// segment in two at a point keeps the distance.
TEST(Measures, Invariants) {
  TrackPoints s;
  for (int i = 0; i < 500; ++i) {
    s.push_back(45 + 0.0001 * i + 0.00003 * std::sin(i * 0.3), 7 + 0.00005 * std::cos(i * 0.1),
                static_cast<float>(300 + 40 * std::sin(i * 0.05) + 3 * std::sin(i * 1.7)), kT0 + i);
  }
  s.end_segment();
  TrackPoints reversed;
  for (std::size_t i = s.size(); i-- > 0;)
    reversed.push_back(s.lat[i], s.lon[i], s.ele[i], kT0 + static_cast<double>(s.size() - i));
  reversed.end_segment();
  TrackPoints split;
  for (std::size_t i = 0; i < s.size(); ++i) {
    split.push_back(s.lat[i], s.lon[i], s.ele[i], s.time[i]);
    if (i == 200) {
      split.end_segment();
      split.push_back(s.lat[i], s.lon[i], s.ele[i], s.time[i]);
    }
  }
  split.end_segment();

  const TrackMeasures f = measure_track(s.view()), b = measure_track(reversed.view()),
                      c = measure_track(split.view());
  EXPECT_NEAR(b.distance, f.distance, 1e-6);
  EXPECT_NEAR(c.distance, f.distance, 1e-6);
  EXPECT_NEAR(b.elevation_gain, f.elevation_loss, 1e-3);
  EXPECT_NEAR(b.elevation_loss, f.elevation_gain, 1e-3);
  EXPECT_GT(f.elevation_gain, 100);
  EXPECT_EQ(b.max_elevation, f.max_elevation);
  EXPECT_NEAR(f.distance, f.moving_distance, 1e-6) << "always above the moving speed";
  EXPECT_EQ(f.point_count, 500u);
}

}  // namespace
}  // namespace talvenor::engine
