/*
 * Tests track_profile, which samples a track into a given number of columns of distance,
 * elevation, speed and position. It also tests track_quality, which counts the points and steps
 * that make a track's figures unreliable. Tracks are built from P values along one meridian, so
 * distance along the track is a difference of metres. Columns turns segments of P into the vectors
 * a PointsView refers to. Each table row states the expected columns or counts, and NaN marks a
 * column that has no value.
 */
#include "track_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Metres per degree of latitude on a sphere of kEarthRadiusMetres, used both ways so that an
// offset in metres maps to a latitude and back.
constexpr double kMetresPerDegree = kEarthRadiusMetres * std::numbers::pi / 180;

// A point on the meridian 8° E, `metres` north of 8° N, so that distances are differences.
struct P {
  double metres;
  double seconds = kNaN;  // NaN: no time
  double ele = kNaN;      // NaN: no elevation
};

// Owns the columns of a track made of segments of P.
struct Columns {
  std::vector<double> lat, lon, time;
  std::vector<float> ele;
  // starts opens with 0 and gains each segment's end, so two segments of 2 points give {0, 2, 4}.
  std::vector<std::uint32_t> starts{0};

  // A missing time or elevation stays NaN, because adding to NaN gives NaN and a NaN double cast
  // to float stays NaN.
  explicit Columns(const std::vector<std::vector<P>>& segments) {
    for (const auto& segment : segments) {
      for (const P& p : segment) {
        lat.push_back(8 + p.metres / kMetresPerDegree);
        lon.push_back(8);
        ele.push_back(static_cast<float>(p.ele));
        time.push_back(1714557600 + p.seconds);
      }
      starts.push_back(static_cast<std::uint32_t>(lat.size()));
    }
  }
  // The view refers to these vectors, so a Columns must outlive every use of its view.
  PointsView view() const { return {lat, lon, ele, time, starts}; }
};

// Points `step` metres and one second apart.
std::vector<P> steady(int count, double step, double ele = kNaN) {
  std::vector<P> out;
  for (int i = 0; i < count; ++i)
    out.push_back({.metres = i * step, .seconds = static_cast<double>(i), .ele = ele});
  return out;
}

double metres_of(double lat) {
  return (lat - 8) * kMetresPerDegree;
}

// NaN never equals itself, so an expected NaN is checked with isnan instead of EXPECT_NEAR.
void expect_values(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                   const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << " column " << i << " is " << actual[i];
    } else {
      EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " column " << i;
    }
  }
}

// columns is the count asked of track_profile, and each vector holds one value per column.
struct ProfileCase {
  const char* name;
  std::vector<std::vector<P>> segments;
  std::size_t columns;
  std::vector<double> distance, elevation, speed, position;  // position: metres along the meridian
};

TEST(TrackProfile, ColumnsOfATrack) {
  // Each distance is the middle of an equal share of the length, so 40 m in five columns gives 4,
  // 12, …, 36. With 100 m in four columns, the two middle columns hold no point: elevation and
  // position are interpolated, e.g. 100 + 100/3 ≈ 133.333, and speed stays NaN. Two segments
  // measure 20 m, not 5010 m, so each of the three columns is 6.667 m wide. In the last case, the
  // jump to 130 m and back and the 601 s pause are both left out, leaving 10 m/s.
  const std::vector<ProfileCase> cases = {
      {"steady climb, five columns of 8 m",
       {{{0, 0, 100}, {10, 1, 102}, {20, 2, 104}, {30, 3, 106}, {40, 4, 108}}},
       5,
       {4, 12, 20, 28, 36},
       {100, 102, 104, 106, 108},
       {kNaN, 10, 10, 10, 10},  // the first column holds no step's end
       {0, 10, 20, 30, 40}},
      {"no times, no elevations: distances and positions only",
       {{{0}, {10}, {20}, {30}}},
       3,
       {5, 15, 25},
       {kNaN, kNaN, kNaN},
       {kNaN, kNaN, kNaN},
       {0, 10, 20}},
      {"a long straight between two points: the empty columns between are interpolated",
       {{{0, 0, 100}, {100, 10, 200}}},
       4,
       {12.5, 37.5, 62.5, 87.5},
       {100, 133.333, 166.667, 200},
       {kNaN, kNaN, kNaN, 10},
       {0, 33.333, 66.667, 100}},
      {"the gap between two segments adds no distance",
       {{{0, 0, 10}, {10, 1, 10}}, {{5000, 100, 30}, {5010, 101, 30}}},
       3,
       {3.333, 10, 16.667},
       {10, 20, 30},  // the middle column holds the end of the first segment and the start of the second
       {kNaN, 10, 10},
       {0, 10, 5010}},
      {"a time gap and a spike count for no column's speed",
       {{{0, 0}, {10, 1}, {20, 2}, {30, 3}, {130, 4}, {50, 5}, {60, 6}, {70, 7}, {80, 608}, {90, 609}}},
       1,
       {0},  // not compared (see below)
       {kNaN},
       {10},
       {}},
  };
  for (const ProfileCase& c : cases) {
    const Columns columns(c.segments);
    const TrackProfile profile = track_profile(columns.view(), c.columns);
    // A case without positions checks only elevation and speed, since its distance row is a
    // placeholder.
    if (!c.position.empty()) {
      expect_values(profile.distance, c.distance, 0.01, std::string(c.name) + ": distance");
      std::vector<double> position;
      // Positions come back as latitudes and are turned into metres north of 8° N for comparison.
      for (double lat : profile.lat) position.push_back(metres_of(lat));
      expect_values(position, c.position, 0.01, std::string(c.name) + ": position");
    }
    expect_values(profile.elevation, c.elevation, 0.01, std::string(c.name) + ": elevation");
    expect_values(profile.speed, c.speed, 0.01, std::string(c.name) + ": speed");
  }
}

