/*
 * Checks resample_path, which adds points so that no step within a run is longer than a set
 * spacing and starts a new run at gaps, segment ends and points without a position. Each test
 * builds a small track, mostly from metre offsets along one meridian through meridian(), and wraps
 * it in a one-segment track through resample(). The tests then check point counts, run starts,
 * step lengths, the kept length, the kept input points, interpolated times, antimeridian crossings
 * and refused arguments. length_of_runs() measures the output the same way the input's joined
 * length is measured, so the two can be compared.
 */
#include "resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The arc length of one degree on a sphere of kEarthRadiusMetres, so a number of metres divided by
// it gives the degrees of latitude that span that distance.
constexpr double kMetresPerDegree = kEarthRadiusMetres * std::numbers::pi / 180;

struct Path {
  std::vector<double> lat, lon, time;
};

// Points on the meridian 10° E, `metres` north of 45° N, each with its time (NaN: none).
Path meridian(const std::vector<std::pair<double, double>>& metres_and_seconds) {
  Path p;
  for (auto [m, s] : metres_and_seconds) {
    // Along a meridian the haversine distance between two points is their latitude difference
    // times kMetresPerDegree, so the metre offsets given here come back as step lengths.
    p.lat.push_back(45 + m / kMetresPerDegree);
    p.lon.push_back(10);
    p.time.push_back(s);
  }
  return p;
}

// Resamples the columns as a track of one segment (no time column: every time NaN).
Result<ResampledPath, std::string> resample(std::span<const double> lat, std::span<const double> lon,
                                            std::span<const double> time, const ResampleOptions& options) {
  TrackPoints track;
  // lon must be as long as lat, and time must be either empty or as long as lat; every elevation
  // is NaN.
  for (std::size_t i = 0; i < lat.size(); ++i)
    track.push_back(lat[i], lon[i], kNaN, time.empty() ? kNaN : time[i]);
  // Closing the segment gives the view one segment that covers all the points, so runs start only
  // at gaps and at points without a position.
  track.end_segment();
  return resample_path(track.view(), options);
}

double length_of_runs(const ResampledPath& r) {
  double total = 0;
  for (std::size_t run = 0; run < r.run_starts.size(); ++run) {
    // A run ends where the next one starts, and the last run ends at the end of the output. The
    // step from one run into the next is never summed, so a gap that was not joined adds no
    // length.
    const std::size_t end = run + 1 < r.run_starts.size() ? r.run_starts[run + 1] : r.lat.size();
    for (std::size_t i = r.run_starts[run] + 1; i < end; ++i)
      total += haversine_metres(r.lat[i - 1], r.lon[i - 1], r.lat[i], r.lon[i]);
  }
  return total;
}

struct SpacingCase {
  const char* what;
  std::vector<std::pair<double, double>> points;  // metres north, seconds
  double spacing;
  std::size_t points_out;
  std::vector<std::uint32_t> run_starts;
};

