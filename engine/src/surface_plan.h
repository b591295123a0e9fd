// Planning a surface analysis of a track: where to look (samples, one per stretch of a chosen
// length, each with the direction of travel) and what to ask OpenStreetMap for (query paths that
// follow the track, simplified, grouped into batches so that one query covers many kilometres).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"
#include "track.h"

namespace talvenor::engine {

struct SurfacePlanOptions {
  double step = 200;                       // metres of track per sample, > 0
  double path_tolerance = 10;              // metres: how far a query path may stray from the track, >= 0
  std::uint32_t max_batch_vertices = 400;  // query path vertices per batch, >= 2
  double max_batch_length = 50000;         // metres of track per batch, > 0
};

// Samples as columns of equal length, in track order.
struct SurfaceSamples {
  std::vector<double> lat;      // degrees north
  std::vector<double> lon;      // degrees east
  std::vector<double> heading;  // degrees clockwise from north, direction of travel; NaN when unknown
  std::vector<double> length;   // metres of track this sample stands for
};

struct SurfacePlan {
  SurfaceSamples samples;
  // Query paths: path p has the vertices from path_starts[p] up to path_starts[p + 1].
  std::vector<double> path_lat;
  std::vector<double> path_lon;
  std::vector<std::uint32_t> path_starts;  // one more entry than paths
  // Batch b asks for the paths from batch_paths[b] up to batch_paths[b + 1] and answers the
  // samples from batch_samples[b] up to batch_samples[b + 1].
  std::vector<std::uint32_t> batch_paths;    // one more entry than batches
  std::vector<std::uint32_t> batch_samples;  // one more entry than batches
};

// Plans the analysis of a track's points.
//
// Each segment is cut into stretches of `step` metres along its points (the last one shorter);
// each stretch is one sample, placed at the stretch's middle, with the bearing of the track over
// some 30 m around it. The samples' lengths add up to the track's distance. Segments of no length
// give no sample and no path.
//
// Query paths are the segments simplified (Douglas–Peucker) within `path_tolerance`; a batch
// takes paths, and cuts them at a vertex, until it holds `max_batch_vertices` vertices or
// `max_batch_length` metres of track; consecutive pieces of a cut path share the vertex at the
// cut. Each sample belongs to the batch whose path covers its place on the track.
//
// Errors (a message): a step that is not a positive finite number, a negative tolerance, fewer
// than 2 vertices or no length per batch, more than 2^26 samples.
Result<SurfacePlan, std::string> plan_surface(const PointsView& points, const SurfacePlanOptions& options);

}  // namespace talvenor::engine
