/*
 * Runs read_gpx over fixture files and small inline documents, then checks the Track it builds.
 * Points are stored column-wise in TrackPoints as lat, lon, ele and time arrays, split into
 * segments by segment_starts. The tests also check the track name and where it came from, skipped
 * points, warnings, and refusals with their line. points_of turns the columns into rows, and
 * same_points compares rows with NaN standing for an absent elevation or time. One test cuts
 * documents at every byte to check that a partial read only ever yields a leading part of the full
 * point list.
 */
#include "gpx_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "test_fixtures.h"

namespace talvenor::engine {
namespace {

using testing::read_fixture;

// Marks an absent elevation or time in expected rows. Because NaN never equals itself, every
// comparison involving it goes through same.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of a track, gathered from the four TrackPoints columns so that whole points can be
// compared at once.
struct Point {
  double lat, lon, ele, time;
};

std::vector<Point> points_of(const Track& track) {
  std::vector<Point> out;
  const TrackPoints& p = track.points;
  // Index i reads the same position of all four arrays, so the loop relies on each column having
  // at least size() entries.
  for (std::size_t i = 0; i < p.size(); ++i) out.push_back({p.lat[i], p.lon[i], p.ele[i], p.time[i]});
  return out;
}

bool same(double a, double b) {
  // Two NaNs count as equal, so an absent value matches an expected absence. Otherwise plain ==
  // applies, under which 0 and -0 are equal.
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Only the first count rows are compared. Callers pass a count no larger than either vector.
bool same_points(const std::vector<Point>& a, const std::vector<Point>& b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!same(a[i].lat, b[i].lat) || !same(a[i].lon, b[i].lon) || !same(a[i].ele, b[i].ele) ||
        !same(a[i].time, b[i].time)) {
      return false;
    }
  }
  return true;
}

std::vector<std::size_t> segment_sizes(const Track& track) {
  std::vector<std::size_t> sizes;
  const TrackPoints& p = track.points;
  // The layout is checked first because the sizes below are differences of successive
  // segment_starts entries.
  EXPECT_TRUE(p.view().well_formed());
  for (std::size_t s = 0; s < p.segment_count(); ++s)
    sizes.push_back(p.segment_starts[s + 1] - p.segment_starts[s]);
  return sizes;
}

// One fixture read and what is expected of it. A case sets only the fields that differ from an
// accepted document with a track name, no skips, no warnings and points from tracks.
struct FixtureCase {
  const char* file;
  ReadOptions options = {};
  std::optional<ReadFailure> failure = std::nullopt;  // set: the document is refused
  std::size_t line = 0;                               // of the failure, or of the first warning
  std::string name = "";
  NameSource source = NameSource::kTrack;
  // Points per segment in order, as segment_sizes reports them.
  std::vector<std::size_t> segments = {};
  std::size_t skipped = 0;
  bool from_routes = false;
  std::vector<ReadWarningKind> warnings = {};
};

TEST(GpxReader, ReadsTheFixtures) {
  const FixtureCase cases[] = {
      // prefixes, either quote, comments, PI, DOCTYPE, CDATA and references, two tracks
      {.file = "prefixed-gpx11.gpx",
       .line = 21,
       .name = "Evening & night 🚲",
       .segments = {3, 2, 1},
       .skipped = 3,
       .warnings = {ReadWarningKind::kSkippedPoints}},
      {.file = "gpx10.gpx", .name = "Old \"format\" ride", .source = NameSource::kMetadata, .segments = {2}},
      {.file = "measured-ride.gpx", .name = "Measured ride", .segments = {7}},
      {.file = "unnamed-ride.gpx", .name = "unnamed-ride", .source = NameSource::kFileName, .segments = {2}},
      {.file = "route-only.gpx",
       .name = "Planned loop",
       .source = NameSource::kRoute,
       .segments = {3, 1},
       .from_routes = true},
      // encodings
      {.file = "utf16le-bom.gpx", .name = "Žluťoučký kůň 🚴", .segments = {2}},
      {.file = "utf16be-bom.gpx", .name = "Žluťoučký kůň 🚴", .segments = {2}},
      {.file = "latin1.gpx", .name = "Café à Zürich", .segments = {2}},
      {.file = "utf8-bom-crlf.gpx",
       .line = 8,
       .name = "Byte order mark",
       .source = NameSource::kMetadata,
       .segments = {3},
       .skipped = 1,
       .warnings = {ReadWarningKind::kSkippedPoints}},
      // broken documents: what was read is kept, unless the caller asks for all or nothing
      {.file = "truncated.gpx",
       .line = 9,
       .name = "Cut short",
       .segments = {3},
       .warnings = {ReadWarningKind::kEndedEarly}},
      {.file = "truncated.gpx",
       .options = {.keep_partial = false},
       .failure = ReadFailure::kEndedEarly,
       .line = 9},
      {.file = "malformed-after-points.gpx",
       .line = 7,
       .name = "malformed-after-points",
       .source = NameSource::kFileName,
       .segments = {2},
       .warnings = {ReadWarningKind::kMalformed}},
      {.file = "malformed-after-points.gpx",
       .options = {.keep_partial = false},
       .failure = ReadFailure::kMalformed,
       .line = 7},
      {.file = "deep-nesting.gpx",
       .line = 4,
       .name = "Deep junk",
       .segments = {2},
       .warnings = {ReadWarningKind::kMalformed}},
      // refused
      {.file = "not-gpx.kml", .failure = ReadFailure::kNotGpx},
      {.file = "not-xml.json", .failure = ReadFailure::kNotXml},
      {.file = "no-points.gpx", .failure = ReadFailure::kNoPoints},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    // A folder is put in front of the file name, so a name drawn from the file, as for
    // unnamed-ride.gpx, must come from the stem alone.
    const auto result = read_gpx(read_fixture(c.file), std::string("some/folder/") + c.file, c.options);
    // For a refusal only the kind, the line and a non-empty message are checked.
    if (c.failure) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().kind, *c.failure);
      EXPECT_EQ(result.error().line, c.line);
      EXPECT_FALSE(result.error().message.empty());
      continue;
    }
    // The error message is streamed only if the assertion fails, so an unexpected refusal shows
    // why it happened.
    ASSERT_TRUE(result.ok()) << result.error().message;
    const TrackDocument& d = result.value();
    EXPECT_EQ(d.track.name, c.name);
    EXPECT_EQ(d.name_source, c.source);
    EXPECT_EQ(segment_sizes(d.track), c.segments);
    EXPECT_EQ(d.skipped_points, c.skipped);
    EXPECT_EQ(d.from_routes, c.from_routes);
    // Warning kinds are compared as an ordered list, so both their count and their order must
    // match.
    std::vector<ReadWarningKind> kinds;
    for (const ReadWarning& w : d.warnings) kinds.push_back(w.kind);
    EXPECT_EQ(kinds, c.warnings);
    // The expected line applies to the first warning only, and the document's summary message must
    // contain that warning's text.
    if (!d.warnings.empty()) {
      EXPECT_EQ(d.warnings[0].line, c.line);
      EXPECT_NE(d.message.find(d.warnings[0].message), std::string::npos)
          << "the summary carries the warnings";
    }
    // Even a read with no warnings carries a non-empty summary message.
    EXPECT_FALSE(d.message.empty());
  }
}