// A single point has no length and zero columns asks for nothing, so both give empty columns.
TEST(TrackProfile, NoLengthOrNoColumnsGivesNothing) {
  const Columns single({{{0, 0, 100}}});
  EXPECT_TRUE(track_profile(single.view(), 10).distance.empty());
  const Columns ride({steady(10, 5, 100)});
  EXPECT_TRUE(track_profile(ride.view(), 0).distance.empty());
  EXPECT_EQ(track_profile(ride.view(), 3).elevation.size(), 3u);
}

struct QualityCase {
  const char* name;
  std::vector<std::vector<P>> segments;
  std::size_t untimed, without_elevation, gaps, spikes;
  double longest_gap;
};

TEST(TrackQuality, CountsWhatMakesFiguresOdd) {
  std::vector<P> spiky = steady(12, 8, 300);
  // Point 6 moves from 48 m to 108 m, so the steps into and out of it cover 60 m and 52 m in one
  // second each. The case expects them to count as a single spike.
  spiky[6].metres += 60;  // one point thrown 60 m ahead: the steps to and from it look fast
  std::vector<P> sprint = steady(12, 8, 300);
  // After point 5, every step is 12 m instead of 8 m, a lasting change of pace rather than an
  // outlier.
  for (std::size_t i = 6; i < sprint.size(); ++i)
    sprint[i].metres += 4 * static_cast<double>(i - 5);  // 8 to 12 m/s
  std::vector<P> paused = steady(6, 5, 300);
  // Steps 2→3 and 4→5 now take 401 s and 601 s. Both count as gaps, and the longer one sets
  // longest_gap to 601.
  paused[3].seconds += 400;
  paused[4].seconds += 400;
  paused[5].seconds += 1000;  // a second, longer pause
  const std::vector<QualityCase> cases = {
      {"clean ride", {steady(20, 6, 250)}, 0, 0, 0, 0, 0},
      {"no times, no elevations", {{{0}, {10}, {20}}}, 3, 3, 0, 0, 0},
      {"one point without time or elevation", {{{0, 0, 5}, {10}, {20, 2, 5}}}, 1, 1, 0, 0, 0},
      {"a misplaced point", {spiky}, 0, 0, 0, 1, 0},
      {"a steady rise in pace is no spike", {sprint}, 0, 0, 0, 0, 0},
      {"two pauses", {paused}, 0, 0, 2, 0, 601},
      {"the gap between segments is no time gap",
       {steady(5, 5, 1), {{100, 4000, 1}, {105, 4001, 1}}},
       0,
       0,
       0,
       0,
       0},
  };
  for (const QualityCase& c : cases) {
    const Columns columns(c.segments);
    const TrackQuality q = track_quality(columns.view());
    // points counts every point across all segments.
    EXPECT_EQ(q.points, columns.lat.size()) << c.name;
    EXPECT_EQ(q.untimed_points, c.untimed) << c.name;
    EXPECT_EQ(q.points_without_elevation, c.without_elevation) << c.name;
    EXPECT_EQ(q.time_gaps, c.gaps) << c.name;
    EXPECT_EQ(q.speed_spikes, c.spikes) << c.name;
    EXPECT_DOUBLE_EQ(q.longest_gap, c.longest_gap) << c.name;
  }
}

}  // namespace
}  // namespace talvenor::engine
