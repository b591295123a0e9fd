/*
 * Checks simplify_indices, which returns the indices of the points it keeps across the whole
 * track. It keeps the first and last point of every segment, plus points that lie further than the
 * tolerance in metres from the chord between kept neighbours. path() builds one segment for each
 * inner list.
 */
#include "simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geo.h"

namespace talvenor::engine {
namespace {

// The positions as one segment each.
TrackPoints path(const std::vector<std::vector<std::pair<double, double>>>& segments) {
  TrackPoints t;
  for (const auto& points : segments) {
    // Only the positions matter: elevation is NaN and every time is 0.
    for (auto [lat, lon] : points) t.push_back(lat, lon, std::numeric_limits<float>::quiet_NaN(), 0);
    t.end_segment();
  }
  return t;
}

TEST(Simplify, KeepsEndsAndCorners) {
  struct Case {
    const char* what;
    TrackPoints points;
    double tolerance;
    std::vector<std::uint32_t> kept;
  };
  const double d = 0.0001;  // about 11 m
  // The wobble is 0.00001° of latitude, about 1.1 m off the chord, so it is dropped at 5 m and
  // kept at 0.5 m. In the there-and-back case both ends coincide, so the far point stays. In the
  // segments case, indices run across segments and the single-point segment keeps index 3.
  const Case cases[] = {
      {"no points", path({}), 5, {}},
      {"one point", path({{{50, 14}}}), 5, {0}},
      {"straight line", path({{{50, 14}, {50, 14 + d}, {50, 14 + 2 * d}, {50, 14 + 3 * d}}}), 1, {0, 3}},
      {"a corner",
       path({{{50, 14}, {50, 14 + d}, {50, 14 + 2 * d}, {50 + d, 14 + 2 * d}, {50 + 2 * d, 14 + 2 * d}}}),
       1,
       {0, 2, 4}},
      {"wobble under tolerance", path({{{50, 14}, {50.00001, 14 + d}, {50, 14 + 2 * d}}}), 5, {0, 2}},
      {"wobble over tolerance", path({{{50, 14}, {50.00001, 14 + d}, {50, 14 + 2 * d}}}), 0.5, {0, 1, 2}},
      {"there and back", path({{{50, 14}, {50, 14 + 2 * d}, {50, 14}}}), 1, {0, 1, 2}},
      {"every segment keeps its ends",
       path({{{50, 14}, {50, 14 + d}, {50, 14 + 2 * d}},
             {{51, 14}},
             {{50, 14}, {50, 14 + d}, {50, 14 + 2 * d}}}),
       1,
       {0, 2, 3, 4, 6}},
  };
  for (const Case& c : cases) EXPECT_EQ(simplify_indices(c.points.view(), c.tolerance), c.kept) << c.what;
}

TEST(Simplify, EveryDroppedPointStaysWithinTolerance) {
  TrackPoints s;
  for (int i = 0; i < 2000; ++i) s.push_back(50 + 0.001 * std::sin(i / 40.0), 14 + i * 0.00005, 0, i);
  s.end_segment();
  const double tolerance = 3;
  const auto kept = simplify_indices(s.view(), tolerance);
  // The sine curve has a period of about 251 points, so fewer than 500 of the 2000 points should
  // survive.
  EXPECT_LT(kept.size(), s.size() / 4);
  // Each dropped point lies within the tolerance of the kept chord around it (plus the small
  // error of the local projection).
  for (std::size_t k = 1; k < kept.size(); ++k) {
    for (std::uint32_t i = kept[k - 1] + 1; i < kept[k]; ++i) {
      const double a = haversine_metres(s.lat[kept[k - 1]], s.lon[kept[k - 1]], s.lat[i], s.lon[i]);
      const double b = haversine_metres(s.lat[i], s.lon[i], s.lat[kept[k]], s.lon[kept[k]]);
      const double c =
          haversine_metres(s.lat[kept[k - 1]], s.lon[kept[k - 1]], s.lat[kept[k]], s.lon[kept[k]]);
      // Heron's formula gives the triangle's area from its three sides. The height over chord c is
      // 2·area/c. fmax stops rounding from going negative under the square root, and a zero-length
      // chord falls back to the distance from the start.
      const double p = (a + b + c) / 2;
      const double height = c > 0 ? 2 * std::sqrt(std::fmax(0, p * (p - a) * (p - b) * (p - c))) / c : a;
      EXPECT_LE(height, tolerance * 1.01) << i;
    }
  }
}

}  // namespace
}  // namespace talvenor::engine
