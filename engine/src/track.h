// The engine's track model: a track is named and holds its points as four columns of equal
// length, cut into segments by offsets, and the sensor channels it recorded (heart rate, cadence,
// power, temperature) as optional columns of the same length: a channel the ride lacks is an
// empty column and costs nothing. However many segments a track has, each column is one array,
// and the page receives each as one typed array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace talvenor::engine {

// Offsets into the columns are 32-bit (as in the page's Uint32Array): no track holds more points.
inline constexpr std::size_t kMaxTrackPoints = std::numeric_limits<std::uint32_t>::max() - 1;

// The sensor channels, in the order of TrackPoints::channels.
enum class Channel : std::uint8_t { kHeartRate, kCadence, kPower, kTemperature };
inline constexpr std::size_t kChannelCount = 4;
// Names as the page and the profile format know them, in Channel order.
inline constexpr std::array<const char*, kChannelCount> kChannelNames = {"heartRate", "cadence", "power",
                                                                        "temperature"};

// Per channel: empty (not recorded), or one value per point, NaN where the point has none.
// Heart rate in beats a minute, cadence in revolutions a minute, power in watts, temperature in
// degrees Celsius.
using ChannelColumns = std::array<std::span<const float>, kChannelCount>;

// Whether a reader keeps a channel's value: within what a rider and a bicycle's sensors can
// record (a device writes 0 or 255 heart rate, or 65535 W, for "no reading").
inline bool channel_value_ok(Channel c, double v) {
  switch (c) {
    case Channel::kHeartRate:
      return v >= 20 && v <= 250;
    case Channel::kCadence:
      return v >= 0 && v <= 250;
    case Channel::kPower:
      return v >= 0 && v <= 3000;
    case Channel::kTemperature:
      return v >= -60 && v <= 70;
  }
  return false;
}

// Points in columns, read only: a TrackPoints' own columns, or memory the page filled.
struct PointsView {
  std::span<const double> lat;   // degrees north, WGS 84, in [-90, 90]
  std::span<const double> lon;   // degrees east, WGS 84, in [-180, 180]
  std::span<const float> ele;    // metres above sea level; NaN where the point has none
  std::span<const double> time;  // seconds since 1970-01-01T00:00:00Z; NaN where the point has none
  // The first point of each segment, ascending, then one final entry equal to the point count.
  std::span<const std::uint32_t> segment_starts;
  ChannelColumns channels{};

  std::size_t size() const { return lat.size(); }
  std::size_t segment_count() const { return segment_starts.empty() ? 0 : segment_starts.size() - 1; }
  std::size_t segment_begin(std::size_t s) const { return segment_starts[s]; }
  std::size_t segment_end(std::size_t s) const { return segment_starts[s + 1]; }

  // True when the columns have one length, the starts begin at 0, rise strictly (no segment is
  // empty) and end at the point count. Every view the engine makes is; one the page hands in is
  // checked.
  bool well_formed() const {
    if (lon.size() != size() || ele.size() != size() || time.size() != size()) return false;
    for (const auto& channel : channels) {
      if (!channel.empty() && channel.size() != size()) return false;
    }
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
  std::array<std::vector<float>, kChannelCount> channels;  // see PointsView

  std::size_t size() const { return lat.size(); }
  bool empty() const { return lat.empty(); }
  std::size_t segment_count() const { return segment_starts.size() - 1; }

  void push_back(double latitude, double longitude, float elevation, double seconds) {
    lat.push_back(latitude);
    lon.push_back(longitude);
    ele.push_back(elevation);
    time.push_back(seconds);
    for (auto& channel : channels) {
      if (!channel.empty()) channel.push_back(std::numeric_limits<float>::quiet_NaN());
    }
  }
  // Sets the channel's value of the last point; the channel's column is made on its first value.
  void set_last(Channel c, float value) {
    auto& channel = channels[static_cast<std::size_t>(c)];
    if (channel.empty()) channel.assign(size(), std::numeric_limits<float>::quiet_NaN());
    channel.back() = value;
  }
  // Closes the segment under way; a segment without points is left out.
  void end_segment() {
    if (size() > segment_starts.back()) segment_starts.push_back(static_cast<std::uint32_t>(size()));
  }

  PointsView view() const {
    PointsView v{lat, lon, ele, time, segment_starts};
    for (std::size_t c = 0; c < kChannelCount; ++c) v.channels[c] = channels[c];
    return v;
  }
};

struct Track {
  std::string name;    // UTF-8, never empty for a read track
  TrackPoints points;  // segments in document order; none is empty
};

}  // namespace talvenor::engine
