// The engine's WebAssembly surface: plain C functions over numbers and linear-memory arrays. The
// page's engine module (web/scripts/engine/engine.ts) wraps these; nothing here is called by name from
// anywhere else.
//
// Reading a GPX document: the page copies the file's bytes into the module's memory and calls
// tv_gpx_read, which returns a handle to the outcome (never null). The page reads the outcome
// through the accessors below, copying each column out as a typed array, then releases it with
// tv_gpx_free. Strings are NUL-terminated UTF-8; positions and lengths are in elements.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprint.h"
#include "geo.h"
#include "gpx_reader.h"
#include "gpx_writer.h"
#include "measures.h"
#include "motion.h"
#include "point_codec.h"
#include "simplify.h"
#include "resample.h"
#include "surface_match.h"
#include "surface_plan.h"

namespace {

using namespace talvenor::engine;

// The order of the measures in tv_gpx_measures; the page's engine module lists the same names.
enum MeasureIndex {
  kPointCount,
  kStartTime,
  kDuration,
  kDistance,
  kMovingTime,
  kMovingDistance,
  kAvgSpeed,
  kMaxSpeed,
  kElevationGain,
  kElevationLoss,
  kMinElevation,
  kMaxElevation,
  kMeasureCount,
};

// Everything the page reads about one document, kept alive until tv_gpx_free.
struct GpxOutcome {
  explicit GpxOutcome(Result<GpxDocument, ReadError> r) : result(std::move(r)) {}
  Result<GpxDocument, ReadError> result;
  double measure_values[kMeasureCount] = {};
  std::string fingerprint;
};

// Fills the measures and the fingerprint of a read track.
void measure(GpxOutcome* outcome) {
  if (!outcome->result.ok()) return;
  const Track& track = outcome->result.value().track;
  const TrackMeasures m = measure_track(track);
  double* v = outcome->measure_values;
  v[kPointCount] = static_cast<double>(m.point_count);
  v[kStartTime] = m.start_time;
  v[kDuration] = m.duration;
  v[kDistance] = m.distance;
  v[kMovingTime] = m.moving_time;
  v[kMovingDistance] = m.moving_distance;
  v[kAvgSpeed] = m.avg_speed;
  v[kMaxSpeed] = m.max_speed;
  v[kElevationGain] = m.elevation_gain;
  v[kElevationLoss] = m.elevation_loss;
  v[kMinElevation] = m.min_elevation;
  v[kMaxElevation] = m.max_elevation;
  outcome->fingerprint = fingerprint_hex(points_fingerprint(track));
}

// A track handed in by the page (segment by segment), with the last text or index list made
// from it, kept alive until tv_track_free.
struct TrackInput {
  Track track;
  std::string text;
  std::vector<std::uint32_t> indices;
};

const Segment* segment_at(const GpxOutcome* o, std::size_t i) {
  if (!o->result.ok()) return nullptr;
  const auto& segments = o->result.value().track.segments;
  return i < segments.size() ? &segments[i] : nullptr;
}

// A resampled path or the reason it could not be made, kept alive until tv_resample_free.
struct ResampleOutcome {
  explicit ResampleOutcome(Result<ResampledPath, std::string> r) : result(std::move(r)) {}
  Result<ResampledPath, std::string> result;
};

const ResampledPath* resampled(const ResampleOutcome* o) { return o->result.ok() ? &o->result.value() : nullptr; }

// Motion series along a path or the reason they could not be made, kept alive until tv_motion_free.
struct MotionOutcome {
  explicit MotionOutcome(Result<MotionSeries, std::string> r) : result(std::move(r)) {}
  Result<MotionSeries, std::string> result;
};

// A surface plan or the reason it could not be made, kept alive until tv_surface_plan_free.
struct SurfacePlanOutcome {
  explicit SurfacePlanOutcome(Result<SurfacePlan, std::string> r) : result(std::move(r)) {}
  Result<SurfacePlan, std::string> result;
};

const ReadWarning* warning_at(const GpxOutcome* o, std::size_t i) {
  if (!o->result.ok()) return nullptr;
  const auto& warnings = o->result.value().warnings;
  return i < warnings.size() ? &warnings[i] : nullptr;
}

}  // namespace

