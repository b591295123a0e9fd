// The engine's WebAssembly surface: plain C functions over numbers and linear-memory arrays. The
// page's engine binding (web/scripts/engine/) wraps these; nothing here is called by name from
// anywhere else.
//
// Outcomes: a call that makes something returns a handle to an outcome, which the page reads
// through the accessors below and then releases with the matching *_free. A handle of 0 means the
// engine's memory could not hold the work: every entry point catches std::bad_alloc (the module
// is built with WebAssembly exceptions), so what was allocated is freed, nothing throws into the
// page, and the engine stays usable.
//
// Points handed in: the page copies a track's columns into the module's memory and passes their
// addresses, the point count, the segment starts and their count (segments + 1); the engine reads
// them in place and checks that they fit together. Strings are NUL-terminated UTF-8.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprint.h"
#include "fit_reader.h"
#include "gpx_reader.h"
#include "gpx_writer.h"
#include "inflate.h"
#include "line_levels.h"
#include "measures.h"
#include "motion.h"
#include "point_codec.h"
#include "resample.h"
#include "simplify.h"
#include "surface_match.h"
#include "surface_plan.h"
#include "tcx_reader.h"
#include "track_profile.h"

namespace {

using namespace talvenor::engine;

// Runs `make`, which allocates the outcome it returns (owning everything on the way, so that a
// throw frees it); null when memory ran out.
template <typename Make>
auto* guarded(Make make) noexcept {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return static_cast<decltype(make())>(nullptr);
  } catch (const std::length_error&) {
    return static_cast<decltype(make())>(nullptr);
  }
}

// The measures as the page names them (its TrackMeasures): the only place that lists them for
// the boundary.
struct NamedMeasure {
  const char* name;
  double (*value)(const TrackMeasures&);
};
constexpr NamedMeasure kMeasures[] = {
    {"pointCount", [](const TrackMeasures& m) { return static_cast<double>(m.point_count); }},
    {"startTime", [](const TrackMeasures& m) { return m.start_time; }},
    {"duration", [](const TrackMeasures& m) { return m.duration; }},
    {"distance", [](const TrackMeasures& m) { return m.distance; }},
    {"movingTime", [](const TrackMeasures& m) { return m.moving_time; }},
    {"movingDistance", [](const TrackMeasures& m) { return m.moving_distance; }},
    {"avgSpeed", [](const TrackMeasures& m) { return m.avg_speed; }},
    {"maxSpeed", [](const TrackMeasures& m) { return m.max_speed; }},
    {"elevationGain", [](const TrackMeasures& m) { return m.elevation_gain; }},
    {"elevationLoss", [](const TrackMeasures& m) { return m.elevation_loss; }},
    {"minElevation", [](const TrackMeasures& m) { return m.min_elevation; }},
    {"maxElevation", [](const TrackMeasures& m) { return m.max_elevation; }},
};
constexpr std::size_t kMeasureCount = std::size(kMeasures);

// A read (or decoded) track with its measures and fingerprint, or the refusal.
struct GpxOutcome {
  explicit GpxOutcome(Result<GpxDocument, ReadError> r) : result(std::move(r)) {
    if (!result.ok()) return;
    const PointsView points = result.value().track.points.view();
    const TrackMeasures m = measure_track(points);
    for (std::size_t i = 0; i < kMeasureCount; ++i) measures[i] = kMeasures[i].value(m);
    fingerprint = fingerprint_hex(points_fingerprint(points));
  }
  Result<GpxDocument, ReadError> result;
  double measures[kMeasureCount] = {};
  std::string fingerprint;
};

const TrackPoints* points_of(const GpxOutcome* o) {
  return o->result.ok() ? &o->result.value().track.points : nullptr;
}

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

// Text made from points (a GPX document, stored points) or the reason it was not made.
struct TextOutcome {
  std::string error;  // empty on success
  std::string text;
};

// Bytes unpacked from DEFLATE data, or why not.
struct InflateOutcome {
  int error = 0;  // 0 unpacked, 1 damaged, 2 more than the limit
  std::vector<std::uint8_t> bytes;
};

