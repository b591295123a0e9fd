// The engine's track model: a track is named and holds segments; a segment holds its points as
// columns, so that the page receives each column as one typed array.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace talvenor::engine {

// One unbroken recording (a GPX track segment, or a route read as one). All four columns have the
// same length.
struct Segment {
  std::vector<double> lat;   // degrees north, WGS 84, in [-90, 90]
  std::vector<double> lon;   // degrees east, WGS 84, in [-180, 180]
  std::vector<float> ele;    // metres above sea level; NaN where the point has none
  std::vector<double> time;  // seconds since 1970-01-01T00:00:00Z; NaN where the point has none

  std::size_t size() const { return lat.size(); }
  bool empty() const { return lat.empty(); }
  void push_back(double latitude, double longitude, float elevation, double seconds) {
    lat.push_back(latitude);
    lon.push_back(longitude);
    ele.push_back(elevation);
    time.push_back(seconds);
  }
};

struct Track {
  std::string name;               // UTF-8, never empty for a read track
  std::vector<Segment> segments;  // in document order; none is empty

  std::size_t point_count() const {
    std::size_t n = 0;
    for (const Segment& s : segments) n += s.size();
    return n;
  }
};

}  // namespace talvenor::engine
