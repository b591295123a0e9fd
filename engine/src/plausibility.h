// What a recording can hold: times a recorder could have written, and speeds a bicycle reaches.
// Figures built on anything else (a speed of 100,000 km/h from points that all carry one
// timestamp, a ride dated 1901) are left out rather than shown.
//
// Times. A track's times cannot be a recording when
// - every timed point carries the same time (a converter stamped them all alike);
// - a time lies before 1985 (no receiver recorded tracks before then: a clock never set);
// - a time lies more than a day after `now` (a clock set wrongly);
// - they run backwards over long stretches: at least `backwards_share` of the consecutive timed
//   points of its segments, and at least `min_backwards` of them, go back in time (a clock reset
//   or a point out of order goes back once or twice and does not count).
// Such a track counts as untimed for speeds and moving time; its times still date it.
//
// Speeds. A step faster than kMaxBicycleSpeed is no ride of a bicycle (a train, a car, a jump of
// the receiver): it enters no maximum, no moving time and no average.
#pragma once

#include <cstddef>
#include <cstdint>

#include "track.h"

namespace talvenor::engine {

// m/s (120 km/h): beyond the fastest descents of road racing.
inline constexpr double kMaxBicycleSpeed = 120 / 3.6;

// Why a track's times cannot be a recording; kNone: they can.
enum class TimeFault : std::uint8_t { kNone, kAllEqual, kBefore1985, kFuture, kBackwards };

// Seconds since the Unix epoch, from the system clock.
double seconds_now();

struct TimeCheckOptions {
  double now = seconds_now();             // s since the Unix epoch
  double earliest = 473385600;            // 1985-01-01T00:00:00Z
  double future_margin = 86400;           // s
  double backwards_share = 0.2;           // of consecutive timed pairs
  std::size_t min_backwards = 3;          // pairs
};

TimeFault time_fault(const PointsView& points, const TimeCheckOptions& options = {});

// The fault in a few words for the data-quality line ("all times are equal"); empty for kNone.
const char* time_fault_text(TimeFault fault);

}  // namespace talvenor::engine