TEST(ResamplePath, SpacingGapsAndRuns) {
  // Worked counts: 100 m at a spacing of 30 m needs ceil(100/30) = 4 pieces of 25 m, which gives 5
  // points. 999.9 m at 250 m gives 4 pieces, so 5 points. 1000.5 m is over max_gap, so a new run
  // starts at index 1, and the following 9.5 m step adds nothing. Back and forth gives 1 + 3 + 3 =
  // 7 points. Repeated positions stay as zero-length steps.
  const SpacingCase cases[] = {
      {"empty", {}, 10, 0, {}},
      {"one point", {{0, 0}}, 10, 1, {0}},
      {"step within the spacing", {{0, 0}, {8, 1}}, 10, 2, {0}},
      {"step just within the spacing", {{0, 0}, {9.999, 1}}, 10, 2, {0}},
      {"100 m in pieces of at most 30 m", {{0, 0}, {100, 10}}, 30, 5, {0}},
      {"repeated position", {{0, 0}, {0, 1}, {0, 2}}, 5, 3, {0}},
      {"gap just under 1 km is joined", {{0, 0}, {999.9, 100}}, 250, 5, {0}},
      {"gap over 1 km is not", {{0, 0}, {1000.5, 100}, {1010, 101}}, 250, 3, {0, 1}},
      {"back and forth", {{0, 0}, {50, 5}, {0, 10}}, 20, 7, {0}},
  };
  for (const auto& c : cases) {
    const Path p = meridian(c.points);
    // max_gap is in metres: a step longer than it is not filled with points and starts a new run
    // instead.
    const auto r = resample(p.lat, p.lon, p.time, {.max_spacing = c.spacing, .max_gap = 1000});
    ASSERT_TRUE(r.ok()) << c.what;
    const ResampledPath& out = r.value();
    EXPECT_EQ(out.lat.size(), c.points_out) << c.what;
    EXPECT_EQ(out.lon.size(), out.lat.size()) << c.what;
    EXPECT_EQ(out.time.size(), out.lat.size()) << c.what;
    EXPECT_EQ(out.run_starts, c.run_starts) << c.what;
    // Within a run no step is longer than the spacing, and resampling keeps the length.
    for (std::size_t run = 0; run < out.run_starts.size(); ++run) {
      const std::size_t end = run + 1 < out.run_starts.size() ? out.run_starts[run + 1] : out.lat.size();
      for (std::size_t i = out.run_starts[run] + 1; i < end; ++i)
        EXPECT_LE(haversine_metres(out.lat[i - 1], out.lon[i - 1], out.lat[i], out.lon[i]), c.spacing + 1e-6)
            << c.what;
    }
    // The expected length counts only input steps of at most 1000 m, matching the gap rule, so the
    // comparison holds for the case with a broken gap too.
    double joined = 0;
    for (std::size_t i = 1; i < p.lat.size(); ++i) {
      const double d = haversine_metres(p.lat[i - 1], p.lon[i - 1], p.lat[i], p.lon[i]);
      if (d <= 1000) joined += d;
    }
    EXPECT_NEAR(length_of_runs(out), joined, 1e-6) << c.what;
  }
}

// The output is scanned in order, and each input point must turn up with its exact latitude and
// time. This shows that inserted points go only between the originals and that the originals are
// neither moved nor reordered.
TEST(ResamplePath, KeepsEveryPointInOrder) {
  const Path p = meridian({{0, 0}, {37, 4}, {40, 5}, {140, 15}, {3000, 300}, {3001, 301}});
  const auto r = resample(p.lat, p.lon, p.time, {.max_spacing = 7});
  ASSERT_TRUE(r.ok());
  std::size_t found = 0;
  for (std::size_t i = 0; i < r.value().lat.size() && found < p.lat.size(); ++i) {
    if (r.value().lat[i] == p.lat[found] && r.value().time[i] == p.time[found]) ++found;
  }
  EXPECT_EQ(found, p.lat.size());
}

TEST(ResamplePath, InterpolatesTimesWhereBothEndsHaveOne) {
  struct Case {
    const char* what;
    double t0, t1;
    double middle;  // time of the point inserted halfway
  };
  // A 20 m step at a spacing of 10 m inserts one point halfway. Its time is the mean of the end
  // times only when both ends have a time, and a clock that runs backwards still gives the mean.
  const Case cases[] = {
      {"both timed", 100, 110, 105},
      {"start untimed", kNaN, 110, kNaN},
      {"end untimed", 100, kNaN, kNaN},
      {"clock went back", 110, 100, 105},
  };
  for (const auto& c : cases) {
    const Path p = meridian({{0, c.t0}, {20, c.t1}});
    const auto r = resample(p.lat, p.lon, p.time, {.max_spacing = 10});
    ASSERT_TRUE(r.ok()) << c.what;
    ASSERT_EQ(r.value().time.size(), 3u) << c.what;
    if (std::isnan(c.middle)) {
      EXPECT_TRUE(std::isnan(r.value().time[1])) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(r.value().time[1], c.middle) << c.what;
    }
    EXPECT_NEAR(r.value().lat[1], 45 + 10 / kMetresPerDegree, 1e-12) << c.what;
  }
  // No time column at all: every time is NaN.
  const Path p = meridian({{0, 0}, {20, 0}});
  const auto r = resample(p.lat, p.lon, {}, {.max_spacing = 10});
  ASSERT_TRUE(r.ok());
  for (double t : r.value().time) EXPECT_TRUE(std::isnan(t));
}

