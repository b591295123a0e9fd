/*
 * Turns an ISO 8601 timestamp into epoch seconds. White space is trimmed first, then read_digits
 * reads the fixed-width date and time fields in strict order, followed by an optional fraction and
 * zone, and the whole trimmed text must be used up. Ranges are checked only after parsing. The
 * date becomes a day count through days_from_civil, to which the time of day is added and the zone
 * offset subtracted.
 */
#include "iso_time.h"

#include <cstddef>

namespace talvenor::engine {
namespace {

bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads exactly `count` digits at `p`; false when any of them is not a digit.
bool read_digits(const char*& p, const char* end, int count, int& out) {
  if (end - p < count) return false;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    // Subtracting '0' and widening through unsigned char turns every non-digit into a value above
    // 9, so one comparison rejects characters on both sides of the digits.
    const unsigned d = static_cast<unsigned char>(p[i] - '0');
    if (d > 9) return false;
    value = value * 10 + static_cast<int>(d);
  }
  p += count;
  out = value;
  return true;
}

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(int year, int month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12; parse_iso_time tests that before calling, so the table index stays
  // in range.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

long long days_from_civil(int year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day ends its year and January 2000 belongs to year
  // 1999; the next line rounds the era down for negative years. Traced for 1970-01-01: y 1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 is 0.
  const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::optional<double> parse_iso_time(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && is_xml_space(*p)) ++p;
  while (end != p && is_xml_space(end[-1])) --end;

  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(p, end, 4, year) || p == end || *p++ != '-') return std::nullopt;
  if (!read_digits(p, end, 2, month) || p == end || *p++ != '-') return std::nullopt;
  if (!read_digits(p, end, 2, day) || p == end) return std::nullopt;
  if (*p != 'T' && *p != 't' && *p != ' ') return std::nullopt;
  ++p;
  if (!read_digits(p, end, 2, hour) || p == end || *p++ != ':') return std::nullopt;
  if (!read_digits(p, end, 2, minute)) return std::nullopt;
  double fraction = 0;
  if (p != end && *p == ':') {
    ++p;
    if (!read_digits(p, end, 2, second)) return std::nullopt;
    if (p != end && (*p == '.' || *p == ',')) {
      ++p;
      // Nanoseconds are the finest a double of today's epoch seconds can tell apart; further
      // digits are read and ignored.
      long long units = 0;
      long long scale = 1;
      const char* first = p;
      for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
        // Only nine digits are kept: ".5" gives 5 over 10, and ".1234567891" stops at 123456789
        // over 10^9.
        if (scale < 1000000000) {
          units = units * 10 + (*p - '0');
          scale *= 10;
        }
      }
      // A decimal mark without digits is rejected.
      if (p == first) return std::nullopt;
      fraction = static_cast<double>(units) / static_cast<double>(scale);
    }
  }

  int offset_seconds = 0;
  if (p != end) {
    if (*p == 'Z' || *p == 'z') {
      ++p;
    } else if (*p == '+' || *p == '-') {
      const int sign = *p++ == '-' ? -1 : 1;
      int zone_hours = 0, zone_minutes = 0;
      if (!read_digits(p, end, 2, zone_hours)) return std::nullopt;
      if (p != end && *p == ':') ++p;
      // Minutes may be left out only when the text ends after the hours.
      if (p != end && !read_digits(p, end, 2, zone_minutes)) return std::nullopt;
      if (zone_hours > 14 || zone_minutes > 59) return std::nullopt;
      offset_seconds = sign * (zone_hours * 3600 + zone_minutes * 60);
    }
    if (p != end) return std::nullopt;
  }

  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > days_in_month(year, month)) {
    return std::nullopt;
  }
  // 24:00:00 is the end of the day; any other hour 24 is out of range.
  if (hour > 24 || (hour == 24 && (minute != 0 || second != 0 || fraction != 0)) || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  const long long days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Subtracting the offset turns local time into UTC, so 01:00+01:00 is midnight UTC; a second of
  // 60 simply adds one more second.
  const long long whole = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return static_cast<double>(whole) + fraction;
}

}  // namespace talvenor::engine
