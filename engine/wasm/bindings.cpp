// The engine's WebAssembly surface: one table of calls (kCalls below), each reading named inputs
// and answering with named fields, in the one layout both sides share (Field). The page's engine
// binding (web/scripts/engine/) is the only caller; it calls by name through tv_call and reads
// every outcome with one function. Adding a call is one entry in kCalls and its page method.
//
// Inputs: the page copies its values into the module's memory and hands a table of Fields: point
// columns and other arrays by address and length, numbers in place, texts as UTF-8 bytes. The
// engine reads them in place and checks that they fit together.
//
// Outcomes: tv_call returns a handle to an Outcome, whose table of Fields (tv_outcome_fields) the
// page reads and copies out, and then releases with tv_outcome_free. A handle of 0 means the
// engine's memory could not hold the work: every call catches std::bad_alloc (the module is built
// with WebAssembly exceptions), so what was allocated is freed, nothing throws into the page, and
// the engine stays usable. A call named wrongly, or missing an input, answers a "callError" text.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fingerprint.h"
#include "fit_reader.h"
#include "gpx_reader.h"
#include "gpx_writer.h"
#include "inflate.h"
#include "line_levels.h"
#include "measures.h"
#include "motion.h"
#include "plausibility.h"
#include "point_codec.h"
#include "resample.h"
#include "simplify.h"
#include "surface_match.h"
#include "surface_plan.h"
#include "tcx_reader.h"
#include "track_profile.h"

namespace {

using namespace talvenor::engine;

// What a field holds; the page lists the same in the same order (engine.ts FIELD_KINDS).
enum class Kind : std::uint32_t { kNumber, kText, kTexts, kF64, kF32, kU32, kU8 };

// One named value of a call's inputs or of its outcome, laid out as the page reads it: 24 bytes,
// the name's address, the kind, the data's address and its length in elements (texts: bytes;
// "texts" are NUL-separated), and a number's value.
struct Field {
  const char* name;
  Kind kind;
  const void* data;
  std::uint32_t size;
  double number;
};
static_assert(sizeof(void*) == 4 && sizeof(Field) == 24 && offsetof(Field, number) == 16,
              "the page reads fields as 4-byte words and a double at byte 16");

template <typename T>
constexpr Kind kind_of();
template <>
constexpr Kind kind_of<double>() { return Kind::kF64; }
template <>
constexpr Kind kind_of<float>() { return Kind::kF32; }
template <>
constexpr Kind kind_of<std::uint32_t>() { return Kind::kU32; }
template <>
constexpr Kind kind_of<std::uint8_t>() { return Kind::kU8; }

// A call's inputs by name; a missing one (or one of another kind) is the page's mistake.
class Inputs {
 public:
  explicit Inputs(std::span<const Field> fields) : fields_(fields) {}

  double number(std::string_view name) const { return find(name, Kind::kNumber).number; }
  std::string_view text(std::string_view name) const {
    const Field& f = find(name, Kind::kText);
    return {static_cast<const char*>(f.data), f.size};
  }
  template <typename T>
  std::span<const T> column(std::string_view name) const {
    const Field& f = find(name, kind_of<T>());
    return {static_cast<const T*>(f.data), f.size};
  }
  // A track's points: the columns lat, lon, ele, time and segmentStarts, and the channels it
  // recorded (heartRate, cadence, power, temperature; each only when recorded).
  PointsView points() const {
    PointsView view{column<double>("lat"), column<double>("lon"), column<float>("ele"), column<double>("time"),
                    column<std::uint32_t>("segmentStarts")};
    for (std::size_t c = 0; c < kChannelCount; ++c) {
      for (const Field& f : fields_) {
        if (f.name == std::string_view(kChannelNames[c]) && f.kind == Kind::kF32)
          view.channels[c] = {static_cast<const float*>(f.data), f.size};
      }
    }
    return view;
  }

