// The page's one door to the track engine (WebAssembly): converts between JavaScript values and
// the module's linear memory. Nothing else touches the module's heap. Everything returned is a
// plain object or a typed array of its own: the page never holds anything that must be freed.
import type { TalvenorEngineModule } from 'talvenor-engine';
import { joinSegments, type NewTrack, type TrackMeasures, type TrackSegment } from '../core/track';

// Where the track's name came from: a track's (or, for a route-only document, a route's) own
// name, the document's name, or the file name without extension.
export type TrackNameSource = 'track' | 'route' | 'metadata' | 'file';

export type ParseWarningKind =
  | 'skipped-points' // points without a valid position were left out
  | 'ended-early' // the document ends early; the points before the end were kept
  | 'malformed' // an XML error; the points before it were kept
  | 'unsupported-encoding'; // names may show wrong characters

export interface ParseWarning {
  readonly kind: ParseWarningKind;
  readonly message: string; // one sentence for the user
  readonly line: number | null;
}

// A document read into a track.
export interface ParsedTrack {
  readonly ok: true;
  readonly name: string;
  readonly nameSource: TrackNameSource;
  readonly fromRoutes: boolean; // the document had no track point; its routes are the segments
  readonly segments: readonly TrackSegment[]; // in document order, none empty
  readonly measures: TrackMeasures;
  // 16 hexadecimal digits over all positions in order: equal for documents with equal points.
  readonly fingerprint: string;
  readonly skippedPoints: number;
  readonly warnings: readonly ParseWarning[];
  readonly message: string; // a summary for the user: what was read, then the warnings
}

export type ParseFailureKind =
  | 'not-xml' // empty, binary, or broken before its first element
  | 'not-gpx' // XML of another kind
  | 'no-points' // GPX without a track or route point with a valid position
  | 'malformed' // an XML error (before any point, or with keepPartial false)
  | 'ended-early' // the document is cut short (before any point, or with keepPartial false)
  | 'too-large'; // more than the engine's memory can take

// A document that gave no track.
export interface ParseFailure {
  readonly ok: false;
  readonly kind: ParseFailureKind;
  readonly message: string; // one sentence for the user
  readonly line: number | null;
}

export type ParseOutcome = ParsedTrack | ParseFailure;

export interface ParseOptions {
  // On an XML error or an early end after some points: true (the default) keeps those points and
  // warns, false refuses the document.
  readonly keepPartial?: boolean;
}

// A path resampled by distance: columns of equal length (times NaN where unknown) and the index
// of the first point of each run; runs are cut where two points lie farther apart than the gap.
export interface ResampledPath {
  readonly lat: Float64Array;
  readonly lon: Float64Array;
  readonly time: Float64Array;
  readonly runStarts: Uint32Array;
}

// A surface analysis planned by the engine (engine/src/surface_plan.h): samples in track order,
// query paths (path p: vertices pathStarts[p] up to pathStarts[p + 1]) and batches (batch b: paths
// batchPaths[b] up to batchPaths[b + 1], samples batchSamples[b] up to batchSamples[b + 1]).
export interface SurfacePlan {
  readonly samples: SurfaceSamples;
  readonly length: Float64Array; // metres of track each sample stands for
  readonly pathLat: Float64Array;
  readonly pathLon: Float64Array;
  readonly pathStarts: Uint32Array;
  readonly batchPaths: Uint32Array;
  readonly batchSamples: Uint32Array;
}

export interface SurfaceSamples {
  readonly lat: Float64Array;
  readonly lon: Float64Array;
  readonly heading: Float64Array; // degrees from north; NaN: unknown
}

// OpenStreetMap ways as lines (line i: vertices lineStarts[i] up to lineStarts[i + 1]) with one
// tag line per line: "surface\ttracktype\thighway" (values without tabs or line breaks).
export interface SurfaceWays {
  readonly lat: Float64Array;
  readonly lon: Float64Array;
  readonly lineStarts: Uint32Array;
  readonly tags: readonly string[];
}

