// The sensor channels in every format the engine reads, through the profile encoding and back
// out as GPX.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit_builder.h"
#include "fit_reader.h"
#include "gpx_reader.h"
#include "gpx_writer.h"
#include "point_codec.h"
#include "tcx_reader.h"

namespace talvenor::engine {
namespace {

// NaN marks a point that has no value in an expected column, since the reader keeps a column's
// length equal to the point count once any point has the channel.
constexpr float kNone = NAN;

// A channel's column as read: empty when the track has none, else a value per point (NaN: none).
using Column = std::vector<float>;

// Copies the channel's stored values into a plain vector, indexing the per-channel array by the
// enum's value, so that columns from any reader or decoder compare the same way.
Column column(const TrackPoints& points, Channel c) {
  const auto& values = points.channels[static_cast<std::size_t>(c)];
  return Column(values.begin(), values.end());
}

// Equal columns, NaN equal to NaN.
void expect_column(const Column& got, const Column& expected, const std::string& what) {
  // Sizes are asserted first, so a column that should be empty but was created, or the reverse,
  // stops the check before indexing past the shorter one.
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // NaN never compares equal to itself, so a missing value is matched by isnan on both sides
    // instead of EXPECT_EQ.
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(got[i])) << what << " point " << i << ": " << got[i];
    else
      EXPECT_EQ(got[i], expected[i]) << what << " point " << i;
  }
}

// Members left out in a designated initializer stay empty, which means the channel is expected to
// be absent entirely; `{}` expects a track with no sensor columns at all.
struct Expected {
  Column heart_rate, cadence, power, temperature;
};

void expect_channels(const TrackPoints& points, const Expected& e, const std::string& what) {
  expect_column(column(points, Channel::kHeartRate), e.heart_rate, what + ": heart rate");
  expect_column(column(points, Channel::kCadence), e.cadence, what + ": cadence");
  expect_column(column(points, Channel::kPower), e.power, what + ": power");
  expect_column(column(points, Channel::kTemperature), e.temperature, what + ": temperature");
}

// Builds a GPX 1.1 track of one segment with one point per entry, one second and 0.1 degree of
// latitude apart; the single-digit seconds hold only for fewer than ten points.
std::string gpx(const std::string& namespaces, const std::vector<std::string>& extensions) {
  std::string out = "<gpx version='1.1' xmlns='http://www.topografix.com/GPX/1/1' " + namespaces + "><trk><trkseg>";
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    out += "<trkpt lat='47." + std::to_string(i) + "' lon='11'><time>2024-05-01T10:00:0" + std::to_string(i) +
           "Z</time>";
    // An empty entry writes no extensions element, giving a point with no sensor data beside
    // points that have some.
    if (!extensions[i].empty()) out += "<extensions>" + extensions[i] + "</extensions>";
    out += "</trkpt>";
  }
  return out + "</trkseg></trk></gpx>";
}

