// Distances on the Earth's surface.
#pragma once

namespace talvenor::engine {

inline constexpr double kEarthRadiusMetres = 6371008.8;  // mean radius (IUGG)

// Great-circle distance in metres between two WGS 84 positions in decimal degrees (haversine).
double haversine_metres(double lat1, double lon1, double lat2, double lon2);

}  // namespace talvenor::engine
