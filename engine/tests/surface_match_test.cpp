/*
 * Checks match_lines, which gives each sample (position and heading) the index of the way line it
 * lies on, or -1. It also checks classify_surface and classify_tag_lines, which map tag values to
 * a SurfaceClass. Ways stores the vertices of all lines in flat lat/lon columns with offsets in
 * starts, the layout WayLines takes. Samples and vertices are given in metres east and north of a
 * fixed origin.
 */
#include "surface_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMetresPerDegree = kEarthRadiusMetres * std::numbers::pi / 180;
constexpr double kLat0 = 48, kLon0 = 11;

// Positions given in metres east and north of (48° N, 11° E).
double lat_at(double north) {
  return kLat0 + north / kMetresPerDegree;
}
double lon_at(double east) {
  // A degree of longitude shrinks by cos(latitude), so metres east are divided by
  // kMetresPerDegree·cos 48°.
  return kLon0 + east / (kMetresPerDegree * std::cos(kLat0 * std::numbers::pi / 180));
}

struct Ways {
  std::vector<double> lat, lon;
  // starts opens with 0, and each line appends the vertex count, so line k spans starts[k] up to
  // starts[k+1].
  std::vector<std::uint32_t> starts{0};
  void line(const std::vector<std::pair<double, double>>& east_north) {
    for (auto [e, n] : east_north) {
      lat.push_back(lat_at(n));
      lon.push_back(lon_at(e));
    }
    starts.push_back(static_cast<std::uint32_t>(lat.size()));
  }
  WayLines view() const { return {lat, lon, starts}; }
};

struct Sample {
  double east, north, heading;
};

std::vector<std::int32_t> match(const Ways& ways, const std::vector<Sample>& samples) {
  std::vector<double> lat, lon, heading;
  for (const Sample& s : samples) {
    lat.push_back(lat_at(s.north));
    lon.push_back(lon_at(s.east));
    heading.push_back(s.heading);
  }
  // The options are left at their defaults; the 20 m reach and the preference for the direction of
  // travel checked below come from them.
  return match_lines(lat, lon, heading, ways.view(), MatchOptions{});
}

struct MatchCase {
  const char* what;
  Sample sample;
  std::int32_t line;
};

TEST(MatchLines, NearestWayWithinReachPreferringTheDirectionOfTravel) {
  // Line 0 runs north along x = 0; line 1 runs north along x = 12; line 2 runs east along y = 204,
  // crossing both; line 3 is a short stub running north from (100, 0) to (100, 50).
  Ways ways;
  ways.line({{0, -500}, {0, 500}});
  ways.line({{12, -500}, {12, 500}});
  ways.line({{-300, 204}, {300, 204}});
  ways.line({{100, 0}, {100, 50}});
  const MatchCase cases[] = {
      {"on a way", {0, 50, 0}, 0},
      {"on a way, riding the other way along it", {0.5, 50, 180}, 0},
      {"between two ways: the nearer", {4, 50, 0}, 0},
      {"between two ways: the nearer on the other side", {9, 50, 0}, 1},
      {"no way within 20 m", {-25, 50, 0}, -1},
      {"just within 20 m", {-19.5, 50, 0}, 0},
      {"a crossing way 2 m off loses to a way 5 m off that runs along", {5, 202, 0}, 0},
      {"the crossing way wins when the rider runs along it", {5, 202, 90}, 2},
      {"without a heading the nearest wins", {5, 202, kNaN}, 2},
      {"past the end of a way by 15 m", {100, 65, 0}, 3},
      {"past the end of a way by 25 m", {100, 75, 0}, -1},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(match(ways, {c.sample})[0], c.line) << c.what;
  }
}

TEST(MatchLines, ManySamplesAtOnceMatchLikeOneByOne) {
  Ways ways;
  ways.line({{0, -500}, {0, 500}});
  ways.line({{12, -500}, {12, 500}});
  const std::vector<Sample> samples{{1, -400, 0}, {11, 0, 0}, {40, 0, 0}, {2, 499, 180}};
  EXPECT_EQ(match(ways, samples), (std::vector<std::int32_t>{0, 1, -1, 0}));
}