// The points are 0.001° of longitude apart on the equator, about 111 m going the short way.
// Longitudes must stay within ±180 and every step at most 20 m, which fails if the interpolation
// runs the long way round through 0°.
TEST(ResamplePath, CrossesTheAntimeridianTheShortWay) {
  const std::vector<double> lat = {0, 0}, lon = {179.9995, -179.9995}, time = {0, 10};
  const auto r = resample(lat, lon, time, {.max_spacing = 20});
  ASSERT_TRUE(r.ok());
  const auto& out = r.value();
  ASSERT_EQ(out.lat.size(), 7u);  // about 111 m in six pieces
  for (std::size_t i = 1; i < out.lat.size(); ++i) {
    EXPECT_LE(std::abs(out.lon[i]), 180.0);
    EXPECT_LE(haversine_metres(out.lat[i - 1], out.lon[i - 1], out.lat[i], out.lon[i]), 20.0);
  }
}

TEST(ResamplePath, PointsWithoutPositionEndTheRun) {
  const std::vector<double> lat = {45, kNaN, 45.0001, 45.0002}, lon = {10, 10, 10, 10};
  const auto r = resample(lat, lon, {}, {.max_spacing = 50});
  ASSERT_TRUE(r.ok());
  // The NaN latitude at index 1 is dropped, so 3 of the 4 points remain. A new run starts at
  // output index 1, and the 11 m step that follows fits within 50 m, so nothing is inserted.
  EXPECT_EQ(r.value().lat.size(), 3u);
  EXPECT_EQ(r.value().run_starts, (std::vector<std::uint32_t>{0, 1}));
}

TEST(ResamplePath, EachSegmentStartsARun) {
  TrackPoints track;
  for (double lat : {45.0, 45.0001}) track.push_back(lat, 10, kNaN, kNaN);
  track.end_segment();
  for (double lat : {45.0002, 45.0003}) track.push_back(lat, 10, kNaN, kNaN);
  track.end_segment();
  const auto r = resample_path(track.view(), {.max_spacing = 50});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().lat.size(), 4u);
  // The steps are about 11 m, well under the spacing, so the second run comes only from the
  // segment boundary, at output index 2.
  EXPECT_EQ(r.value().run_starts, (std::vector<std::uint32_t>{0, 2}));
}

TEST(ResamplePath, RefusesBadArguments) {
  const std::vector<double> two = {1, 2}, three = {1, 2, 3};
  const std::vector<float> ele = {kNaN, kNaN};
  const std::vector<std::uint32_t> whole = {0, 2}, short_of_the_end = {0, 1}, empty_segment = {0, 0, 2};
  // The view's fields are lat, lon, ele, time and segment starts. The segment starts end with the
  // point count, so {0, 2} is one segment holding both points.
  const PointsView good{two, two, ele, two, whole};
  struct Case {
    const char* what;
    PointsView points;
    ResampleOptions options;
  };
  // The last case asks for 1000 / 1e-4 = 1e7 pieces in a single step that is still within the gap,
  // and resample_path refuses it.
  const Case cases[] = {
      {"lengths differ", {two, three, ele, two, whole}, {.max_spacing = 10}},
      {"time length differs", {two, two, ele, three, whole}, {.max_spacing = 10}},
      {"segment starts short of the end", {two, two, ele, two, short_of_the_end}, {.max_spacing = 10}},
      {"an empty segment", {two, two, ele, two, empty_segment}, {.max_spacing = 10}},
      {"zero spacing", good, {.max_spacing = 0}},
      {"negative spacing", good, {.max_spacing = -1}},
      {"NaN spacing", good, {.max_spacing = kNaN}},
      {"infinite spacing", good, {.max_spacing = std::numeric_limits<double>::infinity()}},
      {"negative gap", good, {.max_spacing = 10, .max_gap = -1}},
      {"NaN gap", good, {.max_spacing = 10, .max_gap = kNaN}},
      {"spacing too fine for the gap", good, {.max_spacing = 1e-4, .max_gap = 1000}},
  };
  for (const auto& c : cases) {
    const auto r = resample_path(c.points, c.options);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_FALSE(r.error().empty()) << c.what;
  }
  EXPECT_TRUE(resample_path(good, {.max_spacing = 10}).ok());
}

}  // namespace
}  // namespace talvenor::engine
