/*
 * Checks read_tcx, which reads a Training Center XML document into one named track whose points
 * are split into segments, along with warnings, or else a typed failure. Documents are built as
 * strings: trackpoint makes one point, database wraps content in the root element, and two_laps
 * and course give whole documents. One table compares the track name, the segment sizes from
 * segment_sizes and the warning kinds. A second table checks which ReadFailure each unusable input
 * gives.
 */
#include "tcx_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace talvenor::engine {
namespace {

// Numbers go through std::to_string, which writes six decimals, so 52.5001 becomes "52.500100".
// Every point carries a heart rate, which no test checks.
std::string trackpoint(const char* time, double lat, double lon, double ele) {
  return std::string("<Trackpoint><Time>") + time + "</Time><Position><LatitudeDegrees>" + std::to_string(lat) +
         "</LatitudeDegrees><LongitudeDegrees>" + std::to_string(lon) + "</LongitudeDegrees></Position><AltitudeMeters>" +
         std::to_string(ele) + "</AltitudeMeters><HeartRateBpm><Value>120</Value></HeartRateBpm></Trackpoint>";
}

// The root element declares a default namespace, so the elements inside stay unprefixed unless a
// case adds its own prefix.
std::string database(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n" +
         inner + "\n</TrainingCenterDatabase>\n";
}

// Two laps, the second with a second Track after a timer stop, and a point during the pause
// without a position.
std::string two_laps() {
  // The trackpoint with no Position is expected to be dropped without a warning. The second lap's
  // first Track then gives one point, which joins the first lap's two to make a segment of 3. The
  // following Track opens a segment of 1.
  return database(
      "<Activities><Activity Sport=\"Biking\"><Id>2024-05-03T10:00:00Z</Id>"
      "<Lap StartTime=\"2024-05-03T10:00:00Z\"><TotalTimeSeconds>2</TotalTimeSeconds><Track>" +
      trackpoint("2024-05-03T10:00:00Z", 52.5, 13.4, 34.5) + trackpoint("2024-05-03T10:00:01Z", 52.5001, 13.4, 35) +
      "</Track></Lap><Lap StartTime=\"2024-05-03T10:00:02Z\"><Track>" + trackpoint("2024-05-03T10:00:02Z", 52.5002, 13.4, 35) +
      "<Trackpoint><Time>2024-05-03T10:00:03Z</Time><HeartRateBpm><Value>99</Value></HeartRateBpm></Trackpoint>"
      "</Track><Track>" +
      trackpoint("2024-05-03T10:01:00Z", 52.5003, 13.4, 36) + "</Track></Lap><Creator><Name>Edge</Name></Creator></Activity></Activities>");
}

// The Name has spaces and a tab, which are expected to be trimmed and folded to "Lakes loop". The
// Track sits directly in the Course, and the CoursePoint's position is not counted, since the case
// expects one segment of 2.
std::string course() {
  return database(
      "<Folders/><Courses><Course><Name>  Lakes\tloop </Name><Lap><TotalTimeSeconds>0</TotalTimeSeconds></Lap><Track>" +
      trackpoint("2024-05-03T10:00:00Z", 47.1, 8.2, 400) + trackpoint("2024-05-03T10:00:10Z", 47.11, 8.2, 401) +
      "</Track><CoursePoint><Name>Summit</Name><Position><LatitudeDegrees>47</LatitudeDegrees><LongitudeDegrees>8</LongitudeDegrees></Position></CoursePoint></Course></Courses>");
}

// segment_starts holds segment_count() + 1 offsets, and each size is the difference of two
// neighbours, so {0, 3, 4} gives {3, 1}.
std::vector<std::size_t> segment_sizes(const TrackPoints& p) {
  EXPECT_TRUE(p.view().well_formed());
  std::vector<std::size_t> sizes;
  for (std::size_t s = 0; s < p.segment_count(); ++s) sizes.push_back(p.segment_starts[s + 1] - p.segment_starts[s]);
  return sizes;
}

// warnings defaults to empty, so a case that lists no kinds also checks that nothing was warned.
struct TcxCase {
  const char* label;
  std::string text;
  std::string name;
  std::vector<std::size_t> segments;
  std::vector<ReadWarningKind> warnings = {};
};

TEST(TcxReader, ReadsActivitiesAndCourses) {
  const std::string laps = two_laps();
  // Each of the two Activity elements starts its own segment, and the tcx: prefix is expected to
  // be matched like an unprefixed name.
  const std::string prefixed = database(
      "<tcx:Activities xmlns:tcx=\"x\"><tcx:Activity><tcx:Lap><tcx:Track>" + trackpoint("2024-05-03T10:00:00Z", 1, 2, 3) +
      "</tcx:Track></tcx:Lap></tcx:Activity><tcx:Activity><tcx:Lap><tcx:Track>" + trackpoint("2024-05-04T10:00:00Z", 1, 2, 3) +
      "</tcx:Track></tcx:Lap></tcx:Activity></tcx:Activities>");
  // The second Trackpoint has latitude 95, past ±90, and no time. It is dropped with a
  // kSkippedPoints warning, leaving one point.
  const std::string bad_position = database("<Activities><Activity><Lap><Track>" + trackpoint("2024-05-03T10:00:00Z", 1, 2, 3) +
                                            "<Trackpoint><Position><LatitudeDegrees>95</LatitudeDegrees><LongitudeDegrees>2"
                                            "</LongitudeDegrees></Position></Trackpoint></Track></Lap></Activity></Activities>");
  // Every case is read under the file name exports/Evening.tcx. An Activity gives no name, so the
  // track takes the file's stem, while a Course uses its own Name. The cut-short text ends before
  // the last Track, and with the default options the three points already read are kept along with
  // a kEndedEarly warning.
  const TcxCase cases[] = {
      {"two laps, a pause, a second track", laps, "Evening", {3, 1}},
      {"a course names the track", course(), "Lakes loop", {2}},
      {"prefixed names; two activities", prefixed, "Evening", {1, 1}},
      {"a position out of range", bad_position, "Evening", {1}, {ReadWarningKind::kSkippedPoints}},
      {"cut short", laps.substr(0, laps.find("</Track><Track>")), "Evening", {3}, {ReadWarningKind::kEndedEarly}},
  };
  for (const TcxCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_tcx(c.text, "exports/Evening.tcx");
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read.value().track.name, c.name);
    EXPECT_EQ(segment_sizes(read.value().track.points), c.segments);
    std::vector<ReadWarningKind> kinds;
    for (const ReadWarning& w : read.value().warnings) kinds.push_back(w.kind);
    EXPECT_EQ(kinds, c.warnings);
  }
}