 private:
  const Field& find(std::string_view name, Kind kind) const {
    for (const Field& f : fields_) {
      if (f.name == name && f.kind == kind) return f;
    }
    throw std::invalid_argument("no input " + std::string(name) + " of its kind");
  }
  std::span<const Field> fields_;
};

// A call's answer: the fields the page reads, and what they point into.
class Outcome {
 public:
  void number(const char* name, double value) { fields.push_back({name, Kind::kNumber, nullptr, 0, value}); }
  void text(const char* name, std::string value) {
    const std::string& kept = texts_.emplace_back(std::move(value));
    fields.push_back({name, Kind::kText, kept.data(), static_cast<std::uint32_t>(kept.size()), 0});
  }
  // Texts one after the other, each ended by a NUL.
  template <typename Texts, typename Get>
  void texts(const char* name, const Texts& items, Get get) {
    std::string joined;
    for (const auto& item : items) (joined += get(item)) += '\0';
    const std::string& kept = texts_.emplace_back(std::move(joined));
    fields.push_back({name, Kind::kTexts, kept.data(), static_cast<std::uint32_t>(kept.size()), 0});
  }
  // A column of data the outcome keeps (see keep).
  template <typename T>
  void column(const char* name, std::span<const T> values) {
    fields.push_back({name, kind_of<T>(), values.data(), static_cast<std::uint32_t>(values.size()), 0});
  }
  // A column the outcome takes over.
  template <typename T>
  void owned_column(const char* name, std::vector<T> values) {
    column(name, std::span<const T>(keep(std::move(values))));
  }
  // Keeps `value` alive as long as the outcome; its columns can then be fields.
  template <typename T>
  const T& keep(T value) {
    auto kept = std::make_shared<T>(std::move(value));
    kept_.push_back(kept);
    return *kept;
  }
  // The refusal of a call (a RangeError on the page).
  void error(std::string message) { text("error", std::move(message)); }

  std::vector<Field> fields;

 private:
  std::deque<std::string> texts_;  // stable addresses as it grows
  std::vector<std::shared_ptr<const void>> kept_;
};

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
    {"heartRateMean", [](const TrackMeasures& m) { return m.heart_rate_mean; }},
    {"powerMean", [](const TrackMeasures& m) { return m.power_mean; }},
    {"powerMax", [](const TrackMeasures& m) { return m.power_max; }},
    {"work", [](const TrackMeasures& m) { return m.work; }},
};

// The names of the channels' figures, in Channel order.
constexpr std::array<const char*, kChannelCount> kChannelMeanNames = {"heartRateMean", "cadenceMean", "powerMean",
                                                                     "temperatureMean"};
constexpr std::array<const char*, kChannelCount> kChannelMaxNames = {"heartRateMax", "cadenceMax", "powerMax",
                                                                    "temperatureMax"};

constexpr const char* kNotWellFormed = "the point columns and segment starts do not fit together";

// Memory kept back from documents: the module's own data, stack and the outcome's small parts.
constexpr std::size_t kReservedBytes = 64u << 20;

std::size_t document_memory() {
  const std::size_t heap_max = emscripten_get_heap_max();
  return heap_max > kReservedBytes ? heap_max - kReservedBytes : 0;
}

std::string_view bytes_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A read (or decoded) track: failure (-1 when read), message, and when read its name and how it
// was named, its points (with the channels it recorded), measures (each by its name), fingerprint and warnings (kinds, lines and
// messages as columns); when refused, the line of the refusal.
void track_fields(Result<TrackDocument, ReadError> read, Outcome& out) {
  if (!read.ok()) {
    const ReadError& e = read.error();
    out.number("failure", static_cast<double>(e.kind));
    out.number("line", static_cast<double>(e.line));
    out.text("message", e.message);
    return;
  }
  const TrackDocument& doc = out.keep(std::move(read).value());
  const TrackPoints& p = doc.track.points;
  out.number("failure", -1);
  out.text("message", doc.message);
  out.text("name", doc.track.name);
  out.number("nameSource", static_cast<double>(doc.name_source));
  out.number("fromRoutes", doc.from_routes ? 1 : 0);
  out.number("skippedPoints", static_cast<double>(doc.skipped_points));
  out.column<double>("lat", p.lat);
  out.column<double>("lon", p.lon);
  out.column<float>("ele", p.ele);
  out.column<double>("time", p.time);
  out.column<std::uint32_t>("segmentStarts", p.segment_starts);
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!p.channels[c].empty()) out.column<float>(kChannelNames[c], p.channels[c]);
  }
  const TrackMeasures m = measure_track(p.view());
  for (const NamedMeasure& measure : kMeasures) out.number(measure.name, measure.value(m));
  out.text("fingerprint", recording_fingerprint(p.view(), m.time_fault));
  std::vector<std::uint32_t> kinds, lines;
  for (const ReadWarning& w : doc.warnings) {
    kinds.push_back(static_cast<std::uint32_t>(w.kind));
    lines.push_back(static_cast<std::uint32_t>(w.line));
  }
  out.owned_column("warningKinds", std::move(kinds));
  out.owned_column("warningLines", std::move(lines));
  out.texts("warningMessages", doc.warnings, [](const ReadWarning& w) { return w.message; });
}

