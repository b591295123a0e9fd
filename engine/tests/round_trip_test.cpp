// Writing a track out and reading it back gives the same columns: GPX documents through the
// reader, and the compact point encoding of profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "gpx_reader.h"
#include "gpx_writer.h"
#include "point_codec.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Same values bit for bit, NaN matching NaN.
template <typename T>
void expect_same_column(const std::vector<T>& a, const std::vector<T>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i])) {
      EXPECT_TRUE(std::isnan(b[i])) << what << " " << i;
    } else {
      EXPECT_EQ(a[i], b[i]) << what << " " << i;
    }
  }
}

void expect_same_points(const TrackPoints& a, const TrackPoints& b) {
  EXPECT_EQ(a.segment_starts, b.segment_starts);
  expect_same_column(a.lat, b.lat, "lat");
  expect_same_column(a.lon, b.lon, "lon");
  expect_same_column(a.ele, b.ele, "ele");
  expect_same_column(a.time, b.time, "time");
}

// Tracks of the kinds GPX files hold, and awkward ones.
std::vector<Track> sample_tracks() {
  std::vector<Track> tracks;
  Track gps{.name = "Morning <loop> & \"hills\"", .points = {}};
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> step(-300, 300);
  long long lat = 501234567, lon = 143456789;
  for (int i = 0; i < 500; ++i) {
    lat += step(random);
    lon += step(random);
    const float ele =
        i % 50 == 7 ? static_cast<float>(kNaN) : static_cast<float>(std::round((235.4 + i * 0.1) * 10) / 10);
    const double time = i % 80 == 3 ? kNaN : 1714550400.0 + i;
    if (i == 300) gps.points.end_segment();
    gps.points.push_back(lat / 1e7, lon / 1e7, ele, time);
  }
  gps.points.end_segment();
  tracks.push_back(gps);

  // Nine-decimal positions, millisecond times, no elevation at all.
  Track fine{.name = "Fine", .points = {}};
  for (int i = 0; i < 20; ++i)
    fine.points.push_back(-33.123456789 + i * 1e-9, 151.000000001, static_cast<float>(kNaN), 1e9 + i * 0.25);
  fine.points.end_segment();
  tracks.push_back(fine);

  // Values no decimal scale holds exactly, negative times, the ends of the ranges.
  Track odd{.name = "Odd", .points = {}};
  odd.points.push_back(1.0 / 3.0, -180.0, 0.1f, -86400.5);
  odd.points.push_back(90.0, 180.0, -0.0f, 0.001);
  odd.points.end_segment();
  odd.points.push_back(-90.0, std::nextafter(12.0, 13.0), 8848.86f, 253402300799.0);
  odd.points.end_segment();
  tracks.push_back(odd);
  return tracks;
}

TEST(GpxWriter, ReadsBackToTheSameTrack) {
  for (const Track& track : sample_tracks()) {
    const std::string gpx = write_gpx(track.name, track.points.view());
    auto read = read_gpx(gpx, "fallback.gpx");
    ASSERT_TRUE(read.ok()) << track.name << ": " << read.error().message;
    EXPECT_EQ(read.value().track.name, track.name);
    EXPECT_TRUE(read.value().warnings.empty()) << track.name;
    expect_same_points(read.value().track.points, track.points);
  }
}

TEST(GpxWriter, WritesShortNumbers) {
  TrackPoints s;
  s.push_back(50.1234567, 14.5, 235.4f, 1714550400.0);
  s.end_segment();
  const std::string gpx = write_gpx("x", s.view());
  EXPECT_NE(
      gpx.find(
          "<trkpt lat=\"50.1234567\" lon=\"14.5\"><ele>235.4</ele><time>2024-05-01T08:00:00Z</time></trkpt>"),
      std::string::npos)
      << gpx;
}

TEST(PointCodec, DecodesToTheSamePoints) {
  for (const Track& track : sample_tracks()) {
    auto decoded = decode_points(encode_points(track.points.view()));
    ASSERT_TRUE(decoded.ok()) << track.name << ": " << decoded.error();
    expect_same_points(decoded.value(), track.points);
  }
}

TEST(PointCodec, IsCompactForRecordedRides) {
  const Track ride = sample_tracks()[0];
  const std::string text = encode_points(ride.points.view());
  EXPECT_LT(text.size(), 10 * ride.points.size())
      << "bytes per point: " << double(text.size()) / ride.points.size();
}

TEST(PointCodec, RefusesDamagedText) {
  const std::string good = encode_points(sample_tracks()[0].points.view());
  std::string flipped = good;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      "",
      "not base64!",
      good.substr(0, good.size() / 2),
      good.substr(0, good.size() - 4),
      good + "AAAA",
      "AgAA",        // a later format
      "AQ==",        // the format byte alone
      "AQ/////w==",  // an absurd segment count
  };
  for (const std::string& text : cases) EXPECT_FALSE(decode_points(text).ok()) << text.substr(0, 40);
  // A flipped character either fails or still decodes to bounded data: it never crashes.
  (void)decode_points(flipped);
}

}  // namespace
}  // namespace talvenor::engine
