#include "surface_plan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geo.h"
#include "simplify.h"

namespace talvenor::engine {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr std::size_t kMaxSamples = std::size_t{1} << 26;
// Half the stretch of track over which a sample's heading is taken: long enough to smooth GPS
// jitter, short enough to follow a bend.
constexpr double kHeadingHalfSpan = 15;

// One segment of a track with the distance from its start at each point.
struct Measured {
  PointsView s;  // the segment alone
  std::uint32_t starts[2];
  std::vector<double> at;

  Measured(const PointsView& points, std::size_t segment) {
    const std::size_t from = points.segment_begin(segment), n = points.segment_end(segment) - from;
    starts[0] = 0;
    starts[1] = static_cast<std::uint32_t>(n);
    s = {points.lat.subspan(from, n), points.lon.subspan(from, n), points.ele.subspan(from, n),
         points.time.subspan(from, n), starts};
    at.assign(n, 0.0);
    for (std::size_t i = 1; i < n; ++i)
      at[i] = at[i - 1] + haversine_metres(s.lat[i - 1], s.lon[i - 1], s.lat[i], s.lon[i]);
  }
  Measured(const Measured&) = delete;
  double length() const { return at.empty() ? 0 : at.back(); }

  // The position `d` metres along the segment (linear between points).
  void position(double d, double& lat, double& lon) const {
    const std::size_t i =
        std::min<std::size_t>(std::upper_bound(at.begin(), at.end(), d) - at.begin(), s.size() - 1);
    if (i == 0) {
      lat = s.lat[0];
      lon = s.lon[0];
      return;
    }
    const double span = at[i] - at[i - 1];
    const double t = span > 0 ? std::clamp((d - at[i - 1]) / span, 0.0, 1.0) : 0.0;
    lat = s.lat[i - 1] + t * (s.lat[i] - s.lat[i - 1]);
    double dlon = s.lon[i] - s.lon[i - 1];
    if (dlon > 180) dlon -= 360;
    if (dlon < -180) dlon += 360;
    lon = s.lon[i - 1] + t * dlon;
  }
};

// Initial bearing from one position to another, degrees clockwise from north; NaN when equal.
double bearing(double lat1, double lon1, double lat2, double lon2) {
  if (lat1 == lat2 && lon1 == lon2) return std::nan("");
  const double p1 = lat1 * kRad, p2 = lat2 * kRad, dl = (lon2 - lon1) * kRad;
  const double y = std::sin(dl) * std::cos(p2);
  const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
  const double deg = std::atan2(y, x) / kRad;
  return deg < 0 ? deg + 360 : deg;
}

}  // namespace

Result<SurfacePlan, std::string> plan_surface(const PointsView& points, const SurfacePlanOptions& options) {
  if (!(options.step > 0) || !std::isfinite(options.step))
    return std::string("the step must be a positive number of metres");
  if (!(options.path_tolerance >= 0)) return std::string("the path tolerance must not be negative");
  if (options.max_batch_vertices < 2 || !(options.max_batch_length > 0))
    return std::string("a batch must hold at least 2 vertices and some track");

  SurfacePlan plan;
  // Where each sample and each path lie: segment and distance along it.
  struct Place {
    std::size_t segment;
    double from, to;
  };
  std::vector<Place> sample_places, path_places;
  std::uint32_t batch_vertices = 0;
  double batch_length = 0;
  plan.batch_paths.push_back(0);

  auto close_batch = [&] {
    plan.batch_paths.push_back(static_cast<std::uint32_t>(path_places.size()));
    batch_vertices = 0;
    batch_length = 0;
  };

  for (std::size_t seg = 0; seg < points.segment_count(); ++seg) {
    const Measured m(points, seg);
    const double length = m.length();
    if (!(length > 0)) continue;

    // A sliver left by rounding (a track of 3000.0000001 m at 200 m) is no stretch of its own.
    const double stretches = std::max(1.0, std::ceil(length / options.step - 1e-9));
    if (plan.samples.lat.size() + stretches > kMaxSamples)
      return std::string("the track needs too many samples at this step");
    const auto count = static_cast<std::size_t>(stretches);
    for (std::size_t k = 0; k < count; ++k) {
      const double from = static_cast<double>(k) * options.step;
      const double to = k + 1 == count ? length : from + options.step;
      const double mid = (from + to) / 2;
      double lat, lon, lat_a, lon_a, lat_b, lon_b;
      m.position(mid, lat, lon);
      m.position(std::max(0.0, mid - kHeadingHalfSpan), lat_a, lon_a);
      m.position(std::min(length, mid + kHeadingHalfSpan), lat_b, lon_b);
      plan.samples.lat.push_back(lat);
      plan.samples.lon.push_back(lon);
      plan.samples.heading.push_back(bearing(lat_a, lon_a, lat_b, lon_b));
      plan.samples.length.push_back(to - from);
      sample_places.push_back({seg, mid, mid});
    }

    // The simplified segment, cut into paths where a batch is full.
    const std::vector<std::uint32_t> kept = simplify_indices(m.s, options.path_tolerance);
    std::size_t start = 0;                  // index into kept of the open path's first vertex
    auto add_path = [&](std::size_t end) {  // closes the path kept[start..end]
      plan.path_starts.push_back(static_cast<std::uint32_t>(plan.path_lat.size()));
      for (std::size_t j = start; j <= end; ++j) {
        plan.path_lat.push_back(m.s.lat[kept[j]]);
        plan.path_lon.push_back(m.s.lon[kept[j]]);
      }
      path_places.push_back({seg, m.at[kept[start]], m.at[kept[end]]});
      start = end;
    };
    if (batch_vertices + 2 > options.max_batch_vertices) close_batch();
    batch_vertices += 1;  // the path's first vertex
    for (std::size_t j = 1; j < kept.size(); ++j) {
      const double piece = m.at[kept[j]] - m.at[kept[j - 1]];
      if (batch_vertices + 1 > options.max_batch_vertices ||
          (batch_length > 0 && batch_length + piece > options.max_batch_length)) {
        if (j - 1 > start) add_path(j - 1);
        close_batch();
        batch_vertices = 1;  // the path goes on from its last vertex in the next batch
      }
      batch_vertices += 1;
      batch_length += piece;
    }
    add_path(kept.size() - 1);
  }
  plan.path_starts.push_back(static_cast<std::uint32_t>(plan.path_lat.size()));
  if (plan.batch_paths.back() != path_places.size()) close_batch();

  // Samples to batches: both are in track order, so one walk assigns them.
  const std::size_t batch_count = plan.batch_paths.size() - 1;
  plan.batch_samples.assign(batch_count + 1, 0);
  std::size_t batch = 0;
  std::size_t path = 0;
  for (std::size_t i = 0; i < sample_places.size(); ++i) {
    const Place& p = sample_places[i];
    while (path + 1 < path_places.size() &&
           (path_places[path].segment < p.segment ||
            (path_places[path].segment == p.segment && path_places[path].to < p.from))) {
      ++path;
    }
    while (batch + 1 < batch_count && plan.batch_paths[batch + 1] <= path)
      plan.batch_samples[++batch] = static_cast<std::uint32_t>(i);
  }
  for (std::size_t b = batch + 1; b <= batch_count; ++b)
    plan.batch_samples[b] = static_cast<std::uint32_t>(sample_places.size());
  return plan;
}

}  // namespace talvenor::engine
