#include "motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNoEle = std::numeric_limits<float>::quiet_NaN();
constexpr double kMetresPerDegree = kEarthRadiusMetres * std::numbers::pi / 180;

struct Segment {
  std::vector<double> lat, lon, time;
  std::vector<float> ele;
};

struct Sample {
  double metres;   // north of 45° N on the meridian 10° E
  double seconds;  // NaN: no time
  float ele;       // NaN: none
};

Segment meridian(const std::vector<Sample>& samples) {
  Segment s;
  for (const Sample& p : samples) {
    s.lat.push_back(45 + p.metres / kMetresPerDegree);
    s.lon.push_back(10);
    s.time.push_back(p.seconds);
    s.ele.push_back(p.ele);
  }
  return s;
}

// `count` points every `step` metres and `seconds` apart, rising `rise` metres per point.
Segment ride(std::size_t count, double step, double seconds, float rise) {
  std::vector<Sample> samples;
  for (std::size_t i = 0; i < count; ++i)
    samples.push_back({static_cast<double>(i) * step, seconds * static_cast<double>(i),
                       100 + rise * static_cast<float>(i)});
  return meridian(samples);
}

MotionSeries series_of(const Segment& s) {
  auto r = motion_series(s.lat, s.lon, s.ele, s.time);
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : MotionSeries{};
}

TEST(MotionSeries, SpeedIsTheMovingSpeedWithSpikesAndStopsLeftOut) {
  // 5 m/s at 1 Hz.
  Segment steady = ride(40, 5, 1, 0);
  for (float v : series_of(steady).speed) EXPECT_NEAR(v, 5, 1e-3);

  // One point thrown 200 m off: the median of five steps does not see it.
  Segment spiked = steady;
  spiked.lon[20] += 200 / (kMetresPerDegree * std::cos(45 * std::numbers::pi / 180));
  const MotionSeries spike = series_of(spiked);
  for (std::size_t i = 0; i < spike.speed.size(); ++i) EXPECT_NEAR(spike.speed[i], 5, 0.5) << "point " << i;

  // A stop of 30 s on the spot between two rides: the standing points are left out.
  std::vector<Sample> samples;
  for (int i = 0; i < 20; ++i) samples.push_back({i * 5.0, i * 1.0, kNoEle});
  for (int i = 1; i <= 30; ++i) samples.push_back({95, 19.0 + i, kNoEle});
  for (int i = 1; i < 20; ++i) samples.push_back({95 + i * 5.0, 49.0 + i, kNoEle});
  const MotionSeries stop = series_of(meridian(samples));
  EXPECT_NEAR(stop.speed[5], 5, 1e-3);
  EXPECT_TRUE(std::isnan(stop.speed[35])) << "standing";
  EXPECT_NEAR(stop.speed[60], 5, 1e-3);
}

TEST(MotionSeries, NothingIsMadeUpWithoutTimesOrElevations) {
  Segment s = ride(30, 5, 1, 1);
  for (double& t : s.time) t = kNaN;
  for (float& e : s.ele) e = kNoEle;
  const MotionSeries m = series_of(s);
  for (std::size_t i = 0; i < s.lat.size(); ++i) {
    EXPECT_TRUE(std::isnan(m.speed[i]));
    EXPECT_TRUE(std::isnan(m.grade[i]));
  }
}

TEST(MotionSeries, GradeIsTheRiseOfTheProfileSmoothedOverDistance) {
  struct Case {
    const char* what;
    Segment segment;
    double grade;
    double tolerance;
  };
  Segment noisy = ride(200, 5, 1, 0);
  for (std::size_t i = 0; i < noisy.ele.size(); ++i) noisy.ele[i] += i % 2 == 0 ? 1.5f : -1.5f;
  Segment gaps = ride(200, 5, 1, 0.25f);
  for (std::size_t i = 0; i < gaps.ele.size(); i += 3) gaps.ele[i] = kNoEle;
  Segment down = ride(200, 5, 1, -0.5f);
  const Case cases[] = {
      {"5 % climb", ride(200, 5, 1, 0.25f), 0.05, 1e-4},
      {"10 % descent is negative", down, -0.10, 1e-4},
      {"flat with 3 m of noise between points", noisy, 0, 0.01},
      {"some points without elevation", gaps, 0.05, 0.005},
  };
  for (const Case& c : cases) {
    const MotionSeries m = series_of(c.segment);
    // Inside the segment, where the window is whole.
    for (std::size_t i = 20; i + 20 < m.grade.size(); ++i)
      EXPECT_NEAR(m.grade[i], c.grade, c.tolerance) << c.what << " at " << i;
  }

  // A rider standing on the spot: no run to measure a grade over.
  std::vector<Sample> standing;
  for (int i = 0; i < 10; ++i) standing.push_back({0, i * 1.0, 100.0f + static_cast<float>(i)});
  for (float g : series_of(meridian(standing)).grade) EXPECT_TRUE(std::isnan(g));
}

TEST(MotionSeries, RefusesColumnsOfDifferentLengths) {
  Segment s = ride(5, 5, 1, 0);
  s.ele.pop_back();
  EXPECT_FALSE(motion_series(s.lat, s.lon, s.ele, s.time).ok());
}

TEST(MotionAlongPath, KeptPointsKeepTheirValuesAndInsertedOnesAreInterpolated) {
  const std::vector<double> lat = {45.0, kNaN, 45.001, 45.002};
  const std::vector<double> lon = {10.0, kNaN, 10.0, 10.0};
  const MotionSeries series{{2, kNoEle, 6, kNoEle}, {0.01f, kNoEle, 0.05f, 0.05f}};
  // Three points inserted between the first and the second kept point, none before the last.
  const std::vector<double> path_lat = {45.0, 45.00025, 45.0005, 45.00075, 45.001, 45.002};
  const std::vector<double> path_lon(path_lat.size(), 10.0);
  auto r = motion_along_path(series, lat, lon, path_lat, path_lon);
  ASSERT_TRUE(r.ok()) << r.error();
  const std::vector<float> speed = {2, 3, 4, 5, 6, kNoEle};
  const std::vector<float> grade = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.05f};
  for (std::size_t i = 0; i < path_lat.size(); ++i) {
    if (std::isnan(speed[i]))
      EXPECT_TRUE(std::isnan(r.value().speed[i])) << i;
    else
      EXPECT_NEAR(r.value().speed[i], speed[i], 1e-6) << i;
    EXPECT_NEAR(r.value().grade[i], grade[i], 1e-6) << i;
  }

  // A path that leaves out one of the points is refused.
  const std::vector<double> short_lat = {45.0, 45.001};
  const std::vector<double> short_lon = {10.0, 10.0};
  EXPECT_FALSE(motion_along_path(series, lat, lon, short_lat, short_lon).ok());
}

}  // namespace
}  // namespace talvenor::engine