// The points handed in, or the refusal when their columns do not fit together.
bool well_formed(const PointsView& points, Outcome& out) {
  if (!points.well_formed()) out.error(kNotWellFormed);
  return points.well_formed();
}

// Packed bytes unpacked: status 0 unpacked (the column "bytes"), 1 damaged, 2 more than the limit.
void unpacked_fields(Result<std::vector<std::uint8_t>, InflateError> unpacked, Outcome& out) {
  if (!unpacked.ok()) {
    out.number("status", unpacked.error() == InflateError::kTooLarge ? 2 : 1);
    return;
  }
  out.number("status", 0);
  out.owned_column("bytes", std::move(unpacked).value());
}

struct Call {
  const char* name;
  void (*run)(const Inputs& in, Outcome& out);
};

// Every call of the page, by name: its inputs, then what it answers.
constexpr Call kCalls[] = {
    // The engine's sizes and names the page checks or sizes its work by: the largest GPX (and
    // TCX) document and FIT file the readers take (what the module's memory can hold while
    // reading), the points of a line run, and the names of the measures.
    {"limits",
     [](const Inputs&, Outcome& out) {
       out.number("maxDocumentBytes", static_cast<double>(max_document_bytes(document_memory())));
       out.number("maxFitBytes", static_cast<double>(max_fit_bytes(document_memory())));
       out.number("lineRunPoints", static_cast<double>(kLineRunPoints));
       out.texts("measureNames", kMeasures, [](const NamedMeasure& m) { return m.name; });
     }},
    // bytes, fileName, keepPartial (ReadOptions) -> a track's fields (track_fields).
    {"readGpx",
     [](const Inputs& in, Outcome& out) {
       track_fields(read_gpx(bytes_of(in.column<std::uint8_t>("bytes")), in.text("fileName"),
                             ReadOptions{.keep_partial = in.number("keepPartial") != 0}),
                    out);
     }},
    {"readTcx",
     [](const Inputs& in, Outcome& out) {
       track_fields(read_tcx(bytes_of(in.column<std::uint8_t>("bytes")), in.text("fileName"),
                             ReadOptions{.keep_partial = in.number("keepPartial") != 0}),
                    out);
     }},
    // bytes, fileName -> a track's fields.
    {"readFit",
     [](const Inputs& in, Outcome& out) {
       track_fields(read_fit(bytes_of(in.column<std::uint8_t>("bytes")), in.text("fileName")), out);
     }},
    // text (made by encodePoints) -> a track's fields (unnamed), refused as malformed when damaged.
    {"decodePoints",
     [](const Inputs& in, Outcome& out) {
       auto decoded = decode_points(in.text("text"));
       if (!decoded.ok()) {
         track_fields(ReadError{.kind = ReadFailure::kMalformed,
                                .message = "The stored points are damaged: " + decoded.error() + ".",
                                .line = 0},
                      out);
         return;
       }
       TrackDocument document;
       document.track.points = std::move(decoded).value();
       document.name_source = NameSource::kTrack;
       track_fields(std::move(document), out);
     }},
    // points, name -> text: a GPX 1.1 document of one track.
    {"writeGpx",
     [](const Inputs& in, Outcome& out) {
       const PointsView points = in.points();
       if (well_formed(points, out)) out.text("text", write_gpx(in.text("name"), points));
     }},
    // points -> text: the points in the profile encoding.
    {"encodePoints",
     [](const Inputs& in, Outcome& out) {
       const PointsView points = in.points();
       if (well_formed(points, out)) out.text("text", encode_points(points));
     }},
    // points, toleranceMetres -> indices of the points needed to draw each segment (simplify.h).
    {"simplify",
     [](const Inputs& in, Outcome& out) {
       const PointsView points = in.points();
       if (well_formed(points, out)) out.owned_column("indices", simplify_indices(points, in.number("toleranceMetres")));
     }},
    // points, maxSpacing, maxGap -> lat, lon, time, runStarts (resample.h).
    {"resample",
     [](const Inputs& in, Outcome& out) {
       auto path = resample_path(in.points(), ResampleOptions{.max_spacing = in.number("maxSpacing"),
                                                               .max_gap = in.number("maxGap")});
       if (!path.ok()) return out.error(path.error());
       const ResampledPath& p = out.keep(std::move(path).value());
       out.column<double>("lat", p.lat);
       out.column<double>("lon", p.lon);
       out.column<double>("time", p.time);
       out.column<std::uint32_t>("runStarts", p.run_starts);
     }},
    // A segment's columns lat, lon, ele, time, and pathLat, pathLon of a path resampled from it
    // -> speed, grade per path point (motion.h).
    {"motion",
     [](const Inputs& in, Outcome& out) {
       const auto lat = in.column<double>("lat");
       const auto lon = in.column<double>("lon");
       auto series = motion_series(lat, lon, in.column<float>("ele"), in.column<double>("time"));
       if (!series.ok()) return out.error(series.error());
       auto along = motion_along_path(series.value(), lat, lon, in.column<double>("pathLat"), in.column<double>("pathLon"));
       if (!along.ok()) return out.error(along.error());
       const MotionSeries& m = out.keep(std::move(along).value());
       out.column<float>("speed", m.speed);
       out.column<float>("grade", m.grade);
     }},
    // points, step -> the surface plan's columns (surface_plan.h).
    {"planSurface",
     [](const Inputs& in, Outcome& out) {
       const PointsView points = in.points();
       if (!well_formed(points, out)) return;
       auto plan = plan_surface(points, SurfacePlanOptions{.step = in.number("step")});
       if (!plan.ok()) return out.error(plan.error());
       const SurfacePlan& p = out.keep(std::move(plan).value());
       out.column<double>("sampleLat", p.samples.lat);
       out.column<double>("sampleLon", p.samples.lon);
       out.column<double>("sampleHeading", p.samples.heading);
       out.column<double>("sampleLength", p.samples.length);
       out.column<double>("pathLat", p.path_lat);
       out.column<double>("pathLon", p.path_lon);
       out.column<std::uint32_t>("pathStarts", p.path_starts);
       out.column<std::uint32_t>("batchPaths", p.batch_paths);
       out.column<std::uint32_t>("batchSamples", p.batch_samples);
     }},
    // Samples lat, lon, heading (degrees; NaN: unknown) and ways wayLat, wayLon, lineStarts (one
    // more than lines) with tags (one line per way, as classify_tag_lines reads them) -> classes:
    // per sample the SurfaceClass of the way matched to it, kUnknown where none (surface_match.h).
    {"matchSurface",
     [](const Inputs& in, Outcome& out) {
       const std::vector<SurfaceClass> line_class = classify_tag_lines(in.text("tags"));
       const WayLines ways{in.column<double>("wayLat"), in.column<double>("wayLon"),
                           in.column<std::uint32_t>("lineStarts")};
       const std::vector<std::int32_t> matched = match_lines(
           in.column<double>("lat"), in.column<double>("lon"), in.column<double>("heading"), ways, MatchOptions{});
       std::vector<std::uint8_t> classes(matched.size());
       for (std::size_t i = 0; i < matched.size(); ++i) {
         const std::int32_t line = matched[i];
         classes[i] = static_cast<std::uint8_t>(line >= 0 && static_cast<std::size_t>(line) < line_class.size()
                                                    ? line_class[line]
                                                    : SurfaceClass::kUnknown);
       }
       out.owned_column("classes", std::move(classes));
     }},
    // points, columns -> the chart profile's columns (with one per recorded channel, and its
    // mean and maximum: heartRate, heartRateMean, heartRateMax, …) and the quality counts, with why the times
    // cannot be a recording (empty when they can; track_profile.h).
    {"profile",
     [](const Inputs& in, Outcome& out) {
       const PointsView points = in.points();
       if (!well_formed(points, out)) return;
       const TrackProfile& p = out.keep(track_profile(points, static_cast<std::size_t>(in.number("columns"))));
       out.column<double>("distance", p.distance);
       out.column<double>("elevation", p.elevation);
       out.column<double>("speed", p.speed);
       out.column<double>("lat", p.lat);
       out.column<double>("lon", p.lon);
       for (std::size_t c = 0; c < kChannelCount; ++c) {
         if (points.channels[c].empty()) continue;
         out.column<double>(kChannelNames[c], p.channels[c]);
         out.number(kChannelMeanNames[c], p.channel_mean[c]);
         out.number(kChannelMaxNames[c], p.channel_max[c]);
       }
       const TrackQuality q = track_quality(points);
       out.number("points", static_cast<double>(q.points));
       out.number("untimedPoints", static_cast<double>(q.untimed_points));
       out.number("pointsWithoutElevation", static_cast<double>(q.points_without_elevation));
       out.number("timeGaps", static_cast<double>(q.time_gaps));
       out.number("longestGap", q.longest_gap);
       out.number("speedSpikes", static_cast<double>(q.speed_spikes));
       out.text("timeFault", time_fault_text(q.time_fault));
     }},
    // points, tolerancePx -> level per point, the bounds (south, west, north, east) and the runs'
    // bounds (4 a run of lineRunPoints points; line_levels.h).
    {"lineLevels",
     [](const Inputs& in, Outcome& out) {
       const PointsView points = in.points();
       if (!well_formed(points, out)) return;
       const LineLevels& l = out.keep(line_levels(points, in.number("tolerancePx")));
       out.column<std::uint8_t>("level", l.level);
       out.number("south", l.south);
       out.number("west", l.west);
       out.number("north", l.north);
       out.number("east", l.east);
       out.column<double>("runs", l.runs);
     }},
    // Raw DEFLATE bytes, limit, sizeHint (only sizes the first buffer) -> status, bytes
    // (unpacked_fields; inflate.h).
    {"inflateRaw",
     [](const Inputs& in, Outcome& out) {
       unpacked_fields(inflate_raw(in.column<std::uint8_t>("bytes"), static_cast<std::size_t>(in.number("limit")),
                                   static_cast<std::size_t>(in.number("sizeHint"))),
                       out);
     }},
    // gzip bytes (one member or several), limit -> status, bytes.
    {"gunzip",
     [](const Inputs& in, Outcome& out) {
       unpacked_fields(inflate_gzip(in.column<std::uint8_t>("bytes"), static_cast<std::size_t>(in.number("limit"))),
                       out);
     }},
};

}  // namespace

