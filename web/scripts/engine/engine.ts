// The page's one door to the track engine (WebAssembly): converts between JavaScript values and
// the module's linear memory. Nothing else touches the module's heap. Everything returned is a
// plain object or a typed array of its own: the page never holds anything that must be freed.
//
// Failures, for callers:
// - Work too large for the engine's memory is refused, and the engine stays usable: parseGpx,
//   decodePoints and inflateRaw give a failure of kind 'too-large' (parseGpx and decodePoints with
//   a plain message for the user); the other calls throw EngineTooLargeError.
// - EngineAbortedError: the engine itself failed (it ran out of memory where nothing could catch
//   it, or trapped). That instance is unusable from then on: every call throws this error. Catch
//   it, tell the user which file caused it, and call loadEngine() again, which loads a fresh
//   instance.
import type { TalvenorEngineModule } from 'talvenor-engine';
import type { LineLevels, NewTrack, TrackMeasures, TrackPoints, TrackSegment } from '../core/track';

// Where the track's name came from: a track's (or, for a route-only document, a route's) own
// name, the document's name, or the file name without extension.
export type TrackNameSource = 'track' | 'route' | 'metadata' | 'file';

export type ParseWarningKind =
  | 'skipped-points' // points without a valid position were left out
  | 'ended-early' // the document ends early; the points before the end were kept
  | 'malformed' // an XML error; the points before it were kept
  | 'unsupported-encoding' // names may show wrong characters
  | 'bad-checksum'; // a FIT file whose checksum does not match; what could be read was kept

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
  readonly points: TrackPoints; // segments in document order, none empty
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
  | 'too-large' // more than the engine's memory can take
  | 'no-positions'; // FIT or TCX whose points have no position (an indoor ride)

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
// of the first point of each run; runs are cut where two points lie farther apart than the gap,
// and each segment starts one.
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

// The engine's memory: the module's size (it grows, never shrinks) and the bytes allocated in it.
export interface EngineMemory {
  readonly heapBytes: number;
  readonly allocatedBytes: number;
}

// A track cut into columns of equal distance for its charts (rules: engine/src/track_profile.h):
// per column its middle's distance from the start (m), mean elevation (m), speed (m/s) and a
// position on the track; NaN where a column has no value. No columns when the track has no length.
export interface TrackProfile {
  readonly distance: Float64Array;
  readonly elevation: Float64Array;
  readonly speed: Float64Array;
  readonly lat: Float64Array;
  readonly lon: Float64Array;
}

// What can make a track's figures look odd (rules: engine/src/track_profile.h).
export interface TrackQuality {
  readonly points: number;
  readonly untimedPoints: number;
  readonly pointsWithoutElevation: number;
  readonly timeGaps: number; // pauses over 5 minutes within a segment
  readonly longestGap: number; // seconds; 0 without a gap
  readonly speedSpikes: number;
}