export interface Engine {
  // Length in metres along the positions (haversine).
  polylineLength(lat: Float64Array, lon: Float64Array): number;
  // Reads a GPX 1.0/1.1 document from its bytes (any of the encodings GPX files come in) and
  // measures its track. `fileName` names the track when the document does not. Never throws for
  // any content of `bytes`.
  parseGpx(bytes: Uint8Array, fileName: string, options?: ParseOptions): ParseOutcome;
  // Inserts points on the straight line between consecutive points so that none are more than
  // `maxSpacing` metres apart; points more than `maxGap` metres apart are not joined but start a
  // new run (rules: engine/src/resample.h). Throws a RangeError for refused arguments (columns of
  // different lengths, a spacing that is not positive, one too fine for the gap).
  resamplePath(lat: Float64Array, lon: Float64Array, time: Float64Array, maxSpacing: number, maxGap?: number): ResampledPath;
  // The track as a GPX 1.1 document (UTF-8 bytes) whose numbers read back exactly.
  writeGpx(name: string, segments: readonly TrackSegment[]): Uint8Array;
  // The points in the compact, lossless text form that profiles store.
  encodePoints(segments: readonly TrackSegment[]): string;
  // Points stored by encodePoints, read back and measured like a GPX document (the name is
  // empty); a failure of kind 'malformed' when the text is damaged.
  decodePoints(text: string): ParseOutcome;
  // Indices of the points needed to draw the segment within `toleranceMetres`.
  simplify(segment: TrackSegment, toleranceMetres: number): Uint32Array;
  // How the segment was ridden, per point of a path that resamplePath made from it (rules:
  // engine/src/motion.h). Throws a RangeError when the path was not made from the segment.
  motionAlongPath(segment: TrackSegment, path: Pick<ResampledPath, 'lat' | 'lon'>): MotionSeries;
  // Plans the surface analysis of the segments: a sample every `step` metres, query paths in
  // batches. Throws a RangeError for a refused step.
  planSurface(segments: readonly TrackSegment[], step: number): SurfacePlan;
  // The surface class of each sample (an index into SURFACE_KEYS of core/surface-types.ts): the
  // class of the nearest way within about 20 m, preferring ways along the direction of travel.
  matchSurface(samples: SurfaceSamples, ways: SurfaceWays): Uint8Array;
}

// Per point of a path: the speed ridden in m/s (NaN: stopped, or no time) and the grade as a
// signed rise over run (NaN: no elevation near), both smoothed and filtered of GPS spikes.
export interface MotionSeries {
  readonly speed: Float32Array;
  readonly grade: Float32Array;
}

// Orders of the engine's enumerations (engine/src/gpx_reader.h) and of its measures array
// (engine/wasm/bindings.cpp).
const FAILURE_KINDS: readonly ParseFailureKind[] = ['not-xml', 'not-gpx', 'no-points', 'malformed', 'ended-early'];
const WARNING_KINDS: readonly ParseWarningKind[] = ['skipped-points', 'ended-early', 'malformed', 'unsupported-encoding'];
const NAME_SOURCES: readonly TrackNameSource[] = ['track', 'route', 'metadata', 'file'];
const MEASURE_COUNT = 12;

// Above this the copy into the module's 4 GiB memory and the columns read from it could not fit.
const MAX_DOCUMENT_BYTES = 1024 * 1024 * 1024;

function orNull(value: number): number | null {
  return Number.isNaN(value) ? null : value;
}

function lineOrNull(line: number): number | null {
  return line === 0 ? null : line >>> 0;
}

class WasmEngine implements Engine {
  constructor(private readonly module: TalvenorEngineModule) {}

  polylineLength(lat: Float64Array, lon: Float64Array): number {
    if (lat.length !== lon.length) throw new RangeError('latitude and longitude counts differ');
    return this.withArrays([lat, lon], ([latPtr, lonPtr]) => this.module._tv_polyline_length(latPtr, lonPtr, lat.length));
  }

  parseGpx(bytes: Uint8Array, fileName: string, options: ParseOptions = {}): ParseOutcome {
    const m = this.module;
    const tooLarge = (): ParseFailure => ({
      ok: false,
      kind: 'too-large',
      message: `The file is too large to read (${Math.round(bytes.length / (1024 * 1024))} MB).`,
      line: null,
    });
    if (bytes.length > MAX_DOCUMENT_BYTES) return tooLarge();
    const input = m._malloc(Math.max(bytes.length, 1)) >>> 0;
    if (input === 0) return tooLarge();
    const nameBytes = m.lengthBytesUTF8(fileName) + 1;
    const name = m._malloc(nameBytes) >>> 0;
    if (name === 0) {
      m._free(input);
      return tooLarge();
    }
    let outcome: number;
    try {
      m.HEAPU8.set(bytes, input);
      m.stringToUTF8(fileName, name, nameBytes);
      outcome = m._tv_gpx_read(input, bytes.length, name, options.keepPartial === false ? 0 : 1) >>> 0;
    } finally {
      m._free(input);
      m._free(name);
    }
    try {
      return m._tv_gpx_ok(outcome) ? this.parsedTrack(outcome) : this.parseFailure(outcome);
    } finally {
      m._tv_gpx_free(outcome);
    }
  }