TEST(GpxReader, ReadsEveryValueOfEachPoint) {
  const auto result = read_gpx(read_fixture("prefixed-gpx11.gpx"), "prefixed-gpx11.gpx");
  ASSERT_TRUE(result.ok());
  constexpr double t0 = 1714557600;  // 2024-05-01T10:00:00Z
  // Rows 0 to 2 form the first segment, then come segments of two rows and one row. kNaN marks a
  // point without elevation or time. Times are seconds held as doubles, so the half second in row
  // 2 is kept.
  const std::vector<Point> expected = {
      {50.0, 14.0, 200, t0},          {50.001, 14.0, 205.5, t0 + 10},  // "+02:00" offset
      {50.002, 14.0, 210, t0 + 20.5},  // no zone, fractional seconds; elevation in CDATA
      {-33.9, 151.2, kNaN, kNaN},     {-33.91, 151.2, kNaN, t0 + 300}, {-33.92, 151.21, 5, kNaN},
  };
  const std::vector<Point> got = points_of(result.value().track);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Latitude and longitude are never absent here, so plain equality is used. Elevation and time
    // go through same because of the NaN rows.
    EXPECT_EQ(got[i].lat, expected[i].lat) << i;
    EXPECT_EQ(got[i].lon, expected[i].lon) << i;
    EXPECT_TRUE(same(got[i].ele, expected[i].ele)) << i << ": " << got[i].ele;
    EXPECT_TRUE(same(got[i].time, expected[i].time)) << i << ": " << got[i].time;
  }
}