export interface Engine {
  // The largest GPX document parseGpx reads; larger ones are refused up front ('too-large').
  readonly maxDocumentBytes: number;
  // Reads a GPX 1.0/1.1 document from its bytes (any of the encodings GPX files come in) and
  // measures its track. `fileName` names the track when the document does not. Never throws for
  // any content of `bytes` (only EngineAbortedError).
  parseGpx(bytes: Uint8Array, fileName: string, options?: ParseOptions): ParseOutcome;
  // Reads a FIT activity file (engine/src/fit_reader.h) or a TCX document (tcx_reader.h), as
  // parseGpx reads GPX; the track is named after the file (a TCX course by its name).
  parseFit(bytes: Uint8Array, fileName: string): ParseOutcome;
  parseTcx(bytes: Uint8Array, fileName: string, options?: ParseOptions): ParseOutcome;
  // Inserts points on the straight line between consecutive points of each segment so that none
  // are more than `maxSpacing` metres apart; points more than `maxGap` metres apart are not joined
  // but start a new run (rules: engine/src/resample.h). Throws a RangeError for refused arguments
  // (a spacing that is not positive, one too fine for the gap).
  // `points` is a track's points or one segment's columns.
  resamplePath(points: TrackPoints | TrackSegment, maxSpacing: number, maxGap?: number): ResampledPath;
  // The points as a GPX 1.1 document (UTF-8 bytes) of one track called `name`, one <trkseg> per
  // segment, whose numbers read back exactly.
  writeGpx(name: string, points: TrackPoints): Uint8Array;
  // The points in the compact, lossless text form that profiles store.
  encodePoints(points: TrackPoints): string;
  // The same text as its ASCII bytes (one byte a character), as the kept library stores it.
  encodePointBytes(points: TrackPoints): Uint8Array;
  // Points stored by encodePoints, read back and measured like a GPX document (the name is
  // empty); a failure of kind 'malformed' when the text is damaged, 'too-large' when it is more
  // than the engine's memory can take.
  decodePoints(text: string): ParseOutcome;
  // The same from the text's bytes (encodePointBytes).
  decodePointBytes(bytes: Uint8Array): ParseOutcome;
  // Indices into the columns (ascending) of the points needed to draw each segment within
  // `toleranceMetres`; every segment's first and last points are among them. `points` is a
  // track's points or one segment's columns.
  simplify(points: TrackPoints | TrackSegment, toleranceMetres: number): Uint32Array;
  // How the segment was ridden, per point of a path that resamplePath made from it (rules:
  // engine/src/motion.h). Throws a RangeError when the path was not made from the segment.
  motionAlongPath(segment: TrackSegment, path: Pick<ResampledPath, 'lat' | 'lon'>): MotionSeries;
  // Plans the surface analysis of the points: a sample every `step` metres, query paths in
  // batches. Throws a RangeError for a refused step.
  planSurface(points: TrackPoints, step: number): SurfacePlan;
  // The surface class of each sample (an index into SURFACE_KEYS of core/surface-types.ts): the
  // class of the nearest way within about 20 m, preferring ways along the direction of travel.
  matchSurface(samples: SurfaceSamples, ways: SurfaceWays): Uint8Array;
  memory(): EngineMemory;
  // The track's chart profile over `columns` columns and its quality counts. Throws a RangeError
  // when the columns do not fit together.
  trackProfile(points: TrackPoints, columns: number): { profile: TrackProfile; quality: TrackQuality };
  // The simplification of the track's lines for every zoom level at once (LineLevels of
  // core/track.ts; rules: engine/src/line_levels.h), and the bounds of its points.
  lineLevels(points: TrackPoints, tolerancePx: number): LineLevels;
  // Unpacks raw DEFLATE data (a ZIP entry's) into at most `limit` bytes, stopping there whatever
  // the data claims; `sizeHint`, the size the archive declares, only sizes the first buffer.
  // 'too-large' also when the engine's memory cannot hold the bytes. Never throws for any
  // content of `packed` (only EngineAbortedError).
  inflateRaw(packed: Uint8Array, limit: number, sizeHint?: number): InflateOutcome;
}

export type InflateOutcome = { ok: true; bytes: Uint8Array } | { ok: false; kind: 'damaged' | 'too-large' };

// The finest zoom level lines are simplified for (the map's closest); finer levels would draw the
// points of this one.
export const MAX_LINE_ZOOM = 20;
// Lines are boxed in runs of this many points (LineLevels.runs).
export const LINE_RUN_POINTS = 64;


// Per point of a path: the speed ridden in m/s (NaN: stopped, or no time) and the grade as a
// signed rise over run (NaN: no elevation near), both smoothed and filtered of GPS spikes.
export interface MotionSeries {
  readonly speed: Float32Array;
  readonly grade: Float32Array;
}

// The engine failed and this instance is unusable; load a fresh one with loadEngine().
export class EngineAbortedError extends Error {
  override readonly name = 'EngineAbortedError';
  constructor(readonly reason: string) {
    super('The track engine stopped working and has to be started again.');
  }
}

// The work does not fit in the engine's memory; nothing was changed and the engine stays usable.
export class EngineTooLargeError extends RangeError {
  override readonly name = 'EngineTooLargeError';
  constructor() {
    super("The track is too large for the engine's memory.");
  }
}