  resamplePath(lat: Float64Array, lon: Float64Array, time: Float64Array, maxSpacing: number, maxGap = 1000): ResampledPath {
    if (lat.length !== lon.length || time.length !== lat.length) throw new RangeError('the columns differ in length');
    const m = this.module;
    const outcome = this.withArrays([lat, lon, time], ([latPtr, lonPtr, timePtr]) =>
      m._tv_resample(latPtr, lonPtr, timePtr, lat.length, maxSpacing, maxGap) >>> 0,
    );
    try {
      if (!m._tv_resample_ok(outcome)) throw new RangeError(this.text(m._tv_resample_message(outcome)));
      const n = m._tv_resample_size(outcome) >>> 0;
      const f64 = (pointer: number) => m.HEAPF64.slice((pointer >>> 0) / 8, (pointer >>> 0) / 8 + n);
      const runs = (m._tv_resample_runs(outcome) >>> 0) / 4;
      return {
        lat: f64(m._tv_resample_lat(outcome)),
        lon: f64(m._tv_resample_lon(outcome)),
        time: f64(m._tv_resample_time(outcome)),
        runStarts: m.HEAPU32.slice(runs, runs + (m._tv_resample_run_count(outcome) >>> 0)),
      };
    } finally {
      m._tv_resample_free(outcome);
    }
  }

  writeGpx(name: string, segments: readonly TrackSegment[]): Uint8Array {
    return this.withTrack(segments, (track) => {
      const m = this.module;
      const nameBytes = m.lengthBytesUTF8(name) + 1;
      const namePtr = m._malloc(nameBytes) >>> 0;
      try {
        m.stringToUTF8(name, namePtr, nameBytes);
        m._tv_track_set_name(track, namePtr);
      } finally {
        m._free(namePtr);
      }
      const text = m._tv_track_write_gpx(track) >>> 0;
      return m.HEAPU8.slice(text, text + (m._tv_track_text_size(track) >>> 0));
    });
  }

  encodePoints(segments: readonly TrackSegment[]): string {
    return this.withTrack(segments, (track) => {
      const m = this.module;
      const text = m._tv_track_encode_points(track) >>> 0;
      return new TextDecoder().decode(m.HEAPU8.subarray(text, text + (m._tv_track_text_size(track) >>> 0)));
    });
  }

  decodePoints(text: string): ParseOutcome {
    const m = this.module;
    const bytes = new TextEncoder().encode(text);
    const input = m._malloc(Math.max(bytes.length, 1)) >>> 0;
    let outcome: number;
    try {
      m.HEAPU8.set(bytes, input);
      outcome = m._tv_points_decode(input, bytes.length) >>> 0;
    } finally {
      m._free(input);
    }
    try {
      return m._tv_gpx_ok(outcome) ? this.parsedTrack(outcome) : this.parseFailure(outcome);
    } finally {
      m._tv_gpx_free(outcome);
    }
  }

  simplify(segment: TrackSegment, toleranceMetres: number): Uint32Array {
    return this.withTrack([segment], (track) => {
      const m = this.module;
      const indices = (m._tv_track_simplify(track, 0, toleranceMetres) >>> 0) / 4;
      return m.HEAPU32.slice(indices, indices + (m._tv_track_indices_size(track) >>> 0));
    });
  }

