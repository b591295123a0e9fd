/*
 * Checks the great-circle distance functions from geo.h. haversine_metres is tested against fixed
 * distances, with the endpoints in both orders. The variant that takes precomputed cosines is
 * tested against the haversine written out with std::sin, std::cos and std::asin, over a chain of
 * point pairs.
 */
#include "geo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace talvenor::engine {
namespace {

// One expected distance between two latitude/longitude pairs in degrees. Each case has its own
// tolerance in metres, so the zero case can demand near exactness while the long cases allow for
// the rounding of the expected figure.
struct DistanceCase {
  const char* what;
  double lat1, lon1, lat2, lon2;
  double metres;
  double tolerance;
};

TEST(Haversine, KnownDistances) {
  // The three one-degree cases expect the same length. So a step in latitude and a step in
  // longitude on the equator must agree, and the crossing from 179.5 to -179.5 counts as one
  // degree, not 359. The antipodes expect about 180 times that length.
  const DistanceCase cases[] = {
      {"same point", 50.0, 14.0, 50.0, 14.0, 0.0, 1e-9},
      {"one degree of latitude", 0.0, 0.0, 1.0, 0.0, 111195.1, 0.5},
      {"one degree of longitude on the equator", 0.0, 0.0, 0.0, 1.0, 111195.1, 0.5},
      {"across the antimeridian", 0.0, 179.5, 0.0, -179.5, 111195.1, 0.5},
      {"antipodes", 0.0, 0.0, 0.0, 180.0, 20015115.1, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(haversine_metres(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance) << c.what;
    // Swapping the endpoints must give the same distance within the tolerance.
    EXPECT_NEAR(haversine_metres(c.lat2, c.lon2, c.lat1, c.lon1), c.metres, c.tolerance)
        << c.what << " reversed";
  }
}

// The form for walking along tracks (short series for short steps) against the haversine written
// out with the library's functions, from steps of centimetres to the other side of the Earth.
TEST(Haversine, WithCosinesMatchesTheLibraryFunctions) {
  const auto plain = [](double lat1, double lon1, double lat2, double lon2) {
    const double dlat = (lat2 - lat1) * kRadiansPerDegree, dlon = (lon2 - lon1) * kRadiansPerDegree;
    const double a = std::sin(dlat / 2) * std::sin(dlat / 2) + std::cos(lat1 * kRadiansPerDegree) *
                                                                   std::cos(lat2 * kRadiansPerDegree) *
                                                                   std::sin(dlon / 2) * std::sin(dlon / 2);
    // The clamp keeps rounding from pushing a slightly above 1 for near-antipodal pairs, where the
    // square root fed to asin would otherwise leave its domain and give NaN.
    return 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
  };
  // Each entry is paired with the next. The first step is 1e-7 degrees of latitude, and the later
  // steps grow to a jump across hemispheres, near both poles and across the antimeridian.
  const double lat[] = {50.0755381, 50.0755382, 50.0756, 50.07571, 50.6, -33.9, 89.9, -89.9, 0};
  const double lon[] = {14.4378005, 14.4378005, 14.438, 14.4382, 14.1, 151.2, 179.9, -179.9, 0};
  for (std::size_t i = 0; i + 1 < std::size(lat); ++i) {
    const double expected = plain(lat[i], lon[i], lat[i + 1], lon[i + 1]);
    const double got =
        haversine_metres_with_cosines(lat[i], lon[i], std::cos(lat[i] * kRadiansPerDegree), lat[i + 1],
                                      lon[i + 1], std::cos(lat[i + 1] * kRadiansPerDegree));
    // The bound is 1e-9 m plus a relative 1e-14, so even a centimetre step must match to within
    // rounding.
    EXPECT_NEAR(got, expected, 1e-9 + expected * 1e-14) << i;
    // Exact equality is required, so haversine_metres and the cosine variant give bit-for-bit the
    // same value for these pairs.
    EXPECT_EQ(haversine_metres(lat[i], lon[i], lat[i + 1], lon[i + 1]), got) << i;
  }
}

}  // namespace
}  // namespace talvenor::engine
