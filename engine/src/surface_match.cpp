/*
 * Maps OpenStreetMap tag values to surface classes through three exact-match tables, and matches
 * track samples to way lines. match_lines projects samples and way vertices into local metres,
 * files every way piece (two consecutive vertices of one line) in a PieceGrid whose cells are
 * twice `max_distance` wide, and seals the grid before any lookup. For each sample it then visits
 * the pieces in the 3 × 3 cells around it, costs each piece within `max_distance` by distance plus
 * a heading penalty, and keeps the line of the cheapest.
 */
#include "surface_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// A tag value and the class it gives; values are compared whole and case-sensitively.
struct Rule {
  std::string_view value;
  SurfaceClass cls;
};

constexpr std::array kSurfaces{
    Rule{"asphalt", SurfaceClass::kPaved},
    Rule{"paved", SurfaceClass::kPaved},
    Rule{"metal", SurfaceClass::kPaved},
    Rule{"wood", SurfaceClass::kPaved},
    Rule{"concrete", SurfaceClass::kConcrete},
    Rule{"concrete:plates", SurfaceClass::kConcrete},
    Rule{"concrete:lanes", SurfaceClass::kConcrete},
    Rule{"paving_stones", SurfaceClass::kCobbles},
    Rule{"sett", SurfaceClass::kCobbles},
    Rule{"cobblestone", SurfaceClass::kCobbles},
    Rule{"unhewn_cobblestone", SurfaceClass::kCobbles},
    Rule{"cobblestone:flattened", SurfaceClass::kCobbles},
    Rule{"bricks", SurfaceClass::kCobbles},
    Rule{"compacted", SurfaceClass::kCompacted},
    Rule{"fine_gravel", SurfaceClass::kCompacted},
    Rule{"gravel", SurfaceClass::kGravel},
    Rule{"pebblestone", SurfaceClass::kGravel},
    Rule{"unpaved", SurfaceClass::kGravel},
    Rule{"ground", SurfaceClass::kDirt},
    Rule{"dirt", SurfaceClass::kDirt},
    Rule{"earth", SurfaceClass::kDirt},
    Rule{"mud", SurfaceClass::kDirt},
    Rule{"woodchips", SurfaceClass::kDirt},
    Rule{"grass", SurfaceClass::kGrass},
    Rule{"grass_paver", SurfaceClass::kGrass},
    Rule{"sand", SurfaceClass::kSand},
};

constexpr std::array kTrackTypes{
    Rule{"grade1", SurfaceClass::kPaved},  Rule{"grade2", SurfaceClass::kCompacted},
    Rule{"grade3", SurfaceClass::kGravel}, Rule{"grade4", SurfaceClass::kDirt},
    Rule{"grade5", SurfaceClass::kGrass},
};

// Roads for motor traffic are paved unless tagged otherwise; tracks are unpaved, paths earth.
constexpr std::array kHighways{
    Rule{"motorway", SurfaceClass::kPaved},      Rule{"motorway_link", SurfaceClass::kPaved},
    Rule{"trunk", SurfaceClass::kPaved},         Rule{"trunk_link", SurfaceClass::kPaved},
    Rule{"primary", SurfaceClass::kPaved},       Rule{"primary_link", SurfaceClass::kPaved},
    Rule{"secondary", SurfaceClass::kPaved},     Rule{"secondary_link", SurfaceClass::kPaved},
    Rule{"tertiary", SurfaceClass::kPaved},      Rule{"tertiary_link", SurfaceClass::kPaved},
    Rule{"unclassified", SurfaceClass::kPaved},  Rule{"residential", SurfaceClass::kPaved},
    Rule{"living_street", SurfaceClass::kPaved}, Rule{"service", SurfaceClass::kPaved},
    Rule{"track", SurfaceClass::kGravel},        Rule{"path", SurfaceClass::kDirt},
    Rule{"bridleway", SurfaceClass::kDirt},
};

// Linear scan, first equal value wins; an empty `value` matches no rule here and gives
// `otherwise`.
template <std::size_t N>
SurfaceClass lookup(const std::array<Rule, N>& rules, std::string_view value, SurfaceClass otherwise) {
  for (const Rule& r : rules) {
    if (r.value == value) return r.cls;
  }
  return otherwise;
}

