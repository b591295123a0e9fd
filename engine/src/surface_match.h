// Matching track samples to OpenStreetMap ways and telling their surface: each sample takes the
// class of the nearest way within a distance, where a way that runs the sample's way is preferred
// over a crossing one that lies a little nearer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace talvenor::engine {

// The surface classes; the page lists the same in the same order (web/scripts/core/surface-types.ts).
enum class SurfaceClass : std::uint8_t {
  kPaved,  // asphalt and other sealed surfaces
  kConcrete,
  kCobbles,    // cobbles, setts, paving stones, bricks
  kCompacted,  // compacted or fine gravel
  kGravel,     // gravel, unpaved
  kDirt,       // ground, dirt, forest trail
  kGrass,
  kSand,
  kUnknown,  // no way near, or tags that tell nothing
};

// The class of a way from its `surface`, `tracktype` and `highway` tags (empty: absent): the
// surface first, then the track type, then a guess from the kind of way.
SurfaceClass classify_surface(std::string_view surface, std::string_view tracktype, std::string_view highway);

// Classes of ways given as text, one line per way with its surface, tracktype and highway values
// separated by tabs (missing fields: absent). A final line without a newline counts.
std::vector<SurfaceClass> classify_tag_lines(std::string_view text);

// Way geometry as lines: line i has the vertices from line_starts[i] up to line_starts[i + 1].
struct WayLines {
  std::span<const double> lat;
  std::span<const double> lon;
  std::span<const std::uint32_t> line_starts;  // one more entry than lines, ascending, last = vertex count
};

struct MatchOptions {
  double max_distance = 20;    // metres: farther ways are not matched
  double heading_weight = 10;  // metres added for a way that crosses the direction of travel at right angles
};

// For each sample (degrees; heading in degrees from north, NaN: unknown) the index of the line
// that matches it, or -1 when no line lies within `max_distance`. A line's cost is its distance
// plus `heading_weight` times |sin| of the angle between the sample's heading and the line's
// nearest piece (either way along the line); the cheapest wins. Malformed line starts (not
// ascending, beyond the vertices) match nothing.
std::vector<std::int32_t> match_lines(std::span<const double> lat, std::span<const double> lon,
                                      std::span<const double> heading, const WayLines& ways,
                                      const MatchOptions& options);

}  // namespace talvenor::engine