  motionAlongPath(segment: TrackSegment, path: Pick<ResampledPath, 'lat' | 'lon'>): MotionSeries {
    const m = this.module;
    const n = segment.lat.length;
    const count = path.lat.length;
    if (path.lon.length !== count) throw new RangeError('the columns differ in length');
    const ele = m._malloc(Math.max(4 * n, 4)) >>> 0;
    let outcome: number;
    try {
      m.HEAPF32.set(segment.ele, ele / 4);
      outcome = this.withArrays([segment.lat, segment.lon, segment.time, path.lat, path.lon], ([lat, lon, time, pathLat, pathLon]) =>
        m._tv_motion(lat!, lon!, ele, time!, n, pathLat!, pathLon!, count) >>> 0,
      );
    } finally {
      m._free(ele);
    }
    try {
      if (!m._tv_motion_ok(outcome)) throw new RangeError(this.text(m._tv_motion_message(outcome)));
      const f32 = (pointer: number) => m.HEAPF32.slice((pointer >>> 0) / 4, (pointer >>> 0) / 4 + count);
      return { speed: f32(m._tv_motion_speed(outcome)), grade: f32(m._tv_motion_grade(outcome)) };
    } finally {
      m._tv_motion_free(outcome);
    }
  }

  planSurface(segments: readonly TrackSegment[], step: number): SurfacePlan {
    return this.withTrack(segments, (track) => {
      const m = this.module;
      const plan = m._tv_track_surface_plan(track, step) >>> 0;
      try {
        const message = this.text(m._tv_surface_plan_message(plan));
        if (message) throw new RangeError(message);
        const column = (which: number) => {
          const at = m._tv_surface_plan_array(plan, which) >>> 0;
          const n = m._tv_surface_plan_size(plan, which) >>> 0;
          return which < 6 ? m.HEAPF64.slice(at / 8, at / 8 + n) : m.HEAPU32.slice(at / 4, at / 4 + n);
        };
        const [lat, lon, heading, length, pathLat, pathLon] = [0, 1, 2, 3, 4, 5].map(column) as Float64Array[];
        const [pathStarts, batchPaths, batchSamples] = [6, 7, 8].map(column) as Uint32Array[];
        return { samples: { lat: lat!, lon: lon!, heading: heading! }, length: length!, pathLat: pathLat!, pathLon: pathLon!, pathStarts: pathStarts!, batchPaths: batchPaths!, batchSamples: batchSamples! };
      } finally {
        m._tv_surface_plan_free(plan);
      }
    });
  }

  matchSurface(samples: SurfaceSamples, ways: SurfaceWays): Uint8Array {
    const m = this.module;
    const n = samples.lat.length;
    const lines = ways.lineStarts.length - 1;
    if (samples.lon.length !== n || samples.heading.length !== n) throw new RangeError('the sample columns differ in length');
    if (ways.lon.length !== ways.lat.length || lines < 0 || ways.tags.length !== lines) throw new RangeError('the ways are malformed');
    const tags = new TextEncoder().encode(ways.tags.map((t) => t.replace(/[\r\n]/g, ' ')).join('\n'));
    const starts = m._malloc(Math.max(ways.lineStarts.byteLength, 4)) >>> 0;
    const text = m._malloc(Math.max(tags.length, 1)) >>> 0;
    const out = m._malloc(Math.max(n, 1)) >>> 0;
    try {
      m.HEAPU32.set(ways.lineStarts, starts / 4);
      m.HEAPU8.set(tags, text);
      this.withArrays([samples.lat, samples.lon, samples.heading, ways.lat, ways.lon], ([lat, lon, heading, wayLat, wayLon]) =>
        m._tv_surface_match(lat!, lon!, heading!, n, wayLat!, wayLon!, ways.lat.length, starts, lines, text, tags.length, out),
      );
      return m.HEAPU8.slice(out, out + n);
    } finally {
      [starts, text, out].forEach((p) => m._free(p));
    }
  }

  // Copies the segments into a track handle of the engine for the duration of `use`.
  private withTrack<T>(segments: readonly TrackSegment[], use: (track: number) => T): T {
    const m = this.module;
    const track = m._tv_track_new() >>> 0;
    try {
      for (const s of segments) {
        const n = s.lat.length;
        const ele = m._malloc(Math.max(4 * n, 4)) >>> 0;
        try {
          m.HEAPF32.set(s.ele, ele / 4);
          this.withArrays([s.lat, s.lon, s.time], ([lat, lon, time]) => m._tv_track_add_segment(track, lat!, lon!, ele, time!, n));
        } finally {
          m._free(ele);
        }
      }
      return use(track);
    } finally {
      m._tv_track_free(track);
    }
  }

