// Distances on the Earth's surface.
#pragma once

#include <numbers>

namespace talvenor::engine {

inline constexpr double kEarthRadiusMetres = 6371008.8;  // mean radius (IUGG)
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Great-circle distance in metres between two WGS 84 positions in decimal degrees (haversine).
double haversine_metres(double lat1, double lon1, double lat2, double lon2);

// The same distance with the cosines of both latitudes given, for walking along a track, where
// each point's cosine serves two steps. Steps between track points are short: for them (both
// half-angles within 0.005 radians, 64 km of latitude) short series replace three library calls
// and agree with haversine_metres to the last bit or two; longer steps take the library's way.
double haversine_metres_with_cosines(double lat1, double lon1, double cos_lat1, double lat2, double lon2,
                                     double cos_lat2);

}  // namespace talvenor::engine