// Orders of the engine's enumerations (engine/src/gpx_reader.h).
const FAILURE_KINDS: readonly ParseFailureKind[] = ['not-xml', 'not-gpx', 'no-points', 'malformed', 'ended-early', 'too-large', 'no-positions'];
const WARNING_KINDS: readonly ParseWarningKind[] = ['skipped-points', 'ended-early', 'malformed', 'unsupported-encoding', 'bad-checksum'];
const NAME_SOURCES: readonly TrackNameSource[] = ['track', 'route', 'metadata', 'file'];

// The measures the engine must name (it lists them, with their values, by name): exactly the
// fields of TrackMeasures.
const MEASURE_NAMES: Record<keyof TrackMeasures, true> = {
  pointCount: true,
  startTime: true,
  duration: true,
  distance: true,
  movingTime: true,
  movingDistance: true,
  avgSpeed: true,
  maxSpeed: true,
  elevationGain: true,
  elevationLoss: true,
  minElevation: true,
  maxElevation: true,
};

const MB = 1024 * 1024;

function orNull(value: number): number | null {
  return Number.isNaN(value) ? null : value;
}

function lineOrNull(line: number): number | null {
  return line === 0 ? null : line >>> 0;
}

function bytesOf(view: ArrayBufferView): Uint8Array {
  return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
}

// Thrown inside the binding when an allocation fails; callers see a 'too-large' outcome or
// EngineTooLargeError.
class OutOfEngineMemory extends Error {}

class WasmEngine implements Engine {
  readonly maxDocumentBytes: number;
  private readonly maxFitBytes: number;
  private readonly measureNames: readonly (keyof TrackMeasures)[];
  private abortedBy: string | undefined;

  constructor(
    private readonly module: TalvenorEngineModule,
    private readonly onAbort: () => void,
  ) {
    this.maxDocumentBytes = module._tv_gpx_max_bytes();
    this.maxFitBytes = module._tv_fit_max_bytes();
    const names = Array.from({ length: module._tv_measure_count() }, (_, i) => module.UTF8ToString(module._tv_measure_name(i) >>> 0));
    const expected = Object.keys(MEASURE_NAMES);
    if (names.length !== expected.length || !expected.every((n) => names.includes(n))) {
      throw new Error(`The engine's measures (${names.join(', ')}) are not the page's (${expected.join(', ')}).`);
    }
    this.measureNames = names as (keyof TrackMeasures)[];
    // lineLevels sizes the engine's output by it, and the map walks the runs by it.
    const runPoints = module._tv_line_run_points();
    if (runPoints !== LINE_RUN_POINTS) throw new Error(`The engine's line runs (${runPoints} points) are not the page's (${LINE_RUN_POINTS}).`);
  }

  // The module aborted (emscripten's abort() and traps throw a WebAssembly.RuntimeError).
  aborted(reason: unknown): void {
    this.abortedBy ??= String(reason);
    this.onAbort();
  }

  parseGpx(bytes: Uint8Array, fileName: string, options: ParseOptions = {}): ParseOutcome {
    const keepPartial = options.keepPartial === false ? 0 : 1;
    return this.readFile(bytes, fileName, this.maxDocumentBytes, (m, input, name) => m._tv_gpx_read(input, bytes.length, name, keepPartial));
  }

  parseFit(bytes: Uint8Array, fileName: string): ParseOutcome {
    return this.readFile(bytes, fileName, this.maxFitBytes, (m, input, name) => m._tv_fit_read(input, bytes.length, name));
  }

  parseTcx(bytes: Uint8Array, fileName: string, options: ParseOptions = {}): ParseOutcome {
    const keepPartial = options.keepPartial === false ? 0 : 1;
    return this.readFile(bytes, fileName, this.maxDocumentBytes, (m, input, name) => m._tv_tcx_read(input, bytes.length, name, keepPartial));
  }