TEST(GpxReader, GivesTheSamePointsInEveryEncoding) {
  // Both fixtures expect the same name in ReadsTheFixtures. Here their points must also match row
  // for row, absent values included.
  const auto le = read_gpx(read_fixture("utf16le-bom.gpx"), "a.gpx");
  const auto be = read_gpx(read_fixture("utf16be-bom.gpx"), "b.gpx");
  ASSERT_TRUE(le.ok() && be.ok());
  const std::vector<Point> a = points_of(le.value().track), b = points_of(be.value().track);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(same_points(a, b, a.size()));
  // The second point is also pinned to fixed values, so a decoding that garbled both files the
  // same way would still fail.
  EXPECT_EQ(a[1].lat, 49.201);
  EXPECT_EQ(a[1].time, 1714557610);
}

// Cut anywhere, a document gives either a refusal or the points before the cut: never other
// points, never more than the whole, and more of the document never gives fewer points.
TEST(GpxReader, AnyCutGivesAPrefixOfThePoints) {
  for (const char* file : {"prefixed-gpx11.gpx", "measured-ride.gpx", "utf16le-bom.gpx"}) {
    SCOPED_TRACE(file);
    const std::string bytes = read_fixture(file);
    // The uncut read is taken as successful, and its points are the reference that every cut is
    // compared against.
    const std::vector<Point> whole = points_of(read_gpx(bytes, file).value().track);
    std::size_t previous = 0;
    // Every proper prefix, from empty to one byte short, is read twice: leniently and with
    // keep_partial false.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      const std::string_view cut = std::string_view(bytes).substr(0, n);
      const auto lenient = read_gpx(cut, file);
      const auto strict = read_gpx(cut, file, {.keep_partial = false});
      // A refusal may only say that the input is not XML, ended early, or has no points. It is
      // allowed only while no shorter cut has given points, because a longer cut must never lose
      // them.
      if (!lenient.ok()) {
        const ReadFailure kind = lenient.error().kind;
        EXPECT_TRUE(kind == ReadFailure::kNotXml || kind == ReadFailure::kEndedEarly ||
                    kind == ReadFailure::kNoPoints)
            << "cut at " << n << ": " << lenient.error().message;
        EXPECT_EQ(previous, 0u) << "cut at " << n << " lost the points of a shorter cut";
        continue;
      }
      const std::vector<Point> got = points_of(lenient.value().track);
      // A cut may hold fewer points than the whole but never more, and the points it holds must
      // equal the leading points of the whole.
      ASSERT_LE(got.size(), whole.size()) << "cut at " << n;
      EXPECT_TRUE(same_points(got, whole, got.size())) << "cut at " << n;
      // previous holds the count from the last accepted cut, so the number of points must never
      // fall as n grows.
      EXPECT_GE(got.size(), previous) << "cut at " << n;
      previous = got.size();
      // If the strict read accepts a cut, no point may be missing. If it refuses, the lenient
      // result must report at least one warning.
      if (strict.ok()) {
        EXPECT_EQ(got.size(), whole.size()) << "cut at " << n << ": all or nothing";
      } else {
        EXPECT_FALSE(lenient.value().warnings.empty()) << "cut at " << n << ": a partial read says so";
      }
    }
    // The longest cut lacks only the last byte, and by then every point must have been read.
    EXPECT_EQ(previous, whole.size());
  }
}

std::string gpx(std::string_view body) {
  return "<?xml version='1.0'?>\n<gpx version='1.1' xmlns='http://www.topografix.com/GPX/1/1'>" +
         std::string(body) + "</gpx>";
}

// One trkpt element placed after a valid first point. An empty read means the point must be
// skipped; the document must not be refused.
struct PointCase {
  const char* what;
  std::string point;                         // one trkpt element
  std::optional<Point> read = std::nullopt;  // nothing: skipped
};

