// Writing a track as a GPX 1.1 document.
#pragma once

#include <string>
#include <string_view>

#include "track.h"

namespace talvenor::engine {

// The points as a GPX 1.1 document (UTF-8): one <trk> called `name` with one <trkseg> per
// segment; a point's <ele> and <time> only where it has them (times within the years 1 to 9999,
// which is all a reader takes), and its sensor values where it has them: heart rate, cadence and
// air temperature in Garmin's TrackPointExtension v2, power as its PowerExtension's PowerInWatts.
// Every number is written with the fewest digits that read back to
// exactly the same value, so reading the document with read_gpx gives the same columns.
std::string write_gpx(std::string_view name, const PointsView& points);

}  // namespace talvenor::engine
