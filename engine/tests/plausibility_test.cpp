/*
 * Tests `time_fault`'s judgement of a track's time column, and that `measure_track` and
 * `track_profile` drop every speed figure when the times are faulted while still reporting
 * distance and start time. A final sweep over every readable GPX fixture checks that the average
 * speed never exceeds the maximum, which in turn never exceeds `kMaxBicycleSpeed`. Every check
 * passes the same fixed `kNow`, so cases set ahead of "now" do not depend on the real clock.
 */
#include "plausibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "gpx_reader.h"
#include "measures.h"
#include "test_fixtures.h"
#include "track_profile.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNow = 1766016000;  // 2025-12-18T00:00:00Z
constexpr double kT0 = 1714557600;   // 2024-05-01T10:00:00Z

// One segment of points 10 m apart along a meridian, with the given times.
TrackPoints ride(const std::vector<double>& times) {
  TrackPoints track;
  for (std::size_t i = 0; i < times.size(); ++i)
    track.push_back(47 + 9e-5 * static_cast<double>(i), 11, NAN, times[i]);
  track.end_segment();
  return track;
}

std::vector<double> seconds_from(double start, int count) {
  std::vector<double> out;
  for (int i = 0; i < count; ++i) out.push_back(start + i);
  return out;
}

std::vector<double> reversed(std::vector<double> times) {
  std::reverse(times.begin(), times.end());
  return times;
}

TEST(Plausibility, ImpossibleTimes) {
  const struct {
    const char* what;
    std::vector<double> times;
    TimeFault fault;
  } cases[] = {
      {"a ride a second a point", seconds_from(kT0, 20), TimeFault::kNone},
      {"no times", std::vector<double>(20, kNaN), TimeFault::kNone},
      {"one timed point", {kT0, kNaN, kNaN}, TimeFault::kNone},
      {"every point at one time", std::vector<double>(20, kT0), TimeFault::kAllEqual},
      // the time another parser's test file stamps on every point
      {"every point at 1901-12-13T20:45:52Z", std::vector<double>(20, -2147483648.0), TimeFault::kBefore1985},
      {"a clock never set (1970)", seconds_from(0, 20), TimeFault::kBefore1985},
      {"the last day of 1984", seconds_from(473385600 - 30, 20), TimeFault::kBefore1985},
      {"from 1985 on", seconds_from(473385600, 20), TimeFault::kNone},
      {"half a day ahead of now", seconds_from(kNow + 43200, 20), TimeFault::kNone},
      {"two days ahead of now", seconds_from(kNow + 2 * 86400, 20), TimeFault::kFuture},
      {"times running backwards", reversed(seconds_from(kT0, 20)), TimeFault::kBackwards},
      {"a clock reset once", {kT0 + 10, kT0 + 11, kT0 + 12, kT0, kT0 + 1, kT0 + 2, kT0 + 3}, TimeFault::kNone},
      {"two points swapped", {kT0, kT0 + 2, kT0 + 1, kT0 + 3, kT0 + 4, kT0 + 5}, TimeFault::kNone},
      {"every other point back in time",
       {kT0, kT0 + 2, kT0 + 1, kT0 + 3, kT0 + 2, kT0 + 4, kT0 + 3, kT0 + 5},
       TimeFault::kBackwards},
  };
  for (const auto& c : cases) {
    const TrackPoints track = ride(c.times);
    EXPECT_EQ(time_fault(track.view(), {.now = kNow}), c.fault) << c.what;
  }
}

// A track whose times cannot be a recording has no speeds and no moving time, says why, and is
// still dated by its times; its chart has no speeds.
TEST(Plausibility, ImplausibleTimesGiveNoSpeeds) {
  // Every time is both equal and before 1985; the expected fault shows that kBefore1985 is the one
  // reported.
  const TrackPoints track = ride(std::vector<double>(20, -2147483648.0));
  const TrackMeasures m = measure_track(track.view(), {.time_check = {.now = kNow}});
  EXPECT_EQ(m.time_fault, TimeFault::kBefore1985);
  EXPECT_TRUE(std::isnan(m.avg_speed));
  EXPECT_TRUE(std::isnan(m.max_speed));
  EXPECT_TRUE(std::isnan(m.moving_time));
  EXPECT_TRUE(std::isnan(m.moving_distance));
  EXPECT_EQ(m.start_time, -2147483648.0);
  // 19 steps of 9e-5° at about 111194.9 m per degree, close to 190 m, to within 1 m.
  EXPECT_NEAR(m.distance, 19 * 9e-5 * 111194.9, 1);

  const ProfileOptions options{.time_check = {.now = kNow}};
  EXPECT_EQ(track_quality(track.view(), options).time_fault, TimeFault::kBefore1985);
  const TrackProfile profile = track_profile(track.view(), 4, options);
  for (double speed : profile.speed) EXPECT_TRUE(std::isnan(speed));

  // No `now` is given here, since whether all the times are equal does not depend on it.
  const TrackPoints equal = ride(std::vector<double>(20, kT0));
  EXPECT_STREQ(time_fault_text(measure_track(equal.view()).time_fault), "all times are equal");
}

// Over every fixture the readers take, the average is never above the maximum and no speed is
// beyond a bicycle's.
TEST(Plausibility, AverageNeverAboveMaximum) {
  int measured = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixture_path(""))) {
    if (entry.path().extension() != ".gpx") continue;
    const std::string name = entry.path().filename().string();
    // `keep_partial` lets files with damaged parts still be measured; files that fail to read at
    // all are skipped.
    const auto read = read_gpx(testing::read_fixture(name), name, ReadOptions{.keep_partial = true});
    if (!read.ok()) continue;
    const TrackMeasures m = measure_track(read.value().track.points.view());
    // Tracks with no average speed (for example no times, or faulted times) have nothing to
    // compare.
    if (std::isnan(m.avg_speed)) continue;
    ++measured;
    EXPECT_LE(m.avg_speed, m.max_speed) << name;
    EXPECT_LE(m.max_speed, kMaxBicycleSpeed) << name;
  }
  // Ensures the loop measured enough fixtures for the checks above to mean something.
  EXPECT_GT(measured, 3);
}

}  // namespace
}  // namespace talvenor::engine
