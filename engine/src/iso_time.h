// Reading ISO 8601 / xsd:dateTime timestamps as seconds since the Unix epoch.
#pragma once

#include <optional>
#include <string_view>

namespace talvenor::engine {

// Parses "YYYY-MM-DDThh:mm[:ss[.fraction]][zone]" surrounded by optional XML white space, where the
// zone is "Z", "+hh:mm", "+hhmm" or "+hh" (or with "-"); without a zone the time is taken as UTC.
// "T" may also be "t" or a space. Years 0001 to 9999; the seconds field may be 60 (a leap second,
// counted as the next second). Returns seconds since 1970-01-01T00:00:00Z (negative before it),
// or nothing when the text is not such a timestamp or a field is out of range (month 13, 31 April,
// hour 25, zone offset beyond 14 hours).
std::optional<double> parse_iso_time(std::string_view text);

// Days from 1970-01-01 to the given proleptic Gregorian date (Hinnant's days_from_civil).
long long days_from_civil(int year, unsigned month, unsigned day);

}  // namespace talvenor::engine
