#include "resample.h"

#include <cmath>
#include <cstddef>

#include "geo.h"

namespace talvenor::engine {
namespace {

constexpr double kMaxPiecesPerStep = 1e6;
constexpr std::size_t kMaxOutputPoints = std::size_t{1} << 28;

bool finite_position(double lat, double lon) {
  return std::isfinite(lat) && std::isfinite(lon);
}

// Longitude difference from `from` to `to` by the shorter way round, in (-180, 180].
double lon_step(double from, double to) {
  double d = to - from;
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

double wrap_lon(double lon) {
  if (lon > 180) return lon - 360;
  if (lon < -180) return lon + 360;
  return lon;
}

// Number of pieces the step between two points is cut into: 0 when the points are not joined
// (more than max_gap apart), else the fewest that keep every piece within max_spacing.
std::size_t pieces(double lat1, double lon1, double lat2, double lon2, const ResampleOptions& o) {
  const double d = haversine_metres(lat1, lon1, lat2, lon2);
  if (d > o.max_gap) return 0;
  return d <= o.max_spacing ? 1 : static_cast<std::size_t>(std::ceil(d / o.max_spacing));
}

}  // namespace

Result<ResampledPath, std::string> resample_path(const PointsView& points, const ResampleOptions& options) {
  if (!points.well_formed())
    return std::string("the columns differ in length or the segment starts do not fit them");
  if (!(options.max_spacing > 0) || !std::isfinite(options.max_spacing))
    return std::string("the spacing must be a positive number of metres");
  if (!(options.max_gap >= 0)) return std::string("the maximum gap must be zero or more metres");
  if (std::isfinite(options.max_gap) && options.max_gap / options.max_spacing > kMaxPiecesPerStep)
    return std::string("the spacing is too fine for the maximum gap");

  const std::span<const double> lat = points.lat, lon = points.lon, time = points.time;
  const std::size_t none = lat.size();  // as `previous`: no kept point before in this run
  // Pieces of the step from the previous kept point to point i; 0 when i starts a run.
  const auto step_pieces = [&](std::size_t previous, std::size_t i) {
    return previous == none ? 0 : pieces(lat[previous], lon[previous], lat[i], lon[i], options);
  };

  // First pass: the output size, so that a spacing far too fine is refused before allocating.
  std::size_t total = 0;
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    std::size_t previous = none;
    for (std::size_t i = points.segment_begin(s); i < points.segment_end(s); ++i) {
      if (!finite_position(lat[i], lon[i])) {
        previous = none;
        continue;
      }
      const std::size_t n = step_pieces(previous, i);
      total += n == 0 ? 1 : n;
      if (total > kMaxOutputPoints) return std::string("the resampled path would have too many points");
      previous = i;
    }
  }

  ResampledPath out;
  out.lat.reserve(total);
  out.lon.reserve(total);
  out.time.reserve(total);
  for (std::size_t s = 0; s < points.segment_count(); ++s) {
    std::size_t previous = none;
    for (std::size_t i = points.segment_begin(s); i < points.segment_end(s); ++i) {
      if (!finite_position(lat[i], lon[i])) {
        previous = none;
        continue;
      }
      const std::size_t n = step_pieces(previous, i);
      if (n == 0) {
        out.run_starts.push_back(static_cast<std::uint32_t>(out.lat.size()));
      } else {
        const double lat0 = lat[previous], lon0 = lon[previous], t0 = time[previous];
        const double dlat = lat[i] - lat0, dlon = lon_step(lon0, lon[i]), dt = time[i] - t0;
        for (std::size_t k = 1; k < n; ++k) {
          const double f = static_cast<double>(k) / static_cast<double>(n);
          out.lat.push_back(lat0 + f * dlat);
          out.lon.push_back(wrap_lon(lon0 + f * dlon));
          out.time.push_back(t0 + f * dt);  // NaN when either end has no time
        }
      }
      out.lat.push_back(lat[i]);
      out.lon.push_back(lon[i]);
      out.time.push_back(time[i]);
      previous = i;
    }
  }
  return out;
}

}  // namespace talvenor::engine
