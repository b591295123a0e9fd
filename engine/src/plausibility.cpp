/*
 * Checks a track's times in one pass over all its segments and names the first reason they cannot
 * be a recording, then gives that reason a short text. A time out of range ends the pass at once,
 * so kBefore1985 and kFuture win over the other faults. Equal and backward times are judged only
 * after every point has been seen.
 */
#include "plausibility.h"

#include <chrono>
#include <cmath>
#include <cstddef>

namespace talvenor::engine {

double seconds_now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

TimeFault time_fault(const PointsView& points, const TimeCheckOptions& options) {
  std::size_t timed = 0, pairs = 0, backwards = 0;
  double first = NAN;
  bool all_equal = true;
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    // Restarts for each segment, so a step back in time between two segments is never counted as
    // running backwards.
    double previous = NAN;
    for (std::size_t i = points.segment_begin(s); i < points.segment_end(s); ++i) {
      const double t = points.time[i];
      if (std::isnan(t)) continue;
      if (t < options.earliest) return TimeFault::kBefore1985;
      if (t > options.now + options.future_margin) return TimeFault::kFuture;
      // `first` is the first timed point of the whole track, so all_equal compares across
      // segments.
      if (timed++ == 0) first = t;
      all_equal = all_equal && t == first;
      if (!std::isnan(previous)) {
        ++pairs;
        if (t < previous) ++backwards;
      }
      previous = t;
    }
  }
  // A single timed point is not all equal. With the defaults, 4 of 20 pairs going back gives 4 >=
  // 3 and 4 >= 0.2 * 20, so kBackwards; 2 of 20 fails the minimum.
  if (timed >= 2 && all_equal) return TimeFault::kAllEqual;
  if (backwards >= options.min_backwards &&
      static_cast<double>(backwards) >= options.backwards_share * static_cast<double>(pairs))
    return TimeFault::kBackwards;
  return TimeFault::kNone;
}

const char* time_fault_text(TimeFault fault) {
  switch (fault) {
    case TimeFault::kNone:
      return "";
    case TimeFault::kAllEqual:
      return "all times are equal";
    case TimeFault::kBefore1985:
      return "times before 1985";
    case TimeFault::kFuture:
      return "times in the future";
    case TimeFault::kBackwards:
      return "times run backwards";
  }
  return "";
}

}  // namespace talvenor::engine