// Local metres on an equirectangular projection around a reference position: accurate to well
// under a percent over the tens of kilometres of one batch.
struct Projection {
  // x_scale and y_scale are metres per degree of longitude at lat0 and per degree of latitude.
  double lat0, lon0, x_scale, y_scale;
  Projection(double lat, double lon)
      : lat0(lat),
        lon0(lon),
        x_scale(kEarthRadiusMetres * kRad * std::cos(lat * kRad)),
        y_scale(kEarthRadiusMetres * kRad) {}
  // The longitude difference is wrapped into [-180, 180] so positions across the antimeridian stay
  // close: lon0 = 179.9 and lon = -179.9 give d = -359.8, then +0.2 degrees.
  double x(double lon) const {
    double d = lon - lon0;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d * x_scale;
  }
  double y(double lat) const { return (lat - lat0) * y_scale; }
};

// Way pieces (pairs of consecutive vertices) filed under the grid cells they pass through, sorted
// by cell for lookup.
class PieceGrid {
 public:
  explicit PieceGrid(double cell) : cell_(cell) {}

  // Example: a 50 m piece with 40 m cells steps every 20 m, so steps = ceil(2.5) = 3 and cells are
  // taken at t = 0, 1/3, 2/3 and 1; a zero-length piece gives steps = 0 and files only its start
  // cell.
  void add(double ax, double ay, double bx, double by, std::uint32_t piece) {
    // Cells met at half-cell steps along the piece: every point within a cell of the piece lies in
    // a neighbour of one of them.
    const double len = std::hypot(bx - ax, by - ay);
    const auto steps = static_cast<std::size_t>(std::ceil(len / (cell_ / 2)));
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (std::size_t s = 0; s <= steps; ++s) {
      const double t = steps ? static_cast<double>(s) / static_cast<double>(steps) : 0;
      const std::int64_t key = cell_key(ax + t * (bx - ax), ay + t * (by - ay));
      // Only a repeat of the cell just filed is dropped.
      if (key != last) entries_.emplace_back(key, piece);
      last = key;
    }
  }

  // Must run after the last add and before any near, which binary-searches the sorted (cell key,
  // piece) pairs.
  void seal() { std::sort(entries_.begin(), entries_.end()); }

  // Calls visit(piece) for the pieces filed in the 3 × 3 cells around (x, y); a piece may come
  // more than once.
  template <typename Visit>
  void near(double x, double y, Visit&& visit) const {
    const auto cx = static_cast<std::int64_t>(std::floor(x / cell_));
    const auto cy = static_cast<std::int64_t>(std::floor(y / cell_));
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const std::int64_t key = pack(cx + dx, cy + dy);
        // Searching for (key, 0) lands on the first entry of that cell, since piece numbers are
        // never below 0.
        auto it = std::lower_bound(entries_.begin(), entries_.end(),
                                   std::pair<std::int64_t, std::uint32_t>(key, 0));
        for (; it != entries_.end() && it->first == key; ++it) visit(it->second);
      }
    }
  }

 private:
  // Column in the high 32 bits, the row's low 32 bits below it: cx = 1, cy = -1 gives
  // 0x1'0000'0000 ^ 0xffff'ffff = 0x1'ffff'ffff.
  static std::int64_t pack(std::int64_t cx, std::int64_t cy) { return (cx << 32) ^ (cy & 0xffffffff); }
  std::int64_t cell_key(double x, double y) const {
    return pack(static_cast<std::int64_t>(std::floor(x / cell_)),
                static_cast<std::int64_t>(std::floor(y / cell_)));
  }

  double cell_;
  // Unsorted until seal; one entry per (cell, piece) met, with repeats possible.
  std::vector<std::pair<std::int64_t, std::uint32_t>> entries_;
};

}  // namespace

// A non-empty tag decides alone even when its value is unknown: surface "foo" with highway
// "primary" gives kUnknown, not kPaved.
SurfaceClass classify_surface(std::string_view surface, std::string_view tracktype,
                              std::string_view highway) {
  if (!surface.empty()) return lookup(kSurfaces, surface, SurfaceClass::kUnknown);
  if (!tracktype.empty()) return lookup(kTrackTypes, tracktype, SurfaceClass::kUnknown);
  return lookup(kHighways, highway, SurfaceClass::kUnknown);
}

// Example: "asphalt\t\tprimary\n\t\ttrack" gives kPaved (surface decides) then kGravel (highway
// only); a blank line in the middle gives kUnknown.
std::vector<SurfaceClass> classify_tag_lines(std::string_view text) {
  std::vector<SurfaceClass> classes;
  while (!text.empty()) {
    // find gives npos on the last line without a newline; min turns that into the text's end.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    std::string_view fields[3];
    // Fields a line lacks stay empty; anything after a third tab stays in `line` and is ignored.
    for (std::string_view& field : fields) {
      const std::size_t tab = std::min(line.find('\t'), line.size());
      field = line.substr(0, tab);
      line.remove_prefix(std::min(tab + 1, line.size()));
    }
    classes.push_back(classify_surface(fields[0], fields[1], fields[2]));
  }
  return classes;
}

