// Resampling a recorded path by distance: points are inserted on the straight line between
// consecutive points so that no two consecutive points lie farther apart than a chosen spacing,
// which lets a caller that looks only at points (for example a hexagonal grid lookup) see every
// stretch of the line. Two points farther apart than a maximum gap are not joined: the path is
// cut there into runs, since nothing is known of the way between them (signal lost, a train).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"
#include "track.h"

namespace talvenor::engine {

struct ResampleOptions {
  double max_spacing = 0;  // metres, > 0: consecutive points of a run are at most this far apart
  double max_gap = 1000;   // metres, >= 0: points farther apart than this start a new run
};

// The resampled path as columns of equal length, with the runs it falls into.
struct ResampledPath {
  std::vector<double> lat;   // degrees north
  std::vector<double> lon;   // degrees east, in [-180, 180]
  std::vector<double> time;  // seconds since the Unix epoch; NaN where unknown
  // Index of the first point of each run, ascending; the first is 0 unless the path is empty.
  std::vector<std::uint32_t> run_starts;
};

// Resamples the track's points (their positions and times; NaN: no time).
//
// Every point with a finite position is kept, in order. Between two consecutive kept points of
// one segment at most `max_gap` apart, evenly spaced points are inserted on the straight line
// between them (linear in latitude and longitude, across the antimeridian by the shorter way) so
// that consecutive points are at most `max_spacing` apart (haversine). An inserted point's time
// is interpolated linearly when both ends have a time, NaN otherwise. Each segment starts a run;
// two points more than `max_gap` apart end one run and start the next; a point without a finite
// position is left out and also ends the run.
//
// Errors (a message): columns of different lengths or segment starts that do not fit them, a
// spacing that is not a positive finite number, a negative or NaN gap, a gap so much larger than
// the spacing that one step would be cut into more than a million pieces, or an output of more
// than 2^28 points.
Result<ResampledPath, std::string> resample_path(const PointsView& points, const ResampleOptions& options);

}  // namespace talvenor::engine
