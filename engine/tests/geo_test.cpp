#include "geo.h"

#include <gtest/gtest.h>

namespace talvenor::engine {
namespace {

struct DistanceCase {
  const char* what;
  double lat1, lon1, lat2, lon2;
  double metres;
  double tolerance;
};

TEST(Haversine, KnownDistances) {
  const DistanceCase cases[] = {
      {"same point", 50.0, 14.0, 50.0, 14.0, 0.0, 1e-9},
      {"one degree of latitude", 0.0, 0.0, 1.0, 0.0, 111195.1, 0.5},
      {"one degree of longitude on the equator", 0.0, 0.0, 0.0, 1.0, 111195.1, 0.5},
      {"across the antimeridian", 0.0, 179.5, 0.0, -179.5, 111195.1, 0.5},
      {"antipodes", 0.0, 0.0, 0.0, 180.0, 20015115.1, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(haversine_metres(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance) << c.what;
    EXPECT_NEAR(haversine_metres(c.lat2, c.lon2, c.lat1, c.lon1), c.metres, c.tolerance) << c.what << " reversed";
  }
}

}  // namespace
}  // namespace talvenor::engine
