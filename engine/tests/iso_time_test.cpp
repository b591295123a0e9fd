#include "iso_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace talvenor::engine {
namespace {

constexpr double kMay1st10h = 1714557600;  // 2024-05-01T10:00:00Z

struct TimeCase {
  const char* text;
  std::optional<double> seconds;  // nothing: rejected
};

TEST(IsoTime, ReadsTimestampsWithAndWithoutZones) {
  const TimeCase cases[] = {
      {.text = "2024-05-01T10:00:00Z", .seconds = kMay1st10h},
      {.text = "2024-05-01t10:00:00z", .seconds = kMay1st10h},
      {.text = "2024-05-01 10:00:00Z", .seconds = kMay1st10h},
      {.text = "  2024-05-01T10:00:00Z\n", .seconds = kMay1st10h},
      // offsets: local time minus the offset is UTC
      {.text = "2024-05-01T12:00:00+02:00", .seconds = kMay1st10h},
      {.text = "2024-05-01T05:30:00-0430", .seconds = kMay1st10h},
      {.text = "2024-05-01T11:00:00+01", .seconds = kMay1st10h},
      {.text = "2024-05-01T00:00:00+14:00", .seconds = kMay1st10h - 24 * 3600},
      // fractional seconds, with a point or a comma, any number of digits
      {.text = "2024-05-01T10:00:00.250Z", .seconds = kMay1st10h + 0.25},
      {.text = "2024-05-01T10:00:00,5Z", .seconds = kMay1st10h + 0.5},
      {.text = "2024-05-01T10:00:00.123456789012Z", .seconds = kMay1st10h + 0.123456789},
      // no zone: taken as UTC
      {.text = "2024-05-01T10:00:00", .seconds = kMay1st10h},
      {.text = "2024-05-01T10:00:00.5", .seconds = kMay1st10h + 0.5},
      // seconds left out
      {.text = "2024-05-01T10:00Z", .seconds = kMay1st10h},
      // calendar edges
      {.text = "1970-01-01T00:00:00Z", .seconds = 0},
      {.text = "1969-12-31T23:59:59Z", .seconds = -1},
      {.text = "2000-02-29T00:00:00Z", .seconds = 951782400},
      {.text = "2016-12-31T23:59:60Z", .seconds = 1483228800},  // leap second: the next second
      {.text = "2024-05-01T24:00:00Z", .seconds = 1714608000},  // end of day: next midnight
      {.text = "0001-01-01T00:00:00Z", .seconds = -62135596800},
      {.text = "9999-12-31T23:59:59Z", .seconds = 253402300799},
  };
  for (const TimeCase& c : cases) {
    const std::optional<double> got = parse_iso_time(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_NEAR(*got, *c.seconds, 1e-6) << c.text;
  }
}

TEST(IsoTime, RejectsOutOfRangeFieldsAndOtherText) {
  const char* const cases[] = {
      "",
      "2024-05-01",            // a date alone
      "2023-02-29T00:00:00Z",  // not a leap year
      "1900-02-29T00:00:00Z",  // century, not a leap year
      "2024-04-31T00:00:00Z",  // April has 30 days
      "2024-13-01T00:00:00Z",
      "2024-00-10T00:00:00Z",
      "2024-05-00T00:00:00Z",
      "2024-05-01T25:00:00Z",
      "2024-05-01T24:00:01Z",
      "2024-05-01T10:60:00Z",
      "2024-05-01T10:00:61Z",
      "2024-05-01T10:00:00+15:00",  // offsets end at 14 hours
      "2024-05-01T10:00:00+02:60",
      "24-05-01T10:00:00Z",
      "2024-5-1T10:00:00Z",
      "2024-05-01T10:00:00.Z",
      "2024-05-01T10:00:00Zjunk",
      "2024-05-01T10:00:00 Z",
      "0000-01-01T00:00:00Z",
      "2024-05-01X10:00:00Z",
      "1714557600",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_iso_time(text).has_value()) << text;
}

// Consecutive calendar days are consecutive day numbers, across months, leap days and centuries.
TEST(IsoTime, DaysFromCivilCountsEveryDay) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long long expected = days_from_civil(1600, 1, 1);
  for (int year = 1600; year <= 2400; ++year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (unsigned month = 1; month <= 12; ++month) {
      const unsigned days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
      for (unsigned day = 1; day <= days; ++day) {
        ASSERT_EQ(days_from_civil(year, month, day), expected) << year << "-" << month << "-" << day;
        ++expected;
      }
    }
  }
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
}

}  // namespace
}  // namespace talvenor::engine