TEST(GpxReader, ChecksEachPointAtTheLeaf) {
  // Exactly 90 and -180, signed zero, a character reference and surrounding white space are
  // accepted. Out-of-range, overflowing, empty, NaN, comma-decimal, missing and prefixed
  // coordinates make the point skipped. Only ele and time directly inside trkpt count, so the ele
  // inside extensions is ignored and 3 is read. An unreadable or out-of-range ele or time becomes
  // NaN but keeps the point.
  const PointCase cases[] = {
      {.what = "the corners of the map",
       .point = "<trkpt lat='90' lon='-180'/>",
       .read = Point{90, -180, kNaN, kNaN}},
      {.what = "negative zero is zero",
       .point = "<trkpt lat='-0' lon='-0.0'/>",
       .read = Point{0, 0, kNaN, kNaN}},
      {.what = "a reference in a coordinate",
       .point = "<trkpt lat='&#53;0' lon='1'/>",
       .read = Point{50, 1, kNaN, kNaN}},
      {.what = "white space around coordinates",
       .point = "<trkpt lat=' 5 ' lon='\n6'/>",
       .read = Point{5, 6, kNaN, kNaN}},
      {.what = "latitude beyond the pole", .point = "<trkpt lat='90.0000001' lon='0'/>"},
      {.what = "longitude beyond the antimeridian", .point = "<trkpt lat='0' lon='-180.5'/>"},
      {.what = "absurd latitude", .point = "<trkpt lat='1e999' lon='0'/>"},
      {.what = "empty latitude", .point = "<trkpt lat='' lon='0'/>"},
      {.what = "NaN longitude", .point = "<trkpt lat='0' lon='NaN'/>"},
      {.what = "decimal comma", .point = "<trkpt lat='50,1' lon='14,2'/>"},
      {.what = "no longitude", .point = "<trkpt lat='0'/>"},
      {.what = "a prefixed lat is another attribute", .point = "<trkpt x:lat='1' lon='0'/>"},
      {.what = "elevation and time",
       .point = "<trkpt lat='1' lon='2'><ele>-12.5</ele><time>1970-01-01T00:01:00Z</time></trkpt>",
       .read = Point{1, 2, -12.5, 60}},
      {.what = "empty elevation and time",
       .point = "<trkpt lat='1' lon='2'><ele/><time></time></trkpt>",
       .read = Point{1, 2, kNaN, kNaN}},
      {.what = "absurd elevation is absent",
       .point = "<trkpt lat='1' lon='2'><ele>1e40</ele></trkpt>",
       .read = Point{1, 2, kNaN, kNaN}},
      {.what = "unreadable time is absent",
       .point = "<trkpt lat='1' lon='2'><time>yesterday</time></trkpt>",
       .read = Point{1, 2, kNaN, kNaN}},
      {.what = "extensions and unknown children",
       .point = "<trkpt lat='1' "
                "lon='2'><extensions><hr>150</hr><ele>9</ele></extensions><sat>7</sat><ele>3</ele></trkpt>",
       .read = Point{1, 2, 3, kNaN}},
  };
  for (const PointCase& c : cases) {
    // A valid point at 10,10 comes first, so skipping the case's point still leaves one point and
    // the document is not refused for having none.
    const std::string document = gpx("<trk><trkseg><trkpt lat='10' lon='10'/>" + c.point + "</trkseg></trk>");
    const auto result = read_gpx(document, "p.gpx");
    ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().message;
    const std::vector<Point> got = points_of(result.value().track);
    if (!c.read) {
      // When skipped, only the leading point remains, and skipped_points counts exactly the one
      // rejected.
      EXPECT_EQ(got.size(), 1u) << c.what;
      EXPECT_EQ(result.value().skipped_points, 1u) << c.what;
      continue;
    }
    ASSERT_EQ(got.size(), 2u) << c.what;
    EXPECT_EQ(result.value().skipped_points, 0u) << c.what;
    // Braced one-row vectors let the second point be compared with NaN-aware equality.
    EXPECT_TRUE(same_points({got[1]}, {*c.read}, 1))
        << c.what << ": " << got[1].lat << " " << got[1].lon << " " << got[1].ele << " " << got[1].time;
    // Every accepted latitude here is zero or positive, and == cannot tell -0 from 0. So a set
    // sign bit can only mean a negative zero was kept.
    EXPECT_FALSE(std::signbit(got[1].lat)) << c.what;
  }
}