// Indices of points (a simplified line) or the reason they were not found.
struct IndicesOutcome {
  std::string error;  // empty on success
  std::vector<std::uint32_t> indices;
};

struct ResampleOutcome {
  explicit ResampleOutcome(Result<ResampledPath, std::string> r) : result(std::move(r)) {}
  Result<ResampledPath, std::string> result;
};

const ResampledPath* resampled(const ResampleOutcome* o) {
  return o->result.ok() ? &o->result.value() : nullptr;
}

PointsView view_of(const double* lat, const double* lon, const float* ele, const double* time,
                   std::size_t count, const std::uint32_t* starts, std::size_t start_count) {
  return {{lat, count}, {lon, count}, {ele, count}, {time, count}, {starts, start_count}};
}

constexpr const char* kNotWellFormed = "the point columns and segment starts do not fit together";

// Memory kept back from documents: the module's own data, stack and the outcome's small parts.
constexpr std::size_t kReservedBytes = 64u << 20;

// A track's chart profile and quality counts (track_profile.h) or the reason they were not made,
// kept alive until tv_profile_free.
struct ProfileOutcome {
  std::string error;  // empty on success
  TrackProfile profile;
  double quality[6] = {};
  std::vector<double> values;  // distance, elevation, speed, lat, lon: one column count each
};

// A column of a result the page reads (its first element, or its length), or null / 0 when the
// outcome holds no result.
template <typename Owner, typename Column>
auto column_data(const Owner* owner, Column Owner::*column) {
  return owner ? (owner->*column).data() : nullptr;
}
template <typename Owner, typename Column>
std::size_t column_size(const Owner* owner, Column Owner::*column) {
  return owner ? (owner->*column).size() : 0;
}

}  // namespace

extern "C" {

// --- Memory ---------------------------------------------------------------------------------

// The largest GPX document tv_gpx_read takes: what the module's memory can hold while reading it.
EMSCRIPTEN_KEEPALIVE double tv_gpx_max_bytes() {
  const std::size_t heap_max = emscripten_get_heap_max();
  return static_cast<double>(max_document_bytes(heap_max > kReservedBytes ? heap_max - kReservedBytes : 0));
}

// Bytes currently allocated in the module's memory (its size is HEAPU8.length).
EMSCRIPTEN_KEEPALIVE double tv_allocated_bytes() {
  return static_cast<double>(mallinfo().uordblks);
}

// --- Measures -------------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE std::size_t tv_measure_count() {
  return kMeasureCount;
}
EMSCRIPTEN_KEEPALIVE const char* tv_measure_name(std::size_t i) {
  return i < kMeasureCount ? kMeasures[i].name : "";
}

// --- Reading GPX, decoding stored points ----------------------------------------------------

// Reads a GPX document of `size` bytes named `file_name` and measures its track. `keep_partial`:
// see ReadOptions. Returns the outcome (0: out of memory); release it with tv_gpx_free.
EMSCRIPTEN_KEEPALIVE GpxOutcome* tv_gpx_read(const std::uint8_t* bytes, std::size_t size,
                                             const char* file_name, int keep_partial) {
  return guarded([&] {
    return new GpxOutcome(read_gpx(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                   file_name ? std::string_view(file_name) : std::string_view(),
                                   ReadOptions{.keep_partial = keep_partial != 0}));
  });
}

// Decodes a profile's stored points (`size` bytes of the text made by tv_encode_points) into an
// outcome read like a GPX document's: the track (unnamed), its measures and fingerprint; a
// refusal (kMalformed) with a message when the text is damaged. 0: out of memory.
EMSCRIPTEN_KEEPALIVE GpxOutcome* tv_points_decode(const char* text, std::size_t size) {
  return guarded([&] {
    auto decoded = decode_points(std::string_view(text, size));
    if (!decoded.ok()) {
      return new GpxOutcome(ReadError{.kind = ReadFailure::kMalformed,
                                      .message = "The stored points are damaged: " + decoded.error() + ".",
                                      .line = 0});
    }
    GpxDocument document;
    document.track.points = std::move(decoded).value();
    document.name_source = NameSource::kTrack;
    return new GpxOutcome(std::move(document));
  });
}

