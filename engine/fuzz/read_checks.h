// What every outcome of the engine's readers of outside files must hold, for the fuzzers: a
// Track keeps the model's invariants and measures sensibly; a refusal has a message.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "fingerprint.h"
#include "gpx_reader.h"
#include "measures.h"
#include "text_encoding.h"

namespace talvenor::engine {

// A failed check traps, which the fuzzer reports as a crash together with the input that caused
// it.
inline void check(bool condition) {
  if (!condition) __builtin_trap();
}

// True when appending s as UTF-8 to an empty string gives back s unchanged.
inline bool valid_utf8(std::string_view s) {
  std::string copy;
  append_utf8(copy, s, TextEncoding::kUtf8);
  return copy == s;
}

inline void check_document(const TrackDocument& document) {
  const Track& track = document.track;
  // Every accepted track must carry a non-empty name in valid UTF-8.
  check(!track.name.empty() && valid_utf8(track.name));
  const TrackPoints& points = track.points;
  check(points.segment_count() > 0 && points.view().well_formed());
  check(valid_utf8(document.message));
  for (std::size_t i = 0; i < points.size(); ++i) {
    check(std::fabs(points.lat[i]) <= 90 && std::fabs(points.lon[i]) <= 180);
    // A NaN elevation passes; any other must lie within 100000 of zero.
    check(std::isnan(points.ele[i]) || std::fabs(points.ele[i]) <= 100000);
  }
  // Measuring the accepted points must not crash and must give the point count and non-negative
  // values checked below, NaN being allowed where it is tested.
  const TrackMeasures m = measure_track(points.view());
  check(m.point_count == points.size());
  check(std::isfinite(m.distance) && m.distance >= 0);
  check(std::isnan(m.duration) || m.duration >= 0);
  check(std::isnan(m.moving_time) || m.moving_time >= 0);
  check(std::isnan(m.avg_speed) || (std::isfinite(m.avg_speed) && m.avg_speed >= 0));
  check(std::isnan(m.elevation_gain) || m.elevation_gain >= 0);
  check(std::isnan(m.min_elevation) || m.min_elevation <= m.max_elevation);
  // Run only to catch crashes; the fingerprint is discarded.
  points_fingerprint(points.view());
}

// Each outcome is checked on its own side: a document by check_document, a refusal by a non-empty
// message in valid UTF-8.
inline void check_outcome(const Result<TrackDocument, ReadError>& outcome) {
  if (outcome.ok())
    check_document(outcome.value());
  else
    check(!outcome.error().message.empty() && valid_utf8(outcome.error().message));
}

}  // namespace talvenor::engine
