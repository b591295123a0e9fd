#include "fingerprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gpx_reader.h"
#include "test_fixtures.h"

namespace talvenor::engine {
namespace {

Track read(const std::string& document) {
  auto result = read_gpx(document, "f.gpx");
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return std::move(result).value().track;
}

std::uint64_t fingerprint_of(const std::string& document) {
  return points_fingerprint(read(document).points.view());
}

// Two documents with the same positions are the same ride, however else they differ; any change of
// a position, of their order or of their number is another ride.
TEST(Fingerprint, EqualPositionsGiveEqualFingerprints) {
  const std::string base =
      "<gpx><trk><name>A</name><trkseg><trkpt lat='50.1' lon='14.2'><ele>200</ele></trkpt>"
      "<trkpt lat='50.2' lon='14.3'/><trkpt lat='50.3' lon='14.4'/></trkseg></trk></gpx>";
  const struct {
    const char* what;
    std::string document;
    bool same;
  } cases[] = {
      {"other names, elevations, times and formatting",
       "<?xml version='1.0'?>\n<g:gpx xmlns:g='x'><g:trk><g:name>B</g:name><g:trkseg>\n"
       "<g:trkpt lon=\"14.20\" lat=\"50.10\"><g:time>2024-01-01T00:00:00Z</g:time></g:trkpt>\n"
       "<g:trkpt lat='5.02e1' lon='14.3'><g:ele>1</g:ele></g:trkpt><g:trkpt lat='50.3' "
       "lon='14.4'/></g:trkseg></g:trk></g:gpx>",
       true},
      {"the same points in two segments",
       "<gpx><trk><trkseg><trkpt lat='50.1' lon='14.2'/></trkseg><trkseg><trkpt lat='50.2' lon='14.3'/>"
       "<trkpt lat='50.3' lon='14.4'/></trkseg></trk></gpx>",
       true},
      {"the same points as a route",
       "<gpx><rte><rtept lat='50.1' lon='14.2'/><rtept lat='50.2' lon='14.3'/><rtept lat='50.3' "
       "lon='14.4'/></rte></gpx>",
       true},
      {"a position one unit in the last digit off",
       "<gpx><trk><trkseg><trkpt lat='50.1' lon='14.2'/><trkpt lat='50.2' lon='14.300000000000003'/>"
       "<trkpt lat='50.3' lon='14.4'/></trkseg></trk></gpx>",
       false},
      {"latitude and longitude swapped",
       "<gpx><trk><trkseg><trkpt lat='14.2' lon='50.1'/><trkpt lat='50.2' lon='14.3'/><trkpt lat='50.3' "
       "lon='14.4'/></trkseg></trk></gpx>",
       false},
      {"two points swapped",
       "<gpx><trk><trkseg><trkpt lat='50.2' lon='14.3'/><trkpt lat='50.1' lon='14.2'/><trkpt lat='50.3' "
       "lon='14.4'/></trkseg></trk></gpx>",
       false},
      {"a point more",
       "<gpx><trk><trkseg><trkpt lat='50.1' lon='14.2'/><trkpt lat='50.2' lon='14.3'/><trkpt lat='50.3' "
       "lon='14.4'/>"
       "<trkpt lat='50.3' lon='14.4'/></trkseg></trk></gpx>",
       false},
      {"a point less",
       "<gpx><trk><trkseg><trkpt lat='50.1' lon='14.2'/><trkpt lat='50.2' lon='14.3'/></trkseg></trk></gpx>",
       false},
  };
  const std::uint64_t expected = fingerprint_of(base);
  for (const auto& c : cases) EXPECT_EQ(fingerprint_of(c.document) == expected, c.same) << c.what;
}

TEST(Fingerprint, NegativeZeroIsZero) {
  TrackPoints a, b;
  a.push_back(0.0, 0.0, 0, 0);
  b.push_back(-0.0, -0.0, 0, 0);
  a.end_segment();
  b.end_segment();
  EXPECT_EQ(points_fingerprint(a.view()), points_fingerprint(b.view()));
}

// The page compares fingerprints made by the WebAssembly build with those of earlier sessions:
// the value must not depend on the platform. The page's tests check the same value.
TEST(Fingerprint, IsStableAcrossPlatforms) {
  const Track track = read(testing::read_fixture("measured-ride.gpx"));
  EXPECT_EQ(fingerprint_hex(points_fingerprint(track.points.view())), "774371f84acbf31c");
  EXPECT_EQ(fingerprint_hex(0x0123456789abcdefULL), "0123456789abcdef");
  EXPECT_EQ(fingerprint_hex(0), "0000000000000000");
}

// A timed recording is told by its first and last second and five positions a quarter of its time
// apart; a track without times a recording can have, by the hash of its positions.
TEST(Fingerprint, RecordingsByTimeAndPlace) {
  const Track track = read(testing::read_fixture("measured-ride.gpx"));
  const PointsView view = track.points.view();
  // 10:00:00 to 10:00:15: quarters at 3.75 s (the point at 13 s, past the stop), 7.5 s and
  // 11.25 s (the same point) and at the end
  EXPECT_EQ(recording_fingerprint(view, TimeFault::kNone),
            "r:1714557600:1714557615:8.00000,8.00000:8.00030,8.00000:8.00030,8.00000:8.00030,8.00000:"
            "8.00050,8.00000");
  EXPECT_EQ(recording_fingerprint(view, TimeFault::kAllEqual), "774371f84acbf31c");

  TrackPoints untimed;
  for (std::size_t i = 0; i < view.size(); ++i) untimed.push_back(view.lat[i], view.lon[i], view.ele[i], NAN);
  untimed.end_segment();
  EXPECT_EQ(recording_fingerprint(untimed.view(), TimeFault::kNone), "774371f84acbf31c");
}

}  // namespace
}  // namespace talvenor::engine