extern "C" {

// Length in metres of the polyline given as `count` latitude/longitude pairs.
EMSCRIPTEN_KEEPALIVE double tv_polyline_length(const double* lat, const double* lon, std::size_t count) {
  double total = 0;
  for (std::size_t i = 1; i < count; ++i) total += haversine_metres(lat[i - 1], lon[i - 1], lat[i], lon[i]);
  return total;
}

// Reads a GPX document of `size` bytes named `file_name` and measures its track. `keep_partial`:
// see ReadOptions. Returns the outcome; release it with tv_gpx_free.
EMSCRIPTEN_KEEPALIVE GpxOutcome* tv_gpx_read(const std::uint8_t* bytes, std::size_t size, const char* file_name, int keep_partial) {
  auto* outcome = new GpxOutcome(read_gpx(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                          file_name ? std::string_view(file_name) : std::string_view(),
                                          ReadOptions{.keep_partial = keep_partial != 0}));
  measure(outcome);
  return outcome;
}

EMSCRIPTEN_KEEPALIVE void tv_gpx_free(GpxOutcome* o) { delete o; }

// 1 when a track was read, 0 when the document was refused.
EMSCRIPTEN_KEEPALIVE int tv_gpx_ok(const GpxOutcome* o) { return o->result.ok() ? 1 : 0; }

// The refusal (ReadFailure as a number), its line (0: none) and message.
EMSCRIPTEN_KEEPALIVE int tv_gpx_failure(const GpxOutcome* o) { return o->result.ok() ? -1 : static_cast<int>(o->result.error().kind); }
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_failure_line(const GpxOutcome* o) { return o->result.ok() ? 0 : o->result.error().line; }

// The refusal's message, or the summary of what was read.
EMSCRIPTEN_KEEPALIVE const char* tv_gpx_message(const GpxOutcome* o) {
  return o->result.ok() ? o->result.value().message.c_str() : o->result.error().message.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* tv_gpx_name(const GpxOutcome* o) { return o->result.ok() ? o->result.value().track.name.c_str() : ""; }
EMSCRIPTEN_KEEPALIVE int tv_gpx_name_source(const GpxOutcome* o) {
  return o->result.ok() ? static_cast<int>(o->result.value().name_source) : -1;
}
EMSCRIPTEN_KEEPALIVE int tv_gpx_from_routes(const GpxOutcome* o) { return o->result.ok() && o->result.value().from_routes ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_skipped_points(const GpxOutcome* o) {
  return o->result.ok() ? o->result.value().skipped_points : 0;
}
EMSCRIPTEN_KEEPALIVE const char* tv_gpx_fingerprint(const GpxOutcome* o) { return o->fingerprint.c_str(); }

// kMeasureCount doubles in MeasureIndex order (NaN: the track cannot give the figure).
EMSCRIPTEN_KEEPALIVE const double* tv_gpx_measures(const GpxOutcome* o) { return o->measure_values; }

EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_warning_count(const GpxOutcome* o) {
  return o->result.ok() ? o->result.value().warnings.size() : 0;
}
EMSCRIPTEN_KEEPALIVE int tv_gpx_warning_kind(const GpxOutcome* o, std::size_t i) {
  const ReadWarning* w = warning_at(o, i);
  return w ? static_cast<int>(w->kind) : -1;
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_warning_line(const GpxOutcome* o, std::size_t i) {
  const ReadWarning* w = warning_at(o, i);
  return w ? w->line : 0;
}
EMSCRIPTEN_KEEPALIVE const char* tv_gpx_warning_message(const GpxOutcome* o, std::size_t i) {
  const ReadWarning* w = warning_at(o, i);
  return w ? w->message.c_str() : "";
}

EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_segment_count(const GpxOutcome* o) {
  return o->result.ok() ? o->result.value().track.segments.size() : 0;
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_segment_size(const GpxOutcome* o, std::size_t i) {
  const Segment* s = segment_at(o, i);
  return s ? s->size() : 0;
}
// Addresses of a segment's columns (8-byte aligned doubles, 4-byte aligned floats).
EMSCRIPTEN_KEEPALIVE const double* tv_gpx_segment_lat(const GpxOutcome* o, std::size_t i) {
  const Segment* s = segment_at(o, i);
  return s ? s->lat.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const double* tv_gpx_segment_lon(const GpxOutcome* o, std::size_t i) {
  const Segment* s = segment_at(o, i);
  return s ? s->lon.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const float* tv_gpx_segment_ele(const GpxOutcome* o, std::size_t i) {
  const Segment* s = segment_at(o, i);
  return s ? s->ele.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const double* tv_gpx_segment_time(const GpxOutcome* o, std::size_t i) {
  const Segment* s = segment_at(o, i);
  return s ? s->time.data() : nullptr;
}


// Resampling a segment by distance (resample.h): the page copies the `count` latitudes, longitudes
// and times (NaN: none) into the module's memory, calls tv_resample, reads the columns and run
// starts through the accessors below and releases the outcome with tv_resample_free.
EMSCRIPTEN_KEEPALIVE ResampleOutcome* tv_resample(const double* lat, const double* lon, const double* time, std::size_t count,
                                                  double max_spacing, double max_gap) {
  return new ResampleOutcome(resample_path(std::span<const double>(lat, count), std::span<const double>(lon, count),
                                           std::span<const double>(time, count),
                                           ResampleOptions{.max_spacing = max_spacing, .max_gap = max_gap}));
}
EMSCRIPTEN_KEEPALIVE void tv_resample_free(ResampleOutcome* o) { delete o; }
// 1 when the path was resampled, 0 when the arguments were refused (see tv_resample_message).
EMSCRIPTEN_KEEPALIVE int tv_resample_ok(const ResampleOutcome* o) { return o->result.ok() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* tv_resample_message(const ResampleOutcome* o) { return o->result.ok() ? "" : o->result.error().c_str(); }
EMSCRIPTEN_KEEPALIVE std::size_t tv_resample_size(const ResampleOutcome* o) {
  const ResampledPath* p = resampled(o);
  return p ? p->lat.size() : 0;
}
EMSCRIPTEN_KEEPALIVE const double* tv_resample_lat(const ResampleOutcome* o) {
  const ResampledPath* p = resampled(o);
  return p ? p->lat.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const double* tv_resample_lon(const ResampleOutcome* o) {
  const ResampledPath* p = resampled(o);
  return p ? p->lon.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const double* tv_resample_time(const ResampleOutcome* o) {
  const ResampledPath* p = resampled(o);
  return p ? p->time.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_resample_run_count(const ResampleOutcome* o) {
  const ResampledPath* p = resampled(o);
  return p ? p->run_starts.size() : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tv_resample_runs(const ResampleOutcome* o) {
  const ResampledPath* p = resampled(o);
  return p ? p->run_starts.data() : nullptr;
}


// Decodes a profile's stored points (`size` bytes of the text made by tv_points_encode) into an
// outcome read like a GPX document's: the track (unnamed), its measures and fingerprint; a
// refusal (kMalformed) with a message when the text is damaged. Release it with tv_gpx_free.
EMSCRIPTEN_KEEPALIVE GpxOutcome* tv_points_decode(const char* text, std::size_t size) {
  auto decoded = decode_points(std::string_view(text, size));
  if (!decoded.ok()) {
    return new GpxOutcome(ReadError{.kind = ReadFailure::kMalformed, .message = "The stored points are damaged: " + decoded.error() + ".", .line = 0});
  }
  GpxDocument document;
  document.track.segments = std::move(decoded).value();
  document.name_source = NameSource::kTrack;
  auto* outcome = new GpxOutcome(std::move(document));
  measure(outcome);
  return outcome;
}

// Handing a track to the engine: tv_track_new, then tv_track_add_segment for each segment (the
// columns are copied), then any of the operations below; release with tv_track_free.
EMSCRIPTEN_KEEPALIVE TrackInput* tv_track_new() { return new TrackInput(); }
EMSCRIPTEN_KEEPALIVE void tv_track_free(TrackInput* t) { delete t; }
EMSCRIPTEN_KEEPALIVE void tv_track_set_name(TrackInput* t, const char* name) { t->track.name = name ? name : ""; }
EMSCRIPTEN_KEEPALIVE void tv_track_add_segment(TrackInput* t, const double* lat, const double* lon, const float* ele,
                                               const double* time, std::size_t n) {
  Segment s;
  s.lat.assign(lat, lat + n);
  s.lon.assign(lon, lon + n);
  s.ele.assign(ele, ele + n);
  s.time.assign(time, time + n);
  t->track.segments.push_back(std::move(s));
}

// The track as a GPX 1.1 document, or its points in the profile encoding; the text stays valid
// until the next call on the same track. tv_track_text_size gives its length in bytes.
EMSCRIPTEN_KEEPALIVE const char* tv_track_write_gpx(TrackInput* t) {
  t->text = write_gpx(t->track);
  return t->text.data();
}
EMSCRIPTEN_KEEPALIVE const char* tv_track_encode_points(TrackInput* t) {
  t->text = encode_points(t->track.segments);
  return t->text.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_track_text_size(const TrackInput* t) { return t->text.size(); }

// Indices of the points of segment `i` needed to draw it within `tolerance_m` metres;
// tv_track_indices_size gives their count.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tv_track_simplify(TrackInput* t, std::size_t i, double tolerance_m) {
  t->indices = i < t->track.segments.size() ? simplify_indices(t->track.segments[i], tolerance_m) : std::vector<std::uint32_t>{};
  return t->indices.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_track_indices_size(const TrackInput* t) { return t->indices.size(); }

// How a segment was ridden along a path made from it (motion.h): the page copies the segment's
// `count` latitudes, longitudes, elevations (floats) and times and the path's `path_count`
// latitudes and longitudes in, calls tv_motion and reads the speed and grade per path point
// (floats) through the accessors below; release the outcome with tv_motion_free.
EMSCRIPTEN_KEEPALIVE MotionOutcome* tv_motion(const double* lat, const double* lon, const float* ele, const double* time,
                                              std::size_t count, const double* path_lat, const double* path_lon,
                                              std::size_t path_count) {
  const std::span<const double> la(lat, count), lo(lon, count);
  auto series = motion_series(la, lo, std::span<const float>(ele, count), std::span<const double>(time, count));
  if (!series.ok()) return new MotionOutcome(series.error());
  return new MotionOutcome(motion_along_path(series.value(), la, lo, std::span<const double>(path_lat, path_count),
                                             std::span<const double>(path_lon, path_count)));
}
EMSCRIPTEN_KEEPALIVE void tv_motion_free(MotionOutcome* o) { delete o; }
EMSCRIPTEN_KEEPALIVE int tv_motion_ok(const MotionOutcome* o) { return o->result.ok() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* tv_motion_message(const MotionOutcome* o) { return o->result.ok() ? "" : o->result.error().c_str(); }
EMSCRIPTEN_KEEPALIVE const float* tv_motion_speed(const MotionOutcome* o) { return o->result.ok() ? o->result.value().speed.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE const float* tv_motion_grade(const MotionOutcome* o) { return o->result.ok() ? o->result.value().grade.data() : nullptr; }

// Surface analysis. tv_track_surface_plan plans the analysis of a track handed in with
// tv_track_new (surface_plan.h); its columns are read by number with tv_surface_plan_array and
// tv_surface_plan_size: 0-3 the samples' lat, lon, heading, length (doubles), 4-5 the query paths'
// lat, lon (doubles), 6 path starts, 7 batch paths, 8 batch samples (uint32). Release it with
// tv_surface_plan_free.
EMSCRIPTEN_KEEPALIVE SurfacePlanOutcome* tv_track_surface_plan(const TrackInput* t, double step) {
  return new SurfacePlanOutcome(plan_surface(t->track, SurfacePlanOptions{.step = step}));
}
EMSCRIPTEN_KEEPALIVE void tv_surface_plan_free(SurfacePlanOutcome* o) { delete o; }
// "" when planned, otherwise why not.
EMSCRIPTEN_KEEPALIVE const char* tv_surface_plan_message(const SurfacePlanOutcome* o) { return o->result.ok() ? "" : o->result.error().c_str(); }
EMSCRIPTEN_KEEPALIVE const void* tv_surface_plan_array(const SurfacePlanOutcome* o, int which) {
  if (!o->result.ok()) return nullptr;
  const SurfacePlan& p = o->result.value();
  const void* arrays[] = {p.samples.lat.data(), p.samples.lon.data(), p.samples.heading.data(), p.samples.length.data(), p.path_lat.data(),
                          p.path_lon.data(),    p.path_starts.data(), p.batch_paths.data(),     p.batch_samples.data()};
  return which >= 0 && which < 9 ? arrays[which] : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_surface_plan_size(const SurfacePlanOutcome* o, int which) {
  if (!o->result.ok()) return 0;
  const SurfacePlan& p = o->result.value();
  const std::size_t sizes[] = {p.samples.lat.size(), p.samples.lon.size(), p.samples.heading.size(), p.samples.length.size(), p.path_lat.size(),
                               p.path_lon.size(),    p.path_starts.size(), p.batch_paths.size(),     p.batch_samples.size()};
  return which >= 0 && which < 9 ? sizes[which] : 0;
}

// Writes into `classes` the SurfaceClass of each of the `count` samples (degrees; heading NaN:
// unknown): the class of the way matched to it (surface_match.h), kUnknown where none. The ways
// are `line_count` lines over `vertex_count` vertices (`line_starts` has line_count + 1 entries);
// `tags` holds one line per way line as classify_tag_lines reads them.
EMSCRIPTEN_KEEPALIVE void tv_surface_match(const double* lat, const double* lon, const double* heading, std::size_t count,
                                           const double* way_lat, const double* way_lon, std::size_t vertex_count,
                                           const std::uint32_t* line_starts, std::size_t line_count, const char* tags,
                                           std::size_t tags_size, std::uint8_t* classes) {
  const std::vector<SurfaceClass> line_class = classify_tag_lines(std::string_view(tags, tags_size));
  const WayLines ways{std::span<const double>(way_lat, vertex_count), std::span<const double>(way_lon, vertex_count),
                      std::span<const std::uint32_t>(line_starts, line_count + 1)};
  const std::vector<std::int32_t> matched = match_lines(std::span<const double>(lat, count), std::span<const double>(lon, count),
                                                        std::span<const double>(heading, count), ways, MatchOptions{});
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t line = matched[i];
    classes[i] = static_cast<std::uint8_t>(line >= 0 && static_cast<std::size_t>(line) < line_class.size() ? line_class[line] : SurfaceClass::kUnknown);
  }
}

}