std::vector<std::int32_t> match_lines(std::span<const double> lat, std::span<const double> lon,
                                      std::span<const double> heading, const WayLines& ways,
                                      const MatchOptions& options) {
  // Samples are counted by the shortest of the three columns; longer columns' extra entries are
  // ignored.
  const std::size_t n = std::min({lat.size(), lon.size(), heading.size()});
  std::vector<std::int32_t> matched(n, -1);
  const std::size_t vertices = std::min(ways.lat.size(), ways.lon.size());
  const auto& starts = ways.line_starts;
  // Each of these returns the all -1 answer; the negated test also rejects a NaN `max_distance`.
  if (n == 0 || starts.size() < 2 || starts.back() > vertices || !(options.max_distance > 0)) return matched;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    if (starts[i] < starts[i - 1]) return matched;
  }

  double lat_sum = 0;
  for (std::size_t i = 0; i < n; ++i) lat_sum += lat[i];
  // Centred on the samples' mean latitude and the first sample's longitude.
  const Projection proj(lat_sum / static_cast<double>(n), lon[0]);

  // Pieces: the vertex each starts at and the line it belongs to.
  std::vector<std::uint32_t> piece_vertex, piece_line;
  // With cells of 2 × max_distance, a point within max_distance of a piece lies within a cell of
  // it, so the 3 × 3 lookup in near reaches it.
  PieceGrid grid(2 * options.max_distance);
  std::vector<double> vx(vertices), vy(vertices);
  for (std::size_t v = 0; v < vertices; ++v) {
    vx[v] = proj.x(ways.lon[v]);
    vy[v] = proj.y(ways.lat[v]);
  }
  for (std::size_t line = 0; line + 1 < starts.size(); ++line) {
    // Pieces never join the last vertex of one line to the first of the next; a line of fewer than
    // 2 vertices gives none.
    for (std::uint32_t v = starts[line]; v + 1 < starts[line + 1]; ++v) {
      // The sum is non-finite when any coordinate is NaN or infinite, so such a piece is never
      // filed.
      if (!std::isfinite(vx[v] + vy[v] + vx[v + 1] + vy[v + 1])) continue;
      grid.add(vx[v], vy[v], vx[v + 1], vy[v + 1], static_cast<std::uint32_t>(piece_vertex.size()));
      piece_vertex.push_back(v);
      piece_line.push_back(static_cast<std::uint32_t>(line));
    }
  }
  grid.seal();

  for (std::size_t i = 0; i < n; ++i) {
    const double px = proj.x(lon[i]), py = proj.y(lat[i]);
    // A sample with a non-finite position keeps -1.
    if (!std::isfinite(px + py)) continue;
    // Direction of travel as a unit vector in the projection (x east, y north).
    const double hx = std::sin(heading[i] * kRad), hy = std::cos(heading[i] * kRad);
    // With a NaN heading the cost is the distance alone.
    const bool has_heading = std::isfinite(heading[i]);
    double best = std::numeric_limits<double>::infinity();
    grid.near(px, py, [&](std::uint32_t piece) {
      const std::uint32_t v = piece_vertex[piece];
      const double ax = vx[v], ay = vy[v], dx = vx[v + 1] - ax, dy = vy[v + 1] - ay;
      const double len_sq = dx * dx + dy * dy;
      // t is the nearest point's place along the piece, clamped to its ends; a zero-length piece
      // is measured from its vertex.
      const double t = len_sq > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len_sq, 0.0, 1.0) : 0.0;
      const double distance = std::hypot(px - (ax + t * dx), py - (ay + t * dy));
      // The 3 × 3 cells reach beyond max_distance, so farther pieces are rejected here.
      if (distance > options.max_distance) return;
      double cost = distance;
      // |h × d| / |d| is |sin| of the angle between heading and piece: a piece running east with a
      // heading north adds the full heading_weight (10 m by default), while headings east or west
      // add 0.
      if (has_heading && len_sq > 0)
        cost += options.heading_weight * std::fabs(hx * dy - hy * dx) / std::sqrt(len_sq);
      // Ties go to the lower line index, so the outcome does not depend on the grid's order.
      if (cost < best || (cost == best && static_cast<std::int32_t>(piece_line[piece]) < matched[i])) {
        best = cost;
        matched[i] = static_cast<std::int32_t>(piece_line[piece]);
      }
    });
  }
  return matched;
}

}  // namespace talvenor::engine