extern "C" {

// Runs the call named `name` on the `count` inputs. 0: out of memory; else read the outcome's
// fields and release it with tv_outcome_free.
EMSCRIPTEN_KEEPALIVE Outcome* tv_call(const char* name, const Field* inputs, std::size_t count) {
  try {
    auto out = std::make_unique<Outcome>();
    const std::string_view wanted(name);
    const Call* call = nullptr;
    for (const Call& c : kCalls) {
      if (c.name == wanted) call = &c;
    }
    try {
      if (!call) throw std::invalid_argument("no call " + std::string(wanted));
      call->run(Inputs({inputs, count}), *out);
    } catch (const std::invalid_argument& e) {
      out = std::make_unique<Outcome>();
      out->text("callError", e.what());
    }
    return out.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
}

EMSCRIPTEN_KEEPALIVE const Field* tv_outcome_fields(const Outcome* o) {
  return o->fields.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t tv_outcome_field_count(const Outcome* o) {
  return o->fields.size();
}
EMSCRIPTEN_KEEPALIVE void tv_outcome_free(Outcome* o) {
  delete o;
}

// Bytes currently allocated in the module's memory (its size is HEAPU8.length).
EMSCRIPTEN_KEEPALIVE double tv_allocated_bytes() {
  return static_cast<double>(mallinfo().uordblks);
}
}
