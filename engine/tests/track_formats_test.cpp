// One ride written as GPX, FIT and TCX reads to the same points and measures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fit_builder.h"
#include "fit_reader.h"
#include "gpx_reader.h"
#include "iso_time.h"
#include "measures.h"
#include "tcx_reader.h"

namespace talvenor::engine {
namespace {

struct RidePoint {
  std::int32_t lat, lon;  // semicircles, so that every format holds the same numbers
  // ele is whole metres, and second counts from kStart.
  int ele;
  int second;
};

// A loop of 40 points over a hill, with a stop (timer) after point 25.
std::vector<RidePoint> ride() {
  // Latitude climbs 0.0004° per point while longitude repeats every 13 points. Elevation rises
  // from 400 to a peak of 420 at point 20, then falls to 401. From point 26 on, time jumps 120 s,
  // so point 25 is at 75 s and point 26 at 198 s.
  std::vector<RidePoint> points;
  for (int i = 0; i < 40; ++i) {
    points.push_back({testing::semicircles(47.3 + 0.0004 * i), testing::semicircles(8.5 + 0.0003 * (i % 13)),
                      400 + (i < 20 ? i : 40 - i), i < 26 ? i * 3 : i * 3 + 120});
  }
  return points;
}

constexpr long long kStart = 1714730400;  // 2024-05-03T10:00:00Z

// 2^31 semicircles are 180°, and %.17g prints enough digits for the reader to parse back the same
// double.
std::string degrees(std::int32_t semicircles) {
  char out[40];
  std::snprintf(out, sizeof out, "%.17g", semicircles * (180.0 / 2147483648.0));
  return out;
}

// kStart is a whole number of hours, so t % 60 and (t / 60) % 60 give the offset's own seconds and
// minutes. Second 198, for example, gives 10:03:18.
std::string iso(int second) {
  const long long t = kStart + second;
  char out[32];
  std::snprintf(out, sizeof out, "2024-05-03T%02lld:%02lld:%02lldZ", 10 + (t - kStart) / 3600, (t / 60) % 60, t % 60);
  return out;
}

std::string as_gpx() {
  std::string s = "<gpx version=\"1.1\"><trk><name>Loop</name><trkseg>";
  int i = 0;
  for (const RidePoint& p : ride()) {
    if (i++ == 26) s += "</trkseg><trkseg>";
    s += "<trkpt lat=\"" + degrees(p.lat) + "\" lon=\"" + degrees(p.lon) + "\"><ele>" + std::to_string(p.ele) +
         "</ele><time>" + iso(p.second) + "</time></trkpt>";
  }
  return s + "</trkseg></trk></gpx>";
}

// Laps split the points at 10, and a second Track starts at 26, matching where GPX opens its
// second trkseg.
std::string as_tcx() {
  std::string s = "<TrainingCenterDatabase><Activities><Activity><Lap><Track>";
  int i = 0;
  for (const RidePoint& p : ride()) {
    if (i == 10) s += "</Track></Lap><Lap><Track>";  // a lap does not split
    if (i++ == 26) s += "</Track><Track>";           // a new track after the timer stopped does
    s += "<Trackpoint><Time>" + iso(p.second) + "</Time><Position><LatitudeDegrees>" + degrees(p.lat) +
         "</LatitudeDegrees><LongitudeDegrees>" + degrees(p.lon) + "</LongitudeDegrees></Position><AltitudeMeters>" +
         std::to_string(p.ele) + "</AltitudeMeters></Trackpoint>";
  }
  return s + "</Track></Lap></Activity></Activities></TrainingCenterDatabase>";
}

// Three local message types are defined and then written with their values in field order. Times
// are counted from the FIT epoch by subtracting kFitEpochUnix. Before point 26, two type-1
// messages 100 s apart are written, and the reader must split there to match GPX's segments.
// Elevation is stored as (ele + 500) * 5, so 400 m is written as 4500.
std::string as_fit() {
  testing::FitBuilder b;
  b.define(0, 20, {{253, 4}, {0, 4}, {1, 4}, {78, 4}});
  b.define(1, 21, {{253, 4}, {0, 1}, {1, 1}});
  b.define(2, 19, {{253, 4}});
  int i = 0;
  for (const RidePoint& p : ride()) {
    const std::int64_t time = kStart + p.second - testing::kFitEpochUnix;
    if (i == 10) b.message(2, {time});
    if (i++ == 26) b.message(1, {time - 100, 0, 1}).message(1, {time, 0, 0});
    b.message(0, {time, p.lat, p.lon, (p.ele + 500) * 5});
  }
  return b.file();
}

// The GPX read is the reference. FIT and TCX must give equal columns and segment offsets, and so
// the same distance, moving time and elevation gain, compared exactly.
TEST(TrackFormats, OneRideReadsTheSameFromEachFormat) {
  const auto gpx = read_gpx(as_gpx(), "loop.gpx");
  const auto fit = read_fit(as_fit(), "loop.fit");
  const auto tcx = read_tcx(as_tcx(), "loop.tcx");
  ASSERT_TRUE(gpx.ok() && fit.ok() && tcx.ok());
  const TrackPoints& expected = gpx.value().track.points;
  ASSERT_EQ(expected.size(), 40u);
  ASSERT_EQ(expected.segment_count(), 2u);
  const TrackMeasures m = measure_track(expected.view());
  for (const TrackPoints* p : {&fit.value().track.points, &tcx.value().track.points}) {
    EXPECT_EQ(p->lat, expected.lat);
    EXPECT_EQ(p->lon, expected.lon);
    EXPECT_EQ(p->ele, expected.ele);
    EXPECT_EQ(p->time, expected.time);
    EXPECT_EQ(p->segment_starts, expected.segment_starts);
    const TrackMeasures other = measure_track(p->view());
    EXPECT_EQ(other.distance, m.distance);
    EXPECT_EQ(other.moving_time, m.moving_time);
    EXPECT_EQ(other.elevation_gain, m.elevation_gain);
  }
}

}  // namespace
}  // namespace talvenor::engine
