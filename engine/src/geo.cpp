#include "geo.h"

#include <algorithm>
#include <cmath>

namespace talvenor::engine {
namespace {

// Taylor series of sin and asin near zero. For |x| <= 0.005 the first omitted terms are below
// 1e-20 of the result, so these agree with the library functions to the last bit or two.
double small_sin(double x) {
  const double x2 = x * x;
  return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42)));
}
double small_asin(double x) {
  const double x2 = x * x;
  return x * (1 + x2 * (1.0 / 6 + x2 * (3.0 / 40 + x2 * (5.0 / 112 + x2 * (35.0 / 1152)))));
}

}  // namespace

double haversine_metres(double lat1, double lon1, double lat2, double lon2) {
  return haversine_metres_with_cosines(lat1, lon1, std::cos(lat1 * kRadiansPerDegree), lat2, lon2,
                                       std::cos(lat2 * kRadiansPerDegree));
}

double haversine_metres_with_cosines(double lat1, double lon1, double cos_lat1, double lat2, double lon2,
                                     double cos_lat2) {
  const double half_dlat = (lat2 - lat1) * kRadiansPerDegree / 2;
  const double half_dlon = (lon2 - lon1) * kRadiansPerDegree / 2;
  constexpr double kSmall = 0.005;
  if (std::fabs(half_dlat) <= kSmall && std::fabs(half_dlon) <= kSmall) {
    const double sin_dlat = small_sin(half_dlat);
    const double sin_dlon = small_sin(half_dlon);
    const double a = sin_dlat * sin_dlat + cos_lat1 * cos_lat2 * sin_dlon * sin_dlon;
    return 2 * kEarthRadiusMetres * small_asin(std::sqrt(a));
  }
  const double sin_dlat = std::sin(half_dlat);
  const double sin_dlon = std::sin(half_dlon);
  const double a = sin_dlat * sin_dlat + cos_lat1 * cos_lat2 * sin_dlon * sin_dlon;
  return 2 * kEarthRadiusMetres * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
}

}  // namespace talvenor::engine