// ele is a float, hence EXPECT_FLOAT_EQ, and time is whole seconds since the Unix epoch. Index 3
// is the point that opens the second Track, 60 seconds after the first point, because the
// position-less point was dropped.
TEST(TcxReader, ReadsPositionTimeAndAltitude) {
  const auto read = read_tcx(two_laps(), "a.tcx");
  ASSERT_TRUE(read.ok());
  const TrackPoints& p = read.value().track.points;
  EXPECT_DOUBLE_EQ(p.lat[0], 52.5);
  EXPECT_DOUBLE_EQ(p.lon[0], 13.4);
  EXPECT_FLOAT_EQ(p.ele[0], 34.5f);
  EXPECT_EQ(p.time[0], 1714730400);
  EXPECT_EQ(p.time[3], 1714730460);
  EXPECT_EQ(read.value().message, "Read 4 points in 2 segments.");
}

// One refusal: the ReadFailure expected instead of a track.
struct TcxRefusal {
  const char* label;
  std::string text;
  ReadFailure failure;
};

// Whitespace or a non-XML string is kNotXml, and an XML root of another format is kNotGpx. A
// document needs trackpoints (else kNoPoints) and at least one position (else kNoPositions). A
// mismatched end tag is kMalformed.
TEST(TcxReader, RefusesDocumentsWithoutATrack) {
  const TcxRefusal cases[] = {
      {"empty", "  ", ReadFailure::kNotXml},
      {"not XML", "FIT", ReadFailure::kNotXml},
      {"GPX", "<gpx><trk/></gpx>", ReadFailure::kNotGpx},
      {"no trackpoints", database("<Activities><Activity><Lap/></Activity></Activities>"), ReadFailure::kNoPoints},
      {"indoor: no positions",
       database("<Activities><Activity><Lap><Track><Trackpoint><Time>2024-05-03T10:00:00Z</Time></Trackpoint>"
                "</Track></Lap></Activity></Activities>"),
       ReadFailure::kNoPositions},
      {"broken before a point", database("<Activities><Activity><Lap></Track>"), ReadFailure::kMalformed},
  };
  for (const TcxRefusal& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_tcx(c.text, "a.tcx");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, c.failure);
    EXPECT_FALSE(read.error().message.empty());
  }
  // With keep_partial false, a document cut at 900 bytes is refused as kEndedEarly instead of
  // being kept with a warning.
  const auto strict = read_tcx(two_laps().substr(0, 900), "a.tcx", {.keep_partial = false});
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().kind, ReadFailure::kEndedEarly);
}

}  // namespace
}  // namespace talvenor::engine
