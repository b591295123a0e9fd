// libFuzzer target for surface matching, whose ways and tags come from OpenStreetMap answers
// (outside input): any tag text and any way geometry, line starts included (out of order, beyond
// the vertices), must give one class per tag line and one match per sample, each a line that
// exists or none, never a crash or a hang.
//
// The input is the tag text up to its first NUL byte; the bytes after it place the samples and the
// ways' vertices (two bytes a coordinate, within a few hundred metres, so that matches happen),
// the first byte of each vertex pair choosing where lines start.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "surface_match.h"

namespace {

using namespace talvenor::engine;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// A coordinate near the origin of the test area from two bytes: about 0-650 m apart.
double near(std::uint8_t a, std::uint8_t b, double origin) {
  return origin + static_cast<double>(a << 8 | b) * 1e-7;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t text_size = nul ? static_cast<std::size_t>(nul - data) : size;
  const std::string_view tags(reinterpret_cast<const char*>(data), text_size);
  const std::vector<SurfaceClass> classes = classify_tag_lines(tags);
  for (const SurfaceClass c : classes) check(c <= SurfaceClass::kUnknown);

  // Four bytes a vertex (or a sample): lat, lon; the first half are samples, the rest vertices.
  const std::uint8_t* geometry = nul ? nul + 1 : data + size;
  const std::size_t records = static_cast<std::size_t>(data + size - geometry) / 4;
  const std::size_t samples = records / 2;
  std::vector<double> lat, lon, heading, way_lat, way_lon;
  std::vector<std::uint32_t> starts;
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint8_t* r = geometry + 4 * i;
    const double la = near(r[0], r[1], 47.0);
    const double lo = near(r[2], r[3], 8.0);
    if (i < samples) {
      lat.push_back(la);
      lon.push_back(lo);
      // Some headings unknown, some beyond a turn.
      heading.push_back(r[0] % 5 == 0 ? NAN : static_cast<double>(r[1]) * 3 - 200);
    } else {
      // A line starts here when asked; a start byte of 0xff writes one out of order.
      if (starts.empty() || r[0] % 3 == 0) starts.push_back(static_cast<std::uint32_t>(way_lat.size()));
      if (r[0] == 0xff) starts.push_back(static_cast<std::uint32_t>(r[1]) * 7);
      way_lat.push_back(la);
      way_lon.push_back(lo);
    }
  }
  starts.push_back(static_cast<std::uint32_t>(way_lat.size()));
  const WayLines ways{way_lat, way_lon, starts};
  const std::vector<std::int32_t> matched = match_lines(lat, lon, heading, ways, MatchOptions{});
  check(matched.size() == samples);
  for (const std::int32_t line : matched) check(line >= -1 && line < static_cast<std::int32_t>(starts.size()) - 1);
  return 0;
}