  // Copies the file's bytes and name in and reads them with `read` (refused up front past `maxBytes`).
  private readFile(bytes: Uint8Array, fileName: string, maxBytes: number, read: (m: TalvenorEngineModule, input: number, name: number) => number): ParseOutcome {
    const tooLarge = (): ParseFailure => ({
      ok: false,
      kind: 'too-large',
      message:
        bytes.length > maxBytes
          ? `The file is too large to read (${Math.ceil(bytes.length / MB)} MB; the most is ${Math.floor(maxBytes / MB)} MB).`
          : `The file is too large to read (${Math.ceil(bytes.length / MB)} MB): the track engine's memory cannot hold it.`,
      line: null,
    });
    if (bytes.length > maxBytes) return tooLarge();
    return this.call(tooLarge, (m) => this.withCopies([bytes, this.cString(fileName)], ([input, name]) => this.readOutcome(read(m, input!, name!))));
  }

  decodePoints(text: string): ParseOutcome {
    return this.decodePointBytes(new TextEncoder().encode(text));
  }

  decodePointBytes(bytes: Uint8Array): ParseOutcome {
    const tooLarge = (): ParseFailure => ({
      ok: false,
      kind: 'too-large',
      message: "The stored points are too many for the track engine's memory.",
      line: null,
    });
    return this.call(tooLarge, (m) => this.withCopies([bytes], ([input]) => this.readOutcome(m._tv_points_decode(input!, bytes.length))));
  }

  resamplePath(points: TrackPoints | TrackSegment, maxSpacing: number, maxGap = 1000): ResampledPath {
    return this.callOrThrow((m) => {
      const outcome = this.withPoints(points, (p) => this.handle(m._tv_resample(...p, maxSpacing, maxGap)));
      try {
        if (!m._tv_resample_ok(outcome)) throw new RangeError(this.text(m._tv_resample_message(outcome)));
        const n = m._tv_resample_size(outcome) >>> 0;
        return {
          lat: this.f64(m._tv_resample_lat(outcome), n),
          lon: this.f64(m._tv_resample_lon(outcome), n),
          time: this.f64(m._tv_resample_time(outcome), n),
          runStarts: this.u32(m._tv_resample_runs(outcome), m._tv_resample_run_count(outcome) >>> 0),
        };
      } finally {
        m._tv_resample_free(outcome);
      }
    });
  }

  writeGpx(name: string, points: TrackPoints): Uint8Array {
    return this.callOrThrow((m) =>
      this.withCopies([this.cString(name)], ([namePtr]) =>
        this.readText(this.withPoints(points, (p) => this.handle(m._tv_write_gpx(namePtr!, ...p))), (data, size) =>
          m.HEAPU8.slice(data, data + size),
        ),
      ),
    );
  }

  encodePoints(points: TrackPoints): string {
    return new TextDecoder().decode(this.encodePointBytes(points));
  }

  encodePointBytes(points: TrackPoints): Uint8Array {
    return this.callOrThrow((m) =>
      this.readText(this.withPoints(points, (p) => this.handle(m._tv_encode_points(...p))), (data, size) => m.HEAPU8.slice(data, data + size)),
    );
  }

  simplify(points: TrackPoints | TrackSegment, toleranceMetres: number): Uint32Array {
    return this.callOrThrow((m) => {
      const outcome = this.withPoints(points, (p) => this.handle(m._tv_simplify(...p, toleranceMetres)));
      try {
        const error = this.text(m._tv_indices_error(outcome));
        if (error) throw new RangeError(error);
        return this.u32(m._tv_indices_data(outcome), m._tv_indices_size(outcome) >>> 0);
      } finally {
        m._tv_indices_free(outcome);
      }
    });
  }