  private text(pointer: number): string {
    return this.module.UTF8ToString(pointer >>> 0);
  }

  private parseFailure(outcome: number): ParseFailure {
    const m = this.module;
    return {
      ok: false,
      kind: FAILURE_KINDS[m._tv_gpx_failure(outcome)] ?? 'malformed',
      message: this.text(m._tv_gpx_message(outcome)),
      line: lineOrNull(m._tv_gpx_failure_line(outcome)),
    };
  }

  private parsedTrack(outcome: number): ParsedTrack {
    const m = this.module;
    const segments: TrackSegment[] = [];
    const segmentCount = m._tv_gpx_segment_count(outcome) >>> 0;
    for (let i = 0; i < segmentCount; i++) {
      const n = m._tv_gpx_segment_size(outcome, i) >>> 0;
      // slice() copies out of the module's memory, which later calls may move or reuse.
      const f64 = (pointer: number) => m.HEAPF64.slice((pointer >>> 0) / 8, (pointer >>> 0) / 8 + n);
      const f32 = (pointer: number) => m.HEAPF32.slice((pointer >>> 0) / 4, (pointer >>> 0) / 4 + n);
      segments.push({
        lat: f64(m._tv_gpx_segment_lat(outcome, i)),
        lon: f64(m._tv_gpx_segment_lon(outcome, i)),
        ele: f32(m._tv_gpx_segment_ele(outcome, i)),
        time: f64(m._tv_gpx_segment_time(outcome, i)),
      });
    }
    const at = (m._tv_gpx_measures(outcome) >>> 0) / 8;
    const v = Array.from(m.HEAPF64.subarray(at, at + MEASURE_COUNT));
    const measures: TrackMeasures = {
      pointCount: v[0],
      startTime: orNull(v[1]),
      duration: orNull(v[2]),
      distance: v[3],
      movingTime: orNull(v[4]),
      movingDistance: orNull(v[5]),
      avgSpeed: orNull(v[6]),
      maxSpeed: orNull(v[7]),
      elevationGain: orNull(v[8]),
      elevationLoss: orNull(v[9]),
      minElevation: orNull(v[10]),
      maxElevation: orNull(v[11]),
    };
    const warnings: ParseWarning[] = [];
    const warningCount = m._tv_gpx_warning_count(outcome) >>> 0;
    for (let i = 0; i < warningCount; i++) {
      warnings.push({
        kind: WARNING_KINDS[m._tv_gpx_warning_kind(outcome, i)] ?? 'malformed',
        message: this.text(m._tv_gpx_warning_message(outcome, i)),
        line: lineOrNull(m._tv_gpx_warning_line(outcome, i)),
      });
    }
    return {
      ok: true,
      name: this.text(m._tv_gpx_name(outcome)),
      nameSource: NAME_SOURCES[m._tv_gpx_name_source(outcome)] ?? 'file',
      fromRoutes: m._tv_gpx_from_routes(outcome) !== 0,
      segments,
      measures,
      fingerprint: this.text(m._tv_gpx_fingerprint(outcome)),
      skippedPoints: m._tv_gpx_skipped_points(outcome) >>> 0,
      warnings,
      message: this.text(m._tv_gpx_message(outcome)),
    };
  }

  // Copies the arrays into the module's memory for the duration of `use`, then frees them.
  private withArrays<T>(arrays: Float64Array[], use: (pointers: number[]) => T): T {
    const pointers = arrays.map((a) => {
      const pointer = this.module._malloc(Math.max(a.byteLength, 8)) >>> 0;
      this.module.HEAPF64.set(a, pointer / 8);
      return pointer;
    });
    try {
      return use(pointers);
    } finally {
      pointers.forEach((p) => this.module._free(p));
    }
  }
}

// Wraps a loaded module; the page loads it through loader.ts, node tests through
// testing/node-engine.ts.
export function engineFromModule(module: TalvenorEngineModule): Engine {
  return new WasmEngine(module);
}

// A track read by the engine (from a GPX document or a profile's stored points), as intake and
// profiles hand it to the library.
export function newTrack(fileName: string, parsed: ParsedTrack): NewTrack {
  return {
    fileName,
    name: parsed.name,
    points: joinSegments(parsed.segments),
    measures: parsed.measures,
    fingerprint: parsed.fingerprint,
  };
}