// An inline document, the file name it is read under, and the name and name source expected.
struct NameCase {
  const char* what;
  std::string document;
  std::string file_name;
  std::string name;
  NameSource source;
};

TEST(GpxReader, NamesTheTrack) {
  const std::string points = "<trkseg><trkpt lat='1' lon='1'/></trkseg>";
  // The cases give the order of preference. First comes the first track with a non-blank name,
  // even a track without points. Then comes the GPX 1.1 metadata name or a top-level GPX 1.0 name,
  // then the file stem, then a fixed fallback. A blank track name falls through, and a route name
  // does not name the track here.
  const NameCase cases[] = {
      {.what = "the first track with a name",
       .document = gpx("<metadata><name>M</name></metadata><trk>" + points +
                       "</trk><trk><name>B</name></trk><trk><name>C</name></trk>"),
       .file_name = "f.gpx",
       .name = "B",
       .source = NameSource::kTrack},
      {.what = "GPX 1.1 metadata name",
       .document = gpx("<metadata><name>M</name></metadata><trk><name> </name>" + points + "</trk>"),
       .file_name = "f.gpx",
       .name = "M",
       .source = NameSource::kMetadata},
      {.what = "GPX 1.0 document name",
       .document = gpx("<name>Old</name><trk>" + points + "</trk>"),
       .file_name = "f.gpx",
       .name = "Old",
       .source = NameSource::kMetadata},
      {.what = "a route's name does not name a track",
       .document = gpx("<rte><name>R</name><rtept lat='1' lon='1'/></rte><trk>" + points + "</trk>"),
       .file_name = "dir\\ride.2024.GPX",
       .name = "ride.2024",
       .source = NameSource::kFileName},
      {.what = "white space is folded",
       .document = gpx("<trk><name>\n  Morning\t\tride \r\n</name>" + points + "</trk>"),
       .file_name = "f.gpx",
       .name = "Morning ride",
       .source = NameSource::kTrack},
      {.what = "control characters are dropped",
       .document = gpx("<trk><name>a&#1;b&#x7F;c</name>" + points + "</trk>"),
       .file_name = "f.gpx",
       .name = "abc",
       .source = NameSource::kTrack},
      {.what = "long names are cut on a character boundary",
       .document = gpx("<trk><name>a" +
                       [] {
                         std::string s;
                         // The input is a followed by 600 é, two bytes each in UTF-8, for 1201
                         // bytes. The expected name is a followed by 499 é, 999 bytes, so no
                         // two-byte character is split.
                         for (int i = 0; i < 600; ++i) s += "é";
                         return s;
                       }() +
                       "</name>" + points + "</trk>"),
       .file_name = "f.gpx",
       .name = "a" +
               [] {
                 std::string s;
                 for (int i = 0; i < 499; ++i) s += "é";
                 return s;
               }(),
       .source = NameSource::kTrack},
      {.what = "no name, no file name",
       .document = gpx("<trk>" + points + "</trk>"),
       .file_name = "",
       .name = "Untitled track",
       .source = NameSource::kFileName},
  };
  // Each case is read under its own file name, so the file-name fallback, including an empty file
  // name, is checked as well.
  for (const NameCase& c : cases) {
    const auto result = read_gpx(c.document, c.file_name);
    ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().message;
    EXPECT_EQ(result.value().track.name, c.name) << c.what;
    EXPECT_EQ(result.value().name_source, c.source) << c.what;
  }
}

// A document that must be refused, with the failure kind and line expected. Cases that leave line
// at 0 expect the error to carry 0, even for one-line input such as <gpx/>.
struct RefusalCase {
  const char* what;
  std::string bytes;
  ReadFailure failure;
  std::size_t line = 0;
};