  motionAlongPath(segment: TrackSegment, path: Pick<ResampledPath, 'lat' | 'lon'>): MotionSeries {
    const count = path.lat.length;
    if (path.lon.length !== count) throw new RangeError('the columns differ in length');
    return this.callOrThrow((m) => {
      const outcome = this.withPoints(segment, ([lat, lon, ele, time, n]) =>
        this.withCopies([path.lat, path.lon], ([pathLat, pathLon]) => this.handle(m._tv_motion(lat, lon, ele, time, n, pathLat!, pathLon!, count))),
      );
      try {
        if (!m._tv_motion_ok(outcome)) throw new RangeError(this.text(m._tv_motion_message(outcome)));
        const f32 = (pointer: number) => m.HEAPF32.slice((pointer >>> 0) / 4, (pointer >>> 0) / 4 + count);
        return { speed: f32(m._tv_motion_speed(outcome)), grade: f32(m._tv_motion_grade(outcome)) };
      } finally {
        m._tv_motion_free(outcome);
      }
    });
  }

  memory(): EngineMemory {
    return this.callOrThrow((m) => ({ heapBytes: m.HEAPU8.length, allocatedBytes: m._tv_allocated_bytes() }));
  }

  // Every call into the module goes through here: once the module has aborted, nothing reaches
  // it; an abort during the call makes this instance unusable; an allocation that failed gives
  // `tooLarge()`.
  private call<T>(tooLarge: () => T, work: (m: TalvenorEngineModule) => T): T {
    if (this.abortedBy !== undefined) throw new EngineAbortedError(this.abortedBy);
    try {
      return work(this.module);
    } catch (error) {
      if (error instanceof OutOfEngineMemory) return tooLarge();
      if (error instanceof WebAssembly.RuntimeError || this.abortedBy !== undefined) {
        this.aborted(error);
        throw new EngineAbortedError(this.abortedBy ?? String(error));
      }
      throw error;
    }
  }