// Each case feeds one extension dialect through read_gpx; zero heart rate, a fractional cadence, a
// non-number and out-of-range values are dropped without creating a column, while zero power is
// kept.
TEST(Channels, Gpx) {
  const std::string tpx1 = "xmlns:gpxtpx='http://www.garmin.com/xmlschemas/TrackPointExtension/v1'";
  const std::string tpx2 = "xmlns:ns3='http://www.garmin.com/xmlschemas/TrackPointExtension/v2'";
  const struct {
    const char* what;
    std::string document;
    Expected expected;
  } cases[] = {
      {"no extensions", gpx("", {"", ""}), {}},
      {"TrackPointExtension v1, a value missing",
       gpx(tpx1,
           {"<gpxtpx:TrackPointExtension><gpxtpx:atemp>21.5</gpxtpx:atemp><gpxtpx:hr>131</gpxtpx:hr>"
            "<gpxtpx:cad>88</gpxtpx:cad></gpxtpx:TrackPointExtension>",
            "<gpxtpx:TrackPointExtension><gpxtpx:hr>133</gpxtpx:hr></gpxtpx:TrackPointExtension>"}),
       {.heart_rate = {131, 133}, .cadence = {88, kNone}, .temperature = {21.5, kNone}}},
      {"TrackPointExtension v2 with another prefix, and power beside it",
       gpx(tpx2, {"<power>250</power><ns3:TrackPointExtension><ns3:hr>140</ns3:hr></ns3:TrackPointExtension>",
                  "<power>0</power>"}),
       {.heart_rate = {140, kNone}, .power = {250, 0}}},
      {"without prefixes",
       gpx("", {"<TrackPointExtension><hr>120</hr><cad>90</cad></TrackPointExtension>", ""}),
       {.heart_rate = {120, kNone}, .cadence = {90, kNone}}},
      {"gpxdata",
       gpx("xmlns:gpxdata='http://www.cluetrust.com/XML/GPXDATA/1/0'",
           {"<gpxdata:hr>101</gpxdata:hr><gpxdata:cadence>70</gpxdata:cadence><gpxdata:temp>-3.5</gpxdata:temp>",
            "<gpxdata:heartrate>102</gpxdata:heartrate>"}),
       {.heart_rate = {101, 102}, .cadence = {70, kNone}, .temperature = {-3.5, kNone}}},
      {"PowerExtension",
       gpx("xmlns:pwr='http://www.garmin.com/xmlschemas/PowerExtension/v1'",
           {"<pwr:PowerInWatts>312</pwr:PowerInWatts>", "<pwr:PowerInWatts>305</pwr:PowerInWatts>"}),
       {.power = {312, 305}}},
      {"values no sensor gives are left out",
       gpx("", {"<TrackPointExtension><hr>0</hr><cad>255.5</cad></TrackPointExtension><power>65535</power>",
                "<TrackPointExtension><hr>abc</hr><atemp>-100</atemp></TrackPointExtension>"}),
       {}},
  };
  // A failed read stops the case, since the checks below read value() of the result.
  for (const auto& c : cases) {
    const auto read = read_gpx(c.document, "a.gpx");
    ASSERT_TRUE(read.ok()) << c.what;
    expect_channels(read.value().track.points, c.expected, c.what);
  }
}

// Builds a TCX lap of one track with a point per entry, the entry's XML placed after the position;
// the same fewer-than-ten-points limit on the seconds applies.
std::string tcx(const std::vector<std::string>& values) {
  std::string out =
      "<TrainingCenterDatabase xmlns='http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2' "
      "xmlns:ns3='http://www.garmin.com/xmlschemas/ActivityExtension/v2'><Activities><Activity Sport='Biking'>"
      "<Id>2024-05-01T10:00:00Z</Id><Lap StartTime='2024-05-01T10:00:00Z'><Track>";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += "<Trackpoint><Time>2024-05-01T10:00:0" + std::to_string(i) +
           "Z</Time><Position><LatitudeDegrees>47." + std::to_string(i) +
           "</LatitudeDegrees><LongitudeDegrees>11</LongitudeDegrees></Position>" + values[i] + "</Trackpoint>";
  }
  return out + "</Track></Lap></Activity></Activities></TrainingCenterDatabase>";
}

// Heart rate and cadence come from TCX's own elements, power from the ActivityExtension TPX Watts
// element with or without a prefix.
TEST(Channels, Tcx) {
  const struct {
    const char* what;
    std::string document;
    Expected expected;
  } cases[] = {
      {"heart rate, cadence and power",
       tcx({"<HeartRateBpm><Value>128</Value></HeartRateBpm><Cadence>85</Cadence>"
            "<Extensions><ns3:TPX><ns3:Watts>210</ns3:Watts></ns3:TPX></Extensions>",
            "<HeartRateBpm><Value>129</Value></HeartRateBpm>"}),
       {.heart_rate = {128, 129}, .cadence = {85, kNone}, .power = {210, kNone}}},
      {"without prefixes, power only",
       tcx({"", "<Extensions><TPX><Watts>199</Watts></TPX></Extensions>"}),
       {.power = {kNone, 199}}},
      {"none", tcx({"", ""}), {}},
  };
  for (const auto& c : cases) {
    const auto read = read_tcx(c.document, "a.tcx");
    ASSERT_TRUE(read.ok()) << c.what;
    expect_channels(read.value().track.points, c.expected, c.what);
  }
}

