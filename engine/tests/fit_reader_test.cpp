/*
 * Tests read_fit on files written byte by byte with FitBuilder: ride() defines a file id and the
 * record, event and lap layouts, point() and ride_with_pause() append data messages, and file()
 * wraps them in a header and checksum. Each test then reads the bytes and checks positions, times
 * and elevations, how timer events split segments, which warnings damaged files raise, and which
 * inputs are refused with what message. Since define() replaces the layout of a local type,
 * messages must follow the definition they are meant to use.
 */
#include "fit_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fit_builder.h"

namespace talvenor::engine {
namespace {

using testing::FitBuilder;
using testing::kFitEpochUnix;
using testing::semicircles;

// Global message numbers passed to define(); the reader picks records, events and laps by these.
constexpr std::uint16_t kFileId = 0, kLap = 19, kRecord = 20, kEvent = 21;
constexpr std::int64_t kStart = 1714730400;  // 2024-05-03T10:00:00Z
// The all-ones positive 4-byte value, used as the position of a record that has none.
constexpr std::int64_t kInvalid32 = 0x7FFFFFFF;

std::int64_t fit_time(std::int64_t unix_seconds) {
  return unix_seconds - kFitEpochUnix;
}
// Altitude as stored in the 2-byte and enhanced 4-byte fields: offset by 500 m and scaled by 5, so
// 34.2 m becomes llround(534.2 × 5) = 2671.
std::int64_t altitude(double metres) {
  return std::llround((metres + 500) * 5);
}

// A file id, then records 0: timestamp, lat, lon, altitude, enhanced altitude; 1: timer events;
// 2: laps.
FitBuilder ride() {
  FitBuilder b;
  // Local type 0 is first a file id, then redefined as the record layout on the next line.
  b.define(0, kFileId, {{0, 1}}).message(0, {4});
  b.define(0, kRecord, {{253, 4}, {0, 4}, {1, 4}, {2, 2}, {78, 4}});
  b.define(1, kEvent, {{253, 4}, {0, 1}, {1, 1}});
  b.define(2, kLap, {{253, 4}, {254, 2}});
  return b;
}

FitBuilder& point(FitBuilder& b, int second, double lat, double lon, double ele = 100) {
  // The same encoded altitude goes into both altitude fields, so either one gives the expected
  // elevation.
  return b.message(0, {fit_time(kStart + second), semicircles(lat), semicircles(lon), altitude(ele), altitude(ele)});
}

std::string ride_with_pause() {
  FitBuilder b = ride();
  // Event field 1 is 0 for a timer start and 4 for a stop of all timers, per the comments below;
  // points 0 to 2, then the stop, then points 61 and 62 give segments of 3 and 2.
  b.message(1, {fit_time(kStart), 0, 0});  // timer start
  point(b, 0, 52.5, 13.4);
  point(b, 1, 52.5001, 13.4);
  b.message(2, {fit_time(kStart + 1), 0});  // a lap does not split
  point(b, 2, 52.5002, 13.4);
  b.message(1, {fit_time(kStart + 3), 0, 4});  // timer stop all
  b.message(1, {fit_time(kStart + 60), 0, 0});
  point(b, 61, 52.5003, 13.4);
  point(b, 62, 52.5004, 13.4);
  return b.file();
}

std::vector<std::size_t> segment_sizes(const TrackPoints& p) {
  EXPECT_TRUE(p.view().well_formed());
  std::vector<std::size_t> sizes;
  // segment_starts holds one more entry than there are segments, so {0, 3, 5} gives sizes {3, 2}.
  for (std::size_t s = 0; s < p.segment_count(); ++s) sizes.push_back(p.segment_starts[s + 1] - p.segment_starts[s]);
  return sizes;
}

std::vector<ReadWarningKind> warning_kinds(const TrackDocument& d) {
  std::vector<ReadWarningKind> kinds;
  for (const ReadWarning& w : d.warnings) kinds.push_back(w.kind);
  return kinds;
}

TEST(FitReader, ChecksumIsCrc16Arc) {
  // The standard check value of CRC-16/ARC for the digits 1 to 9, and 0 for no input since the
  // register starts at 0.
  EXPECT_EQ(fit_crc("123456789"), 0xBB3D);
  EXPECT_EQ(fit_crc(""), 0);
}

TEST(FitReader, ReadsPositionsTimesAndElevations) {
  FitBuilder b = ride();
  point(b, 0, 52.5, 13.4, 34.2);
  // Only the plain altitude: it is taken. Only the enhanced altitude: it is taken.
  b.message(0, {fit_time(kStart + 1), semicircles(-33.9), semicircles(-151.2), altitude(12), 0xFFFFFFFF});
  b.message(0, {fit_time(kStart + 2), semicircles(-33.9), semicircles(-151.2), 0xFFFF, altitude(9000)});
  // Both times and both altitudes are invalid, yet the point is kept with NaN elevation and the
  // previous record's time.
  b.message(0, {0xFFFFFFFF, semicircles(1), semicircles(2), 0xFFFF, 0xFFFFFFFF});  // no time, no elevation
  const auto read = read_fit(b.file(), "rides/Morning.fit");
  ASSERT_TRUE(read.ok()) << read.error().message;
  const TrackDocument& d = read.value();
  const TrackPoints& p = d.track.points;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p.lat[0], 52.5, 1e-7);
  EXPECT_NEAR(p.lon[0], 13.4, 1e-7);
  EXPECT_NEAR(p.ele[0], 34.2, 1e-4);
  EXPECT_EQ(p.time[0], kStart);
  EXPECT_NEAR(p.lat[1], -33.9, 1e-7);
  EXPECT_NEAR(p.lon[1], -151.2, 1e-7);
  EXPECT_NEAR(p.ele[1], 12, 1e-4);
  EXPECT_NEAR(p.ele[2], 9000, 1e-3);
  EXPECT_TRUE(std::isnan(p.ele[3]));
  EXPECT_EQ(p.time[3], kStart + 2) << "a record without its own time keeps the last one";
  // With no name in the file, the track is named from the file name without its directory or
  // extension.
  EXPECT_EQ(d.track.name, "Morning");
  EXPECT_EQ(d.name_source, NameSource::kFileName);
  EXPECT_TRUE(d.warnings.empty());
  EXPECT_EQ(d.message, "Read 4 points in 1 segment.");
}

TEST(FitReader, CompressedTimestampsDeveloperFieldsAndByteOrder) {
  FitBuilder b;
  // Local type 3 is big-endian and carries developer fields of 2 and 5 bytes, seven bytes the
  // reader must skip by the definition's sizes.
  b.define(3, kRecord, {{253, 4}, {0, 4}, {1, 4}}, /*big_endian=*/true, /*developer_widths=*/{2, 5});
  b.message(3, {fit_time(kStart) | 0x1C, semicircles(45), semicircles(7)});  // time ends in 0b11100
  b.define(2, kRecord, {{0, 4}, {1, 4}, {2, 2}});
  // The compressed offset 30 is compared with the low five bits of the last time, 28, giving +2 s.
  b.compressed(2, 0x1E, {semicircles(45.001), semicircles(7), altitude(5)});  // +2 s
  // Offset 1 is below 30, so the five-bit counter wrapped: 32 − 30 + 1 = 3 s more, making t0 + 5.
  b.compressed(2, 0x01, {semicircles(45.002), semicircles(7), altitude(6)});  // rolls over: +3 s
  // The 12-byte header has no header checksum, so the reader must accept both header lengths.
  const auto read = read_fit(b.file(/*long_header=*/false), "x.fit");
  ASSERT_TRUE(read.ok()) << read.error().message;
  const TrackPoints& p = read.value().track.points;
  ASSERT_EQ(p.size(), 3u);
  const double t0 = static_cast<double>((fit_time(kStart) | 0x1C) + kFitEpochUnix);
  EXPECT_EQ(std::vector<double>(p.time.begin(), p.time.end()), (std::vector<double>{t0, t0 + 2, t0 + 5}));
  EXPECT_NEAR(p.lat[0], 45, 1e-7);
  EXPECT_NEAR(p.lon[0], 7, 1e-7);
  EXPECT_NEAR(p.lat[2], 45.002, 1e-7);
  EXPECT_NEAR(p.ele[2], 6, 1e-4);
}

struct RideCase {
  const char* label;
  std::string bytes;
  std::vector<std::size_t> segments;
  std::vector<ReadWarningKind> warnings = {};
};

TEST(FitReader, SegmentsAndDamage) {
  const std::string paused = ride_with_pause();
  std::string bad_crc = paused;
  // Flipping bits in the final byte breaks only the stored checksum; every point is still read,
  // with a warning.
  bad_crc.back() = static_cast<char>(bad_crc.back() ^ 0x55);
  std::string bad_data = paused;
  bad_data[bad_data.size() - 10] ^= 0x01;  // a bit of the last record's altitude
  FitBuilder undefined = ride();
  point(undefined, 0, 1, 1);
  // Local type 9 is never defined, so the reader cannot know the message's size and stops there
  // with kMalformed, keeping only the first point.
  undefined.message(9, {});
  point(undefined, 1, 1, 1);
  FitBuilder gaps = ride();
  point(gaps, 0, 1, 1);
  point(gaps, 3600, 1, 1.1);  // an hour later, without a timer stop: one segment
  // Each copy has its own header and checksum, and the second file starts a new segment even
  // though its times repeat.
  std::string chained = paused + paused;
  const RideCase cases[] = {
      {"a lap does not split, a timer stop does", paused, {3, 2}},
      {"a gap in time does not split", gaps.file(), {2}},
      {"chained files each start a segment", chained, {3, 2, 3, 2}},
      {"bad checksum", bad_crc, {3, 2}, {ReadWarningKind::kBadChecksum}},
      {"damaged data", bad_data, {3, 2}, {ReadWarningKind::kBadChecksum}},
      {"cut inside a record", paused.substr(0, paused.size() - 8), {3, 1}, {ReadWarningKind::kEndedEarly}},
      {"cut before the checksum", paused.substr(0, paused.size() - 2), {3, 2}, {ReadWarningKind::kEndedEarly}},
      {"an undefined local type", undefined.file(), {1}, {ReadWarningKind::kMalformed}},
  };
  // Cutting 8 bytes removes the checksum and part of the last record, so that record is dropped;
  // cutting 2 removes only the checksum and keeps all five points.
  for (const RideCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_fit(c.bytes, "ride.fit");
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(segment_sizes(read.value().track.points), c.segments);
    EXPECT_EQ(warning_kinds(read.value()), c.warnings);
  }
}

struct RefusalCase {
  const char* label;
  std::string bytes;
  ReadFailure failure;
  const char* message;
};

// A position outside the globe leaves its record out with a warning that counts such records;
// a record that has no position (the invalid value) is passed over without one.
TEST(FitReader, CountsRecordsWithPositionsOutOfRange) {
  FitBuilder b = ride();
  point(b, 0, 52.5, 13.4);
  b.message(0, {fit_time(kStart + 1), kInvalid32, kInvalid32, altitude(10), altitude(10)});
  // One more than 2^30 semicircles below zero is just south of −90°, outside the globe.
  for (int i = 2; i < 5; ++i) b.message(0, {fit_time(kStart + i), -(std::int64_t{1} << 30) - 1, 0, altitude(10), altitude(10)});
  point(b, 5, 52.5001, 13.4);
  const auto read = read_fit(b.file(), "ride.fit");
  ASSERT_TRUE(read.ok()) << read.error().message;
  const TrackDocument& d = read.value();
  EXPECT_EQ(d.track.points.size(), 2u);
  EXPECT_EQ(warning_kinds(d), std::vector<ReadWarningKind>{ReadWarningKind::kSkippedPoints});
  EXPECT_EQ(d.warnings[0].message.rfind("Skipped 3 records with a position out of range (the first at byte ", 0), 0u)
      << d.warnings[0].message;

  FitBuilder one = ride();
  point(one, 0, 52.5, 13.4);
  // One record out of range uses the singular wording and names its byte instead of the first one.
  one.message(0, {fit_time(kStart + 1), semicircles(90) + 1, 0, altitude(10), altitude(10)});
  const auto single = read_fit(one.file(), "ride.fit");
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(single.value().warnings.at(0).message.rfind("Skipped 1 record with a position out of range (byte ", 0), 0u)
      << single.value().warnings.at(0).message;
}

TEST(FitReader, RefusesFilesWithoutATrack) {
  FitBuilder indoor = ride();
  // Local type 4 has time and altitude but no position fields; with the record whose position is
  // invalid, this makes the two position-less records counted in the message.
  indoor.define(4, kRecord, {{253, 4}, {2, 2}});  // a trainer: time and altitude only
  indoor.message(4, {fit_time(kStart), altitude(10)});
  indoor.message(0, {fit_time(kStart + 1), kInvalid32, kInvalid32, altitude(10), altitude(10)});
  FitBuilder empty = ride();
  FitBuilder one = ride();
  point(one, 0, 1, 1);
  const std::string one_file = one.file();
  const RefusalCase cases[] = {
      {"empty", "", ReadFailure::kNotXml, "The file is empty."},
      {"not FIT", "<gpx></gpx>   ", ReadFailure::kNotXml, "The file is not a FIT file."},
      {"indoor ride", indoor.file(), ReadFailure::kNoPositions,
       "The file has no positions, only 2 records without one (an indoor ride?)."},
      {"no records", empty.file(), ReadFailure::kNoPoints, "The file has no track points."},
      {"cut before the first point", one_file.substr(0, one_file.size() - 10), ReadFailure::kEndedEarly,
       "The file ends early (byte 73, before any point)."},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_fit(c.bytes, "ride.fit");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, c.failure);
    EXPECT_EQ(read.error().message, c.message);
  }
}

TEST(FitReader, RecognisesFitHeaders) {
  const std::string file = ride_with_pause();
  EXPECT_TRUE(looks_like_fit(file));
  EXPECT_TRUE(looks_like_fit(FitBuilder().file(false)));
  // Eleven bytes are too short for either header length, and a first byte of 13 is neither 12 nor
  // 14.
  EXPECT_FALSE(looks_like_fit(file.substr(0, 11)));
  EXPECT_FALSE(looks_like_fit(std::string("\x0D") + file.substr(1)));
  EXPECT_FALSE(looks_like_fit("<?xml version=\"1.0\"?><gpx/>"));
}

}  // namespace
}  // namespace talvenor::engine
