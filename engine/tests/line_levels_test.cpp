/*
 * Tests `line_levels`, which gives each track point the lowest zoom at which it is drawn (or
 * `kLevelNever`), along with the track's bounds and its run boxes. The helpers build tracks either
 * from literal positions or as a long synthetic wiggle. `drawn_at` turns the levels back into the
 * point set for one zoom, and `metres_at` turns a pixel tolerance into metres. The central check
 * is that every zoom's point set equals `simplify_indices` run at that zoom's tolerance, and that
 * each dropped point lies within that tolerance of its kept neighbours.
 */
#include "line_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "geo.h"
#include "simplify.h"

namespace talvenor::engine {
namespace {

// A float NaN widened to double, so it stays NaN when `push_back` narrows it back to a float
// elevation.
constexpr double kNoElevation = std::numeric_limits<float>::quiet_NaN();

// The positions as one segment each.
TrackPoints path(const std::vector<std::vector<std::pair<double, double>>>& segments) {
  TrackPoints t;
  for (const auto& points : segments) {
    // Every point gets no elevation and time 0. Ending the segment after each inner list is what
    // makes each list its own segment.
    for (auto [lat, lon] : points) t.push_back(lat, lon, kNoElevation, 0);
    t.end_segment();
  }
  return t;
}

// A winding ride of `n` points around (lat, lon).
TrackPoints winding(double lat, double lon, int n) {
  TrackPoints t;
  // Latitude sums a slow sine of 0.002° (period about 251 points) and a fast one of 0.0004° (about
  // 19 points), while longitude grows steadily by 0.00005° per point. The result is a track with
  // detail at both coarse and fine zooms.
  for (int i = 0; i < n; ++i) t.push_back(lat + 0.002 * std::sin(i / 40.0) + 0.0004 * std::sin(i / 3.0), lon + i * 0.00005, 0, i);
  t.end_segment();
  return t;
}

// The tolerance in metres of `pixels` at zoom z for a segment starting at `lat`.
double metres_at(double pixels, int z, double lat) {
  // The Earth's circumference over a 256-pixel tile, shrunk by cos(lat) and halved once per zoom
  // through ldexp(…, -z); at zoom 11 it is the zoom-0 width divided by 2048.
  return std::ldexp(pixels * 2 * std::numbers::pi * kEarthRadiusMetres / 256 * std::cos(lat * kRadiansPerDegree), -z);
}

std::vector<std::uint32_t> drawn_at(const LineLevels& levels, int z) {
  std::vector<std::uint32_t> drawn;
  for (std::size_t i = 0; i < levels.level.size(); ++i) {
    // A point is drawn from its level onward. The indices come out ascending, the same order as
    // `simplify_indices`, so the vectors can be compared whole.
    if (levels.level[i] <= z) drawn.push_back(static_cast<std::uint32_t>(i));
  }
  return drawn;
}

TEST(LineLevels, EndsAndCornersAndStraightLines) {
  struct Case {
    const char* what;
    TrackPoints points;
    std::vector<std::uint8_t> level;
  };
  const double d = 0.001;  // about 110 m
  // Each expected vector has one level per point, in point order across segments.
  const Case cases[] = {
      {"no points", path({}), {}},
      {"one point", path({{{50, 14}}}), {0}},
      {"a straight line needs its ends only",
       path({{{50, 14}, {50, 14 + d}, {50, 14 + 2 * d}}}),
       {0, kLevelNever, 0}},
      // The corner lies 60 m off the chord; a pixel at 50° north is under 60 m from zoom 11.
      {"a corner is needed from the level where it spans a pixel",
       path({{{50, 14}, {50, 14 + d}, {50 + d, 14 + d}}}),
       {0, 11, 0}},
      {"every segment keeps its ends",
       path({{{50, 14}, {50, 14 + d}, {50, 14 + 2 * d}}, {{51, 14}}}),
       {0, kLevelNever, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_levels(c.points.view(), 1).level, c.level) << c.what;
}

TEST(LineLevels, EachLevelIsTheSimplificationAtItsTolerance) {
  const TrackPoints ride = winding(50, 14, 3000);
  const LineLevels levels = line_levels(ride.view(), 1);
  std::size_t previous = 0;
  for (int z = 0; z <= kMaxLineZoom; ++z) {
    const auto drawn = drawn_at(levels, z);
    // The tolerance is taken at latitude 50, the ride's base latitude, which is also where the
    // segment starts.
    EXPECT_EQ(drawn, simplify_indices(ride.view(), metres_at(1, z, 50))) << "zoom " << z;
    EXPECT_GE(drawn.size(), previous) << "a finer level draws every point of a coarser one";
    previous = drawn.size();
  }
  // These two counts show the levels really spread over zooms rather than all sitting at 0 or at
  // one level.
  EXPECT_LT(drawn_at(levels, 10).size(), 100u);
  EXPECT_GT(drawn_at(levels, 18).size(), 1000u);
}

TEST(LineLevels, EveryDroppedPointStaysWithinTheLevelsTolerance) {
  const TrackPoints ride = winding(60, 10, 2000);
  const LineLevels levels = line_levels(ride.view(), 0.5);
  for (int z : {8, 12, 16}) {
    const auto kept = drawn_at(levels, z);
    const double tolerance = metres_at(0.5, z, 60);
    for (std::size_t k = 1; k < kept.size(); ++k) {
      // Walks each point that was dropped between two consecutive kept points.
      for (std::uint32_t i = kept[k - 1] + 1; i < kept[k]; ++i) {
        const double a = haversine_metres(ride.lat[kept[k - 1]], ride.lon[kept[k - 1]], ride.lat[i], ride.lon[i]);
        const double b = haversine_metres(ride.lat[i], ride.lon[i], ride.lat[kept[k]], ride.lon[kept[k]]);
        const double c = haversine_metres(ride.lat[kept[k - 1]], ride.lon[kept[k - 1]], ride.lat[kept[k]], ride.lon[kept[k]]);
        const double p = (a + b + c) / 2;
        // Heron's formula gives the triangle's area from its three sides, and height = 2·area / c
        // is the point's distance from the chord. `fmax` keeps rounding from making the root
        // negative. When the kept points coincide (c = 0), the height falls back to the distance
        // a.
        const double height = c > 0 ? 2 * std::sqrt(std::fmax(0, p * (p - a) * (p - b) * (p - c))) / c : a;
        // Allows 1 % above the level's tolerance.
        ASSERT_LE(height, tolerance * 1.01) << "zoom " << z << " point " << i;
      }
    }
  }
}

TEST(LineLevels, Bounds) {
  // The extremes come from different segments: west (13.5) from the first segment's second point,
  // south (49.5) from the lone point of the second segment.
  const TrackPoints t = path({{{50, 14}, {50.5, 13.5}}, {{49.5, 14.25}}});
  const LineLevels levels = line_levels(t.view(), 1);
  EXPECT_EQ(levels.south, 49.5);
  EXPECT_EQ(levels.north, 50.5);
  EXPECT_EQ(levels.west, 13.5);
  EXPECT_EQ(levels.east, 14.25);
}

TEST(LineLevels, RunsBoxTheirPointsAndTheStepToTheNextRun) {
  // With n = 2·kLineRunPoints + 5 points, runs start at 0, kLineRunPoints and 2·kLineRunPoints,
  // giving three runs, the last of them short.
  const TrackPoints ride = winding(50, 14, 2 * static_cast<int>(kLineRunPoints) + 5);
  const LineLevels levels = line_levels(ride.view(), 1);
  // Four doubles per run, in the order south, west, north, east.
  ASSERT_EQ(levels.runs.size(), 4 * 3u);
  const std::size_t n = ride.lat.size();
  for (std::size_t r = 0; r < 3; ++r) {
    // Each box also takes in the next run's first point (end = begin + kLineRunPoints + 1), so the
    // step between runs lies inside it; for the last run, n clips this.
    const std::size_t begin = r * kLineRunPoints, end = std::min(n, begin + kLineRunPoints + 1);
    // Starts beyond the valid range, so the first point sets every side.
    double south = 90, west = 180, north = -90, east = -180;
    for (std::size_t i = begin; i < end; ++i) {
      south = std::min(south, ride.lat[i]);
      north = std::max(north, ride.lat[i]);
      west = std::min(west, ride.lon[i]);
      east = std::max(east, ride.lon[i]);
    }
    const auto first = levels.runs.begin() + static_cast<std::ptrdiff_t>(4 * r);
    const std::vector<double> box(first, first + 4);
    EXPECT_EQ(box, (std::vector<double>{south, west, north, east})) << "run " << r;
  }
  EXPECT_TRUE(line_levels(path({}).view(), 1).runs.empty());
}

}  // namespace
}  // namespace talvenor::engine