  planSurface(points: TrackPoints, step: number): SurfacePlan {
    return this.callOrThrow((m) => {
      const plan = this.withPoints(points, ([lat, lon, ele, time, n, starts, startCount]) =>
        this.handle(m._tv_surface_plan(lat, lon, ele, time, n, starts, startCount, step)),
      );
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
    const n = samples.lat.length;
    const lines = ways.lineStarts.length - 1;
    if (samples.lon.length !== n || samples.heading.length !== n) throw new RangeError('the sample columns differ in length');
    if (ways.lon.length !== ways.lat.length || lines < 0 || ways.tags.length !== lines) throw new RangeError('the ways are malformed');
    const tags = new TextEncoder().encode(ways.tags.map((t) => t.replace(/[\r\n]/g, ' ')).join('\n'));
    return this.callOrThrow((m) =>
      this.withCopies(
        [samples.lat, samples.lon, samples.heading, ways.lat, ways.lon, ways.lineStarts, tags, new Uint8Array(n)],
        ([lat, lon, heading, wayLat, wayLon, starts, text, out]) => {
          m._tv_surface_match(lat!, lon!, heading!, n, wayLat!, wayLon!, ways.lat.length, starts!, lines, text!, tags.length, out!);
          return m.HEAPU8.slice(out!, out! + n);
        },
      ),
    );
  }

  trackProfile(points: TrackPoints, columns: number): { profile: TrackProfile; quality: TrackQuality } {
    const count = Math.max(0, Math.floor(columns));
    return this.callOrThrow((m) => {
      const outcome = this.withPoints(points, ([lat, lon, ele, time, n, starts, startCount]) =>
        this.handle(m._tv_profile(lat, lon, ele, time, n, starts, startCount, count)),
      );
      try {
        const error = this.text(m._tv_profile_error(outcome));
        if (error) throw new RangeError(error);
        const size = m._tv_profile_size(outcome) >>> 0;
        const at = (m._tv_profile_values(outcome) >>> 0) / 8;
        const column = (k: number) => m.HEAPF64.slice(at + k * size, at + (k + 1) * size);
        const q = (m._tv_profile_quality(outcome) >>> 0) / 8;
        const [points, untimedPoints, pointsWithoutElevation, timeGaps, longestGap, speedSpikes] = Array.from(m.HEAPF64.subarray(q, q + 6));
        return {
          profile: { distance: column(0), elevation: column(1), speed: column(2), lat: column(3), lon: column(4) },
          quality: { points: points!, untimedPoints: untimedPoints!, pointsWithoutElevation: pointsWithoutElevation!, timeGaps: timeGaps!, longestGap: longestGap!, speedSpikes: speedSpikes! },
        };
      } finally {
        m._tv_profile_free(outcome);
      }
    });
  }

  lineLevels(points: TrackPoints, tolerancePx: number): LineLevels {
    const count = points.lat.length;
    const runValues = 4 * Math.ceil(count / LINE_RUN_POINTS);
    return this.callOrThrow((m) =>
      this.withCopies([new Uint8Array(count), new Float64Array(4), new Float64Array(runValues)], ([levels, bounds, runs]) => {
        const error = this.text(this.handle(this.withPoints(points, (p) => m._tv_line_levels(...p, tolerancePx, levels!, bounds!, runs!))));
        if (error) throw new RangeError(error);
        const [south, west, north, east] = this.f64(bounds!, 4);
        return { level: m.HEAPU8.slice(levels!, levels! + count), south: south!, west: west!, north: north!, east: east!, runs: this.f64(runs!, runValues) };
      }),
    );
  }

  inflateRaw(packed: Uint8Array, limit: number, sizeHint = 0): InflateOutcome {
    const most = Math.min(limit, 0xffffffff);
    return this.call<InflateOutcome>(
      () => ({ ok: false, kind: 'too-large' }),
      (m) =>
        this.withCopies([packed], ([input]) => {
          const outcome = this.handle(m._tv_inflate(input!, packed.length, most, Math.min(sizeHint, most)));
          try {
            const error = m._tv_inflate_error(outcome);
            if (error !== 0) return { ok: false, kind: error === 2 ? 'too-large' : 'damaged' };
            const data = m._tv_inflate_data(outcome) >>> 0;
            return { ok: true, bytes: m.HEAPU8.slice(data, data + (m._tv_inflate_size(outcome) >>> 0)) };
          } finally {
            m._tv_inflate_free(outcome);
          }
        }),
    );
  }

  private callOrThrow<T>(work: (m: TalvenorEngineModule) => T): T {
    return this.call(() => {
      throw new EngineTooLargeError();
    }, work);
  }

  // An outcome handle; 0 means the engine's memory could not hold the work.
  private handle(outcome: number): number {
    if (outcome === 0) throw new OutOfEngineMemory();
    return outcome >>> 0;
  }

  // The one place that allocates in the module's memory for the page: a failed allocation
  // (0 with a growable memory) is refused, never written to.
  private allocate(bytes: number): number {
    const pointer = this.module._malloc(Math.max(bytes, 8)) >>> 0;
    if (pointer === 0) throw new OutOfEngineMemory();
    return pointer;
  }

  // Copies the arrays into the module's memory for the duration of `use`, then frees them.
  private withCopies<T>(arrays: readonly ArrayBufferView[], use: (pointers: number[]) => T): T {
    const pointers: number[] = [];
    try {
      for (const a of arrays) {
        const pointer = this.allocate(a.byteLength);
        pointers.push(pointer);
        this.module.HEAPU8.set(bytesOf(a), pointer);
      }
      return use(pointers);
    } finally {
      pointers.forEach((p) => this.module._free(p));
    }
  }

  // Copies the points' columns in and hands `use` the engine's arguments for them: lat, lon, ele,
  // time, point count, segment starts, their count. A segment's columns are one segment.
  private withPoints<T>(points: TrackPoints | TrackSegment, use: (args: [number, number, number, number, number, number, number]) => T): T {
    const { lat, lon, ele, time } = points;
    const segmentStarts = 'segmentStarts' in points ? points.segmentStarts : lat.length > 0 ? Uint32Array.of(0, lat.length) : Uint32Array.of(0);
    if (lon.length !== lat.length || ele.length !== lat.length || time.length !== lat.length) {
      throw new RangeError('the point columns differ in length');
    }
    return this.withCopies([lat, lon, ele, time, segmentStarts], ([la, lo, el, ti, st]) =>
      use([la!, lo!, el!, ti!, lat.length, st!, segmentStarts.length]),
    );
  }

  private cString(text: string): Uint8Array {
    const encoded = new TextEncoder().encode(text);
    const bytes = new Uint8Array(encoded.length + 1);
    bytes.set(encoded);
    return bytes;
  }

  // Reads a text outcome with `read(address, size)`, then releases it.
  private readText<T>(outcome: number, read: (data: number, size: number) => T): T {
    const m = this.module;
    try {
      const error = this.text(m._tv_text_error(outcome));
      if (error) throw new RangeError(error);
      return read(m._tv_text_data(outcome) >>> 0, m._tv_text_size(outcome) >>> 0);
    } finally {
      m._tv_text_free(outcome);
    }
  }

  // Reads a GPX (or decoded points) outcome into a plain object, then releases it.
  private readOutcome(handle: number): ParseOutcome {
    const outcome = this.handle(handle);
    try {
      return this.module._tv_gpx_ok(outcome) ? this.parsedTrack(outcome) : this.parseFailure(outcome);
    } finally {
      this.module._tv_gpx_free(outcome);
    }
  }

  // slice() copies out of the module's memory, which later calls may move or reuse.
  private f64(pointer: number, count: number): Float64Array {
    const at = (pointer >>> 0) / 8;
    return this.module.HEAPF64.slice(at, at + count);
  }

  private u32(pointer: number, count: number): Uint32Array {
    const at = (pointer >>> 0) / 4;
    return this.module.HEAPU32.slice(at, at + count);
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
    const n = m._tv_gpx_point_count(outcome) >>> 0;
    const ele = (m._tv_gpx_ele(outcome) >>> 0) / 4;
    const points: TrackPoints = {
      lat: this.f64(m._tv_gpx_lat(outcome), n),
      lon: this.f64(m._tv_gpx_lon(outcome), n),
      ele: m.HEAPF32.slice(ele, ele + n),
      time: this.f64(m._tv_gpx_time(outcome), n),
      segmentStarts: this.u32(m._tv_gpx_segment_starts(outcome), m._tv_gpx_segment_start_count(outcome) >>> 0),
    };
    const measures: Partial<Record<keyof TrackMeasures, number | null>> = {};
    this.measureNames.forEach((name, i) => (measures[name] = orNull(m._tv_gpx_measure(outcome, i))));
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
      points,
      // Every name is present (checked at load); pointCount and distance are never NaN.
      measures: measures as TrackMeasures,
      fingerprint: this.text(m._tv_gpx_fingerprint(outcome)),
      skippedPoints: m._tv_gpx_skipped_points(outcome) >>> 0,
      warnings,
      message: this.text(m._tv_gpx_message(outcome)),
    };
  }
}

// Wraps a loaded module (for benchmarks, which load it themselves).
export function engineFromModule(module: TalvenorEngineModule): Engine {
  return new WasmEngine(module, () => {});
}

// Makes a loadEngine(): it loads the module with `create` (which hands emscripten the `onAbort`
// it is given) once, and again after that engine has failed (EngineAbortedError) or failed to
// load, so that callers can go on with a fresh instance.
export function engineLoader(create: (onAbort: (reason: unknown) => void) => Promise<TalvenorEngineModule>): () => Promise<Engine> {
  let loading: Promise<Engine> | undefined;
  return () => {
    if (!loading) {
      let engine: WasmEngine | undefined;
      const forget = () => {
        if (loading === current) loading = undefined;
      };
      const current: Promise<Engine> = create((reason) => engine?.aborted(reason)).then((module) => (engine = new WasmEngine(module, forget)));
      current.catch(forget);
      loading = current;
    }
    return loading;
  };
}

// A track read by the engine (from a GPX document or a profile's stored points), as intake and
// profiles hand it to the library.
export function newTrack(fileName: string, parsed: ParsedTrack): NewTrack {
  return {
    fileName,
    name: parsed.name,
    points: parsed.points,
    measures: parsed.measures,
    fingerprint: parsed.fingerprint,
  };
}