TEST(MatchLines, GapsInGeometryAndBadInputMatchNothingAcross) {
  Ways ways;
  // A way whose middle vertex is missing (clipped geometry): the gap is not bridged.
  ways.line({{0, -100}, {kNaN, kNaN}, {0, 100}});
  EXPECT_EQ(match(ways, {{0, 0, 0}})[0], -1) << "no piece spans the missing vertex";
  EXPECT_EQ(match(ways, {{0, -100, 0}})[0], -1) << "a lone vertex is no piece";

  Ways none;
  EXPECT_EQ(match(none, {{0, 0, 0}}), std::vector<std::int32_t>{-1});

  Ways bad;
  bad.line({{0, -100}, {0, 100}});
  // The offsets claim five vertices where two exist, and the sample matches nothing.
  bad.starts = {0, 5};  // beyond the vertices
  EXPECT_EQ(match(bad, {{0, 0, 0}}), std::vector<std::int32_t>{-1});
}

struct TagCase {
  const char* surface;
  const char* tracktype;
  const char* highway;
  SurfaceClass cls;
};

TEST(ClassifySurface, SurfaceThenTrackTypeThenKindOfWay) {
  const TagCase cases[] = {
      {"asphalt", "", "track", SurfaceClass::kPaved},
      {"paved", "", "", SurfaceClass::kPaved},
      {"wood", "", "footway", SurfaceClass::kPaved},
      {"concrete:plates", "", "", SurfaceClass::kConcrete},
      {"sett", "", "residential", SurfaceClass::kCobbles},
      {"paving_stones", "", "", SurfaceClass::kCobbles},
      {"fine_gravel", "grade4", "path", SurfaceClass::kCompacted},
      {"compacted", "", "", SurfaceClass::kCompacted},
      {"gravel", "grade1", "", SurfaceClass::kGravel},
      {"unpaved", "", "", SurfaceClass::kGravel},
      {"ground", "", "", SurfaceClass::kDirt},
      {"woodchips", "", "", SurfaceClass::kDirt},
      {"grass_paver", "", "", SurfaceClass::kGrass},
      {"sand", "", "", SurfaceClass::kSand},
      {"trampoline", "grade1", "primary", SurfaceClass::kUnknown},
      {"", "grade1", "track", SurfaceClass::kPaved},
      {"", "grade2", "track", SurfaceClass::kCompacted},
      {"", "grade3", "", SurfaceClass::kGravel},
      {"", "grade4", "", SurfaceClass::kDirt},
      {"", "grade5", "", SurfaceClass::kGrass},
      {"", "grade9", "primary", SurfaceClass::kUnknown},
      {"", "", "primary", SurfaceClass::kPaved},
      {"", "", "service", SurfaceClass::kPaved},
      {"", "", "track", SurfaceClass::kGravel},
      {"", "", "path", SurfaceClass::kDirt},
      {"", "", "bridleway", SurfaceClass::kDirt},
      {"", "", "footway", SurfaceClass::kUnknown},
      {"", "", "", SurfaceClass::kUnknown},
  };
  for (const TagCase& c : cases) {
    EXPECT_EQ(classify_surface(c.surface, c.tracktype, c.highway), c.cls)
        << c.surface << "|" << c.tracktype << "|" << c.highway;
  }
}

TEST(ClassifySurface, TagLines) {
  // Each newline ends a line, plus any text after the last newline. Fields are split by tabs in
  // the order surface, tracktype, highway, and one class is returned for each line, so "\n\n"
  // gives two classes and "" gives none.
  EXPECT_EQ(classify_tag_lines("asphalt\t\tprimary\n\tgrade3\ttrack\n\t\tpath"),
            (std::vector<SurfaceClass>{SurfaceClass::kPaved, SurfaceClass::kGravel, SurfaceClass::kDirt}));
  EXPECT_EQ(classify_tag_lines("\n\n"),
            (std::vector<SurfaceClass>{SurfaceClass::kUnknown, SurfaceClass::kUnknown}));
  EXPECT_EQ(classify_tag_lines("sand"), std::vector<SurfaceClass>{SurfaceClass::kSand})
      << "fields left out are absent";
  EXPECT_TRUE(classify_tag_lines("").empty());
}

}  // namespace
}  // namespace talvenor::engine
