// The engine's track model: a track is named and holds its points as four columns of equal
// length, cut into segments by offsets. However many segments a track has, it is five arrays, and
// the page receives each as one typed array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace talvenor::engine {

// Offsets into the columns are 32-bit (as in the page's Uint32Array): no track holds more points.
inline constexpr std::size_t kMaxTrackPoints = std::numeric_limits<std::uint32_t>::max() - 1;

// Points in columns, read only: a TrackPoints' own columns, or memory the page filled.
struct PointsView {
  std::span<const double> lat;   // degrees north, WGS 84, in [-90, 90]
  std::span<const double> lon;   // degrees east, WGS 84, in [-180, 180]
  std::span<const float> ele;    // metres above sea level; NaN where the point has none
  std::span<const double> time;  // seconds since 1970-01-01T00:00:00Z; NaN where the point has none
  // The first point of each segment, ascending, then one final entry equal to the point count.
  std::span<const std::uint32_t> segment_starts;

  std::size_t size() const { return lat.size(); }
  std::size_t segment_count() const { return segment_starts.empty() ? 0 : segment_starts.size() - 1; }
  std::size_t segment_begin(std::size_t s) const { return segment_starts[s]; }
  std::size_t segment_end(std::size_t s) const { return segment_starts[s + 1]; }

  // True when the columns have one length, the starts begin at 0, rise strictly (no segment is
  // empty) and end at the point count. Every view the engine makes is; one the page hands in is
  // checked.
  bool well_formed() const {
    if (lon.size() != size() || ele.size() != size() || time.size() != size()) return false;
    if (segment_starts.empty() || segment_starts.front() != 0 || segment_starts.back() != size())
      return false;
    for (std::size_t s = 1; s < segment_starts.size(); ++s) {
      if (segment_starts[s] <= segment_starts[s - 1]) return false;
    }
    return true;
  }
};

// A track's points, owned. Points are appended to the segment under way; end_segment() closes it.
struct TrackPoints {
  std::vector<double> lat;
  std::vector<double> lon;
  std::vector<float> ele;
  std::vector<double> time;
  std::vector<std::uint32_t> segment_starts{0};  // see PointsView

  std::size_t size() const { return lat.size(); }
  bool empty() const { return lat.empty(); }
  std::size_t segment_count() const { return segment_starts.size() - 1; }

  void push_back(double latitude, double longitude, float elevation, double seconds) {
    lat.push_back(latitude);
    lon.push_back(longitude);
    ele.push_back(elevation);
    time.push_back(seconds);
  }
  // Closes the segment under way; a segment without points is left out.
  void end_segment() {
    if (size() > segment_starts.back()) segment_starts.push_back(static_cast<std::uint32_t>(size()));
  }

  PointsView view() const { return {lat, lon, ele, time, segment_starts}; }
};

struct Track {
  std::string name;    // UTF-8, never empty for a read track
  TrackPoints points;  // segments in document order; none is empty
};

}  // namespace talvenor::engine