TEST(GpxReader, RefusesWhatIsNotAGpxTrack) {
  // Empty, blank or binary input, input broken before the root, and a declaration alone are not
  // XML. A root other than gpx is not GPX. A gpx root, prefixed or not, with no usable track or
  // route point has no points, and waypoints or points inside extensions do not count. Input that
  // ends or breaks before any point is refused with kEndedEarly or kMalformed, since nothing can
  // be kept.
  const RefusalCase cases[] = {
      {.what = "empty", .bytes = "", .failure = ReadFailure::kNotXml},
      {.what = "white space", .bytes = " \n\t", .failure = ReadFailure::kNotXml},
      {.what = "binary", .bytes = std::string("\x89PNG\r\n\x1A\n\0\0", 10), .failure = ReadFailure::kNotXml},
      {.what = "a ZIP archive", .bytes = std::string("PK\x03\x04\x14\0", 6), .failure = ReadFailure::kNotXml},
      {.what = "broken before the root",
       .bytes = "<?xml version='1.0'?>\n<<gpx/>",
       .failure = ReadFailure::kNotXml,
       .line = 2},
      {.what = "a declaration only", .bytes = "<?xml version='1.0'?>", .failure = ReadFailure::kNotXml},
      {.what = "HTML", .bytes = "<!DOCTYPE html><html><body></body></html>", .failure = ReadFailure::kNotGpx},
      {.what = "an empty gpx", .bytes = "<gpx/>", .failure = ReadFailure::kNoPoints},
      {.what = "prefixed empty gpx",
       .bytes = "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1'></g:gpx>",
       .failure = ReadFailure::kNoPoints},
      {.what = "waypoints only", .bytes = gpx("<wpt lat='1' lon='1'/>"), .failure = ReadFailure::kNoPoints},
      {.what = "points inside extensions only",
       .bytes = gpx("<extensions><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk></extensions>"),
       .failure = ReadFailure::kNoPoints},
      {.what = "no valid position",
       .bytes = gpx("\n<trk><trkseg>\n<trkpt lat='x' lon='1'/><trkpt lon='1'/></trkseg></trk>"),
       .failure = ReadFailure::kNoPoints,
       .line = 4},
      {.what = "ends before any point",
       .bytes = "<?xml version='1.0'?>\n<gpx><trk><trkseg><trkpt lat='1'",
       .failure = ReadFailure::kEndedEarly,
       .line = 2},
      {.what = "broken before any point",
       .bytes = gpx("<trk><trkseg></trk>"),
       .failure = ReadFailure::kMalformed,
       .line = 2},
  };
  for (const RefusalCase& c : cases) {
    const auto result = read_gpx(c.bytes, "x.gpx");
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().kind, c.failure) << c.what << ": " << result.error().message;
    EXPECT_EQ(result.error().line, c.line) << c.what << ": " << result.error().message;
    EXPECT_FALSE(result.error().message.empty()) << c.what;
  }
}

TEST(GpxReader, WarnsAboutAnUnsupportedEncoding) {
  // An encoding the reader does not handle is not a refusal. The point is still read, and exactly
  // one warning names the declared encoding.
  const auto result = read_gpx(
      "<?xml version='1.0' encoding='KOI8-R'?><gpx><trk><trkseg><trkpt lat='1' "
      "lon='2'/></trkseg></trk></gpx>",
      "k.gpx");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result.value().warnings.size(), 1u);
  EXPECT_EQ(result.value().warnings[0].kind, ReadWarningKind::kUnsupportedEncoding);
  EXPECT_NE(result.value().warnings[0].message.find("KOI8-R"), std::string::npos);
}

TEST(GpxReader, FileStems) {
  const struct {
    const char* file_name;
    const char* stem;
  } cases[] = {
      {"ride.gpx", "ride"},
      {"rides/2024/Evening loop.gpx", "Evening loop"},
      {"C:\\rides\\a.b.gpx", "a.b"},
      {"noextension", "noextension"},
      {".gpx", ".gpx"},
      {"dir/", ""},
      {"bad\xFF.gpx", "bad\uFFFD"},
  };
  // The stem is what follows the last / or \, less its final extension in either case. A leading
  // dot does not start an extension, so .gpx stays whole. A trailing separator leaves an empty
  // stem, and an invalid UTF-8 byte becomes U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(file_stem(c.file_name), c.stem) << c.file_name;
}

}  // namespace
}  // namespace talvenor::engine
