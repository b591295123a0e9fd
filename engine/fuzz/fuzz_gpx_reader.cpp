// libFuzzer target for the GPX reader: any bytes must give a Track or an error, never a crash, a
// hang or unbounded memory; and what is given must keep the model's invariants.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "decimal.h"
#include "fingerprint.h"
#include "gpx_reader.h"
#include "measures.h"
#include "text_encoding.h"

namespace {

using namespace talvenor::engine;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool valid_utf8(std::string_view s) {
  std::string copy;
  append_utf8(copy, s, TextEncoding::kUtf8);
  return copy == s;
}

void check_document(const GpxDocument& document) {
  const Track& track = document.track;
  check(!track.name.empty() && valid_utf8(track.name));
  const TrackPoints& points = track.points;
  check(points.segment_count() > 0 && points.view().well_formed());
  check(valid_utf8(document.message));
  for (std::size_t i = 0; i < points.size(); ++i) {
    check(std::fabs(points.lat[i]) <= 90 && std::fabs(points.lon[i]) <= 180);
    check(std::isnan(points.ele[i]) || std::fabs(points.ele[i]) <= 100000);
  }
  const TrackMeasures m = measure_track(points.view());
  check(m.point_count == points.size());
  check(std::isfinite(m.distance) && m.distance >= 0);
  check(std::isnan(m.duration) || m.duration >= 0);
  check(std::isnan(m.moving_time) || m.moving_time >= 0);
  check(std::isnan(m.avg_speed) || (std::isfinite(m.avg_speed) && m.avg_speed >= 0));
  check(std::isnan(m.elevation_gain) || m.elevation_gain >= 0);
  check(std::isnan(m.min_elevation) || m.min_elevation <= m.max_elevation);
  points_fingerprint(points.view());
}

// The number reader against the C library: whatever it accepts, strtod reads to the same double.
void check_decimal(std::string_view text) {
  const std::optional<double> value = parse_decimal(text);
  if (!value) return;
  std::string copy(text);
  const double expected = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(expected) || (expected != 0 && std::fabs(expected) < 2.2250738585072014e-308)) return;
  check(std::memcmp(&*value, &expected, sizeof expected) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_decimal(bytes.substr(0, 80));
  const auto lenient = read_gpx(bytes, "fuzz.gpx", {.keep_partial = true});
  const auto strict = read_gpx(bytes, "fuzz.gpx", {.keep_partial = false});
  if (lenient.ok())
    check_document(lenient.value());
  else
    check(!lenient.error().message.empty() && valid_utf8(lenient.error().message));
  if (strict.ok()) {
    // A document read in full reads the same either way.
    check(lenient.ok() && lenient.value().track.points.size() == strict.value().track.points.size());
    check_document(strict.value());
  }
  return 0;
}