TEST(Channels, Fit) {
  using testing::FitBuilder;
  using testing::semicircles;
  // Record times are counted from the FIT epoch, so the Unix start is shifted by kFitEpochUnix.
  const std::int64_t start = 1714730400 - testing::kFitEpochUnix;
  FitBuilder b;
  // A message of global type 0 with one 1-byte field comes first; local type 0 is then redefined
  // as the record layout, and later message(0, ...) calls use that layout.
  b.define(0, 0, {{0, 1}}).message(0, {4});
  // record: timestamp, lat, lon, heart rate, cadence, power, temperature
  b.define(0, 20, {{253, 4}, {0, 4}, {1, 4}, {3, 1}, {4, 1}, {7, 2}, {13, 1}});
  b.message(0, {start, semicircles(47), semicircles(11), 130, 90, 250, 18});
  // All four sensor fields hold their invalid values here, so the middle point must read as NaN in
  // every column while its position is kept.
  b.message(0, {start + 1, semicircles(47.0001), semicircles(11), 0xFF, 0xFF, 0xFFFF, 0x7F});  // invalid
  // Unlike the dropped zero heart rate in GPX, zero cadence and power are real readings in FIT;
  // the 1-byte temperature is written as the low byte of -5, so the reader must treat it as
  // signed.
  b.message(0, {start + 2, semicircles(47.0002), semicircles(11), 132, 0, 0, -5});
  const auto read = read_fit(b.file(), "a.fit");
  ASSERT_TRUE(read.ok());
  expect_channels(read.value().track.points,
                  {.heart_rate = {130, kNone, 132}, .cadence = {90, kNone, 0}, .power = {250, kNone, 0},
                   .temperature = {18, kNone, -5}},
                  "records");

  // Records defined without any sensor field must leave every column empty rather than filled with
  // NaN.
  FitBuilder without;
  without.define(0, 20, {{253, 4}, {0, 4}, {1, 4}});
  without.message(0, {start, semicircles(47), semicircles(11)});
  const auto plain = read_fit(without.file(), "b.fit");
  ASSERT_TRUE(plain.ok());
  expect_channels(plain.value().track.points, {}, "records without sensors");
}

// A ride with every channel, some values missing, and one without channels: written as GPX and
// read back, and encoded for a profile and decoded, every column is the same.
TEST(Channels, RoundTrips) {
  // Forty points with gaps on different periods: heart rate is missing at i = 3, 10, 17, ...,
  // cadence at every multiple of 5, power for the first three, and temperature alternates 21.5
  // with 0.1·i − 3 (−3 at i = 0), so negative and fractional values are covered.
  TrackPoints all;
  for (int i = 0; i < 40; ++i) {
    all.push_back(47 + i * 1e-4, 11, 600.5f + i, 1714557600 + i);
    if (i % 7 != 3) all.set_last(Channel::kHeartRate, static_cast<float>(100 + i));
    if (i % 5 != 0) all.set_last(Channel::kCadence, static_cast<float>(80 + i % 9));
    if (i > 2) all.set_last(Channel::kPower, static_cast<float>(150 + 3 * i));
    all.set_last(Channel::kTemperature, i % 2 ? 21.5f : 0.1f * static_cast<float>(i) - 3);
    // Ending a segment after point 19 gives two segments of 20, so segment boundaries are checked
    // alongside the channels.
    if (i == 19) all.end_segment();
  }
  all.end_segment();
  TrackPoints plain;
  // No elevation and no time, to check that a track without channels survives both round trips
  // with empty columns.
  plain.push_back(47, 11, kNone, NAN);
  plain.push_back(47.001, 11, kNone, NAN);
  plain.end_segment();

  for (const TrackPoints* points : {&all, &plain}) {
    // The expected columns are taken from the source points themselves, so both round trips must
    // reproduce each value and each NaN gap exactly.
    const Expected expected{column(*points, Channel::kHeartRate), column(*points, Channel::kCadence),
                            column(*points, Channel::kPower), column(*points, Channel::kTemperature)};
    const auto read = read_gpx(write_gpx("ride", points->view()), "ride.gpx");
    ASSERT_TRUE(read.ok());
    expect_channels(read.value().track.points, expected, "GPX");
    const auto decoded = decode_points(encode_points(points->view()));
    ASSERT_TRUE(decoded.ok());
    expect_channels(decoded.value(), expected, "profile encoding");
    // Only the profile encoding is required to keep segment_starts; the GPX round trip is checked
    // for channels only.
    EXPECT_EQ(decoded.value().segment_starts, points->segment_starts);
  }
  // without channels, a point costs nothing for them
  EXPECT_TRUE(write_gpx("ride", plain.view()).find("extensions") == std::string::npos);
}

}  // namespace
}  // namespace talvenor::engine