EMSCRIPTEN_KEEPALIVE void tv_gpx_free(GpxOutcome* o) {
  delete o;
}

// 1 when a track was read, 0 when the document was refused.
EMSCRIPTEN_KEEPALIVE int tv_gpx_ok(const GpxOutcome* o) {
  return o->result.ok() ? 1 : 0;
}

// The refusal (ReadFailure as a number), its line (0: none) and message.
EMSCRIPTEN_KEEPALIVE int tv_gpx_failure(const GpxOutcome* o) {
  return o->result.ok() ? -1 : static_cast<int>(o->result.error().kind);
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_failure_line(const GpxOutcome* o) {
  return o->result.ok() ? 0 : o->result.error().line;
}

// The refusal's message, or the summary of what was read.
EMSCRIPTEN_KEEPALIVE const char* tv_gpx_message(const GpxOutcome* o) {
  return o->result.ok() ? o->result.value().message.c_str() : o->result.error().message.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* tv_gpx_name(const GpxOutcome* o) {
  return o->result.ok() ? o->result.value().track.name.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE int tv_gpx_name_source(const GpxOutcome* o) {
  return o->result.ok() ? static_cast<int>(o->result.value().name_source) : -1;
}
EMSCRIPTEN_KEEPALIVE int tv_gpx_from_routes(const GpxOutcome* o) {
  return o->result.ok() && o->result.value().from_routes ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_skipped_points(const GpxOutcome* o) {
  return o->result.ok() ? o->result.value().skipped_points : 0;
}
EMSCRIPTEN_KEEPALIVE const char* tv_gpx_fingerprint(const GpxOutcome* o) {
  return o->fingerprint.c_str();
}

// The measure named tv_measure_name(i) (NaN: the track cannot give the figure).
EMSCRIPTEN_KEEPALIVE double tv_gpx_measure(const GpxOutcome* o, std::size_t i) {
  return i < kMeasureCount ? o->measures[i] : 0;
}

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

// The track's points: their count, the columns' addresses (8-byte aligned doubles, 4-byte aligned
// floats) and the segment starts (segment count + 1 entries, the last the point count).
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_point_count(const GpxOutcome* o) {
  const TrackPoints* p = points_of(o);
  return p ? p->size() : 0;
}
EMSCRIPTEN_KEEPALIVE const double* tv_gpx_lat(const GpxOutcome* o) {
  return column_data(points_of(o), &TrackPoints::lat);
}
EMSCRIPTEN_KEEPALIVE const double* tv_gpx_lon(const GpxOutcome* o) {
  return column_data(points_of(o), &TrackPoints::lon);
}
EMSCRIPTEN_KEEPALIVE const float* tv_gpx_ele(const GpxOutcome* o) {
  return column_data(points_of(o), &TrackPoints::ele);
}
EMSCRIPTEN_KEEPALIVE const double* tv_gpx_time(const GpxOutcome* o) {
  return column_data(points_of(o), &TrackPoints::time);
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_gpx_segment_start_count(const GpxOutcome* o) {
  return column_size(points_of(o), &TrackPoints::segment_starts);
}
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tv_gpx_segment_starts(const GpxOutcome* o) {
  return column_data(points_of(o), &TrackPoints::segment_starts);
}

// --- Writing: GPX documents and stored points -----------------------------------------------

// The points as a GPX 1.1 document whose track is called `name`, or in the profile encoding.
// 0: out of memory; else read with tv_text_*, release with tv_text_free.
EMSCRIPTEN_KEEPALIVE TextOutcome* tv_write_gpx(const char* name, const double* lat, const double* lon,
                                               const float* ele, const double* time, std::size_t count,
                                               const std::uint32_t* starts, std::size_t start_count) {
  return guarded([&] {
    auto out = std::make_unique<TextOutcome>();
    const PointsView points = view_of(lat, lon, ele, time, count, starts, start_count);
    if (!points.well_formed())
      out->error = kNotWellFormed;
    else
      out->text = write_gpx(name ? std::string_view(name) : std::string_view(), points);
    return out.release();
  });
}
EMSCRIPTEN_KEEPALIVE TextOutcome* tv_encode_points(const double* lat, const double* lon, const float* ele,
                                                   const double* time, std::size_t count,
                                                   const std::uint32_t* starts, std::size_t start_count) {
  return guarded([&] {
    auto out = std::make_unique<TextOutcome>();
    const PointsView points = view_of(lat, lon, ele, time, count, starts, start_count);
    if (!points.well_formed())
      out->error = kNotWellFormed;
    else
      out->text = encode_points(points);
    return out.release();
  });
}
EMSCRIPTEN_KEEPALIVE void tv_text_free(TextOutcome* o) {
  delete o;
}
EMSCRIPTEN_KEEPALIVE const char* tv_text_error(const TextOutcome* o) {
  return o->error.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* tv_text_data(const TextOutcome* o) {
  return o->text.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_text_size(const TextOutcome* o) {
  return o->text.size();
}

// --- Simplifying lines ----------------------------------------------------------------------

// Indices of the points needed to draw each segment within `tolerance_m` metres (simplify.h).
// 0: out of memory; else read with tv_indices_*, release with tv_indices_free.
EMSCRIPTEN_KEEPALIVE IndicesOutcome* tv_simplify(const double* lat, const double* lon, const float* ele,
                                                 const double* time, std::size_t count,
                                                 const std::uint32_t* starts, std::size_t start_count,
                                                 double tolerance_m) {
  return guarded([&] {
    auto out = std::make_unique<IndicesOutcome>();
    const PointsView points = view_of(lat, lon, ele, time, count, starts, start_count);
    if (!points.well_formed())
      out->error = kNotWellFormed;
    else
      out->indices = simplify_indices(points, tolerance_m);
    return out.release();
  });
}
EMSCRIPTEN_KEEPALIVE void tv_indices_free(IndicesOutcome* o) {
  delete o;
}
EMSCRIPTEN_KEEPALIVE const char* tv_indices_error(const IndicesOutcome* o) {
  return o->error.c_str();
}
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tv_indices_data(const IndicesOutcome* o) {
  return o->indices.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_indices_size(const IndicesOutcome* o) {
  return o->indices.size();
}

// --- Resampling by distance -----------------------------------------------------------------

// Resamples the points (resample.h). 0: out of memory; else read with tv_resample_*, release
// with tv_resample_free.
EMSCRIPTEN_KEEPALIVE ResampleOutcome* tv_resample(const double* lat, const double* lon, const float* ele,
                                                  const double* time, std::size_t count,
                                                  const std::uint32_t* starts, std::size_t start_count,
                                                  double max_spacing, double max_gap) {
  return guarded([&] {
    return new ResampleOutcome(
        resample_path(view_of(lat, lon, ele, time, count, starts, start_count),
                      ResampleOptions{.max_spacing = max_spacing, .max_gap = max_gap}));
  });
}
EMSCRIPTEN_KEEPALIVE void tv_resample_free(ResampleOutcome* o) {
  delete o;
}
// 1 when the path was resampled, 0 when the arguments were refused (see tv_resample_message).
EMSCRIPTEN_KEEPALIVE int tv_resample_ok(const ResampleOutcome* o) {
  return o->result.ok() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* tv_resample_message(const ResampleOutcome* o) {
  return o->result.ok() ? "" : o->result.error().c_str();
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_resample_size(const ResampleOutcome* o) {
  return column_size(resampled(o), &ResampledPath::lat);
}
EMSCRIPTEN_KEEPALIVE const double* tv_resample_lat(const ResampleOutcome* o) {
  return column_data(resampled(o), &ResampledPath::lat);
}
EMSCRIPTEN_KEEPALIVE const double* tv_resample_lon(const ResampleOutcome* o) {
  return column_data(resampled(o), &ResampledPath::lon);
}
EMSCRIPTEN_KEEPALIVE const double* tv_resample_time(const ResampleOutcome* o) {
  return column_data(resampled(o), &ResampledPath::time);
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_resample_run_count(const ResampleOutcome* o) {
  return column_size(resampled(o), &ResampledPath::run_starts);
}
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tv_resample_runs(const ResampleOutcome* o) {
  return column_data(resampled(o), &ResampledPath::run_starts);
}

// --- Motion along a resampled path -----------------------------------------------------------

// How a segment was ridden along a path made from it (motion.h): the page copies the segment's
// `count` latitudes, longitudes, elevations (floats) and times and the path's `path_count`
// latitudes and longitudes in, calls tv_motion and reads the speed and grade per path point
// (floats) through the accessors below; release the outcome with tv_motion_free. 0: out of memory.
EMSCRIPTEN_KEEPALIVE MotionOutcome* tv_motion(const double* lat, const double* lon, const float* ele,
                                              const double* time, std::size_t count, const double* path_lat,
                                              const double* path_lon, std::size_t path_count) {
  return guarded([&] {
    const std::span<const double> la(lat, count), lo(lon, count);
    auto series =
        motion_series(la, lo, std::span<const float>(ele, count), std::span<const double>(time, count));
    if (!series.ok()) return new MotionOutcome(series.error());
    return new MotionOutcome(motion_along_path(series.value(), la, lo,
                                               std::span<const double>(path_lat, path_count),
                                               std::span<const double>(path_lon, path_count)));
  });
}
EMSCRIPTEN_KEEPALIVE void tv_motion_free(MotionOutcome* o) {
  delete o;
}
EMSCRIPTEN_KEEPALIVE int tv_motion_ok(const MotionOutcome* o) {
  return o->result.ok() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* tv_motion_message(const MotionOutcome* o) {
  return o->result.ok() ? "" : o->result.error().c_str();
}
EMSCRIPTEN_KEEPALIVE const float* tv_motion_speed(const MotionOutcome* o) {
  return o->result.ok() ? o->result.value().speed.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const float* tv_motion_grade(const MotionOutcome* o) {
  return o->result.ok() ? o->result.value().grade.data() : nullptr;
}

// Surface analysis. tv_surface_plan plans the analysis of the points (surface_plan.h); its
// columns are read by number with tv_surface_plan_array and tv_surface_plan_size: 0-3 the samples'
// lat, lon, heading, length (doubles), 4-5 the query paths' lat, lon (doubles), 6 path starts,
// 7 batch paths, 8 batch samples (uint32). Release it with tv_surface_plan_free. 0: out of memory.
EMSCRIPTEN_KEEPALIVE SurfacePlanOutcome* tv_surface_plan(const double* lat, const double* lon,
                                                         const float* ele, const double* time,
                                                         std::size_t count, const std::uint32_t* starts,
                                                         std::size_t start_count, double step) {
  return guarded([&] {
    const PointsView points = view_of(lat, lon, ele, time, count, starts, start_count);
    if (!points.well_formed()) return new SurfacePlanOutcome(std::string(kNotWellFormed));
    return new SurfacePlanOutcome(plan_surface(points, SurfacePlanOptions{.step = step}));
  });
}
EMSCRIPTEN_KEEPALIVE void tv_surface_plan_free(SurfacePlanOutcome* o) {
  delete o;
}
// "" when planned, otherwise why not.
EMSCRIPTEN_KEEPALIVE const char* tv_surface_plan_message(const SurfacePlanOutcome* o) {
  return o->result.ok() ? "" : o->result.error().c_str();
}
EMSCRIPTEN_KEEPALIVE const void* tv_surface_plan_array(const SurfacePlanOutcome* o, int which) {
  if (!o->result.ok()) return nullptr;
  const SurfacePlan& p = o->result.value();
  const void* arrays[] = {p.samples.lat.data(),    p.samples.lon.data(), p.samples.heading.data(),
                          p.samples.length.data(), p.path_lat.data(),    p.path_lon.data(),
                          p.path_starts.data(),    p.batch_paths.data(), p.batch_samples.data()};
  return which >= 0 && which < 9 ? arrays[which] : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_surface_plan_size(const SurfacePlanOutcome* o, int which) {
  if (!o->result.ok()) return 0;
  const SurfacePlan& p = o->result.value();
  const std::size_t sizes[] = {p.samples.lat.size(),    p.samples.lon.size(), p.samples.heading.size(),
                               p.samples.length.size(), p.path_lat.size(),    p.path_lon.size(),
                               p.path_starts.size(),    p.batch_paths.size(), p.batch_samples.size()};
  return which >= 0 && which < 9 ? sizes[which] : 0;
}

// Writes into `classes` the SurfaceClass of each of the `count` samples (degrees; heading NaN:
// unknown): the class of the way matched to it (surface_match.h), kUnknown where none. The ways
// are `line_count` lines over `vertex_count` vertices (`line_starts` has line_count + 1 entries);
// `tags` holds one line per way line as classify_tag_lines reads them.
EMSCRIPTEN_KEEPALIVE void tv_surface_match(const double* lat, const double* lon, const double* heading,
                                           std::size_t count, const double* way_lat, const double* way_lon,
                                           std::size_t vertex_count, const std::uint32_t* line_starts,
                                           std::size_t line_count, const char* tags, std::size_t tags_size,
                                           std::uint8_t* classes) {
  const std::vector<SurfaceClass> line_class = classify_tag_lines(std::string_view(tags, tags_size));
  const WayLines ways{std::span<const double>(way_lat, vertex_count),
                      std::span<const double>(way_lon, vertex_count),
                      std::span<const std::uint32_t>(line_starts, line_count + 1)};
  const std::vector<std::int32_t> matched =
      match_lines(std::span<const double>(lat, count), std::span<const double>(lon, count),
                  std::span<const double>(heading, count), ways, MatchOptions{});
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t line = matched[i];
    classes[i] = static_cast<std::uint8_t>(line >= 0 && static_cast<std::size_t>(line) < line_class.size()
                                               ? line_class[line]
                                               : SurfaceClass::kUnknown);
  }
}

// --- Chart profile and data quality ---------------------------------------------------------

// A track's profile over `columns` columns and its quality counts (track_profile.h). 0: out of
// memory; else read with tv_profile_*, release with tv_profile_free.
EMSCRIPTEN_KEEPALIVE ProfileOutcome* tv_profile(const double* lat, const double* lon, const float* ele,
                                                const double* time, std::size_t count,
                                                const std::uint32_t* starts, std::size_t start_count,
                                                std::size_t columns) {
  return guarded([&] {
    auto out = std::make_unique<ProfileOutcome>();
    const PointsView points = view_of(lat, lon, ele, time, count, starts, start_count);
    if (!points.well_formed()) {
      out->error = kNotWellFormed;
      return out.release();
    }
    out->profile = track_profile(points, columns);
    const TrackQuality q = track_quality(points);
    out->quality[0] = static_cast<double>(q.points);
    out->quality[1] = static_cast<double>(q.untimed_points);
    out->quality[2] = static_cast<double>(q.points_without_elevation);
    out->quality[3] = static_cast<double>(q.time_gaps);
    out->quality[4] = q.longest_gap;
    out->quality[5] = static_cast<double>(q.speed_spikes);
    const TrackProfile& p = out->profile;
    for (const auto* column : {&p.distance, &p.elevation, &p.speed, &p.lat, &p.lon}) {
      out->values.insert(out->values.end(), column->begin(), column->end());
    }
    return out.release();
  });
}
EMSCRIPTEN_KEEPALIVE void tv_profile_free(ProfileOutcome* o) {
  delete o;
}
// "" when made, otherwise why not.
EMSCRIPTEN_KEEPALIVE const char* tv_profile_error(const ProfileOutcome* o) {
  return o->error.c_str();
}
// The profile's column count, its five columns one after the other, and the six quality figures
// (points, untimed points, points without elevation, time gaps, longest gap, speed spikes).
EMSCRIPTEN_KEEPALIVE std::size_t tv_profile_size(const ProfileOutcome* o) {
  return o->profile.distance.size();
}
EMSCRIPTEN_KEEPALIVE const double* tv_profile_values(const ProfileOutcome* o) {
  return o->values.data();
}
EMSCRIPTEN_KEEPALIVE const double* tv_profile_quality(const ProfileOutcome* o) {
  return o->quality;
}

// --- Reading FIT and TCX ------------------------------------------------------------------------

// The largest FIT file tv_fit_read takes (a FIT point takes fewer bytes than a GPX one); TCX
// documents have the GPX limit (tv_gpx_max_bytes).
EMSCRIPTEN_KEEPALIVE double tv_fit_max_bytes() {
  const std::size_t heap_max = emscripten_get_heap_max();
  return static_cast<double>(max_fit_bytes(heap_max > kReservedBytes ? heap_max - kReservedBytes : 0));
}

// Read like tv_gpx_read, into the same outcome (read it with tv_gpx_*, release with tv_gpx_free).
EMSCRIPTEN_KEEPALIVE GpxOutcome* tv_fit_read(const std::uint8_t* bytes, std::size_t size,
                                             const char* file_name) {
  return guarded([&] {
    return new GpxOutcome(read_fit(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                   file_name ? std::string_view(file_name) : std::string_view()));
  });
}
EMSCRIPTEN_KEEPALIVE GpxOutcome* tv_tcx_read(const std::uint8_t* bytes, std::size_t size,
                                             const char* file_name, int keep_partial) {
  return guarded([&] {
    return new GpxOutcome(read_tcx(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                   file_name ? std::string_view(file_name) : std::string_view(),
                                   ReadOptions{.keep_partial = keep_partial != 0}));
  });
}

// --- Track lines by zoom level ----------------------------------------------------------------

// The points of a run (kLineRunPoints): the page sizes `runs` by it.
EMSCRIPTEN_KEEPALIVE std::size_t tv_line_run_points() {
  return kLineRunPoints;
}

// Writes per point the lowest zoom level that needs it into `levels` (count bytes), the points'
// bounds (south, west, north, east) into `bounds` and the bounds of each run of points into `runs`
// (4 doubles a run; line_levels.h). Returns "" when done, else why not; null when memory ran out.
EMSCRIPTEN_KEEPALIVE const char* tv_line_levels(const double* lat, const double* lon, const float* ele,
                                                const double* time, std::size_t count,
                                                const std::uint32_t* starts, std::size_t start_count,
                                                double tolerance_px, std::uint8_t* levels, double* bounds,
                                                double* runs) {
  return guarded([&] {
    const PointsView points = view_of(lat, lon, ele, time, count, starts, start_count);
    if (!points.well_formed()) return kNotWellFormed;
    const LineLevels out = line_levels(points, tolerance_px);
    std::copy(out.level.begin(), out.level.end(), levels);
    bounds[0] = out.south;
    bounds[1] = out.west;
    bounds[2] = out.north;
    bounds[3] = out.east;
    std::copy(out.runs.begin(), out.runs.end(), runs);
    return "";
  });
}

// --- Unpacking DEFLATE data ---------------------------------------------------------------------

// Unpacks `size` bytes of raw DEFLATE data into at most `limit` bytes (inflate.h); `size_hint` only
// sizes the first buffer. 0: out of memory; else read with tv_inflate_*, release with
// tv_inflate_free.
EMSCRIPTEN_KEEPALIVE InflateOutcome* tv_inflate(const std::uint8_t* packed, std::size_t size, std::size_t limit,
                                                std::size_t size_hint) {
  return guarded([&] {
    auto out = std::make_unique<InflateOutcome>();
    auto bytes = inflate_raw({packed, size}, limit, size_hint);
    if (bytes.ok())
      out->bytes = std::move(bytes).value();
    else
      out->error = bytes.error() == InflateError::kTooLarge ? 2 : 1;
    return out.release();
  });
}
EMSCRIPTEN_KEEPALIVE void tv_inflate_free(InflateOutcome* o) {
  delete o;
}
EMSCRIPTEN_KEEPALIVE int tv_inflate_error(const InflateOutcome* o) {
  return o->error;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tv_inflate_data(const InflateOutcome* o) {
  return o->bytes.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_inflate_size(const InflateOutcome* o) {
  return o->bytes.size();
}
}
