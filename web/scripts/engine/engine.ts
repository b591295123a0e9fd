// The page's one door to the track engine (WebAssembly): converts between JavaScript values and
// the module's linear memory. Nothing else touches the module's heap. Everything returned is a
// plain object or a typed array of its own: the page never holds anything that must be freed.
// Each method is one call of the engine's table (engine/wasm/bindings.cpp) by name: its inputs go
// in as named fields and its answer is read by field name (WasmEngine.run), so that a new engine
// call is an entry there and a method here.
//
// Failures, for callers:
// - Work too large for the engine's memory is refused, and the engine stays usable: parseGpx,
//   parseFit, parseTcx, decodePoints, inflateRaw and gunzip give a failure of kind 'too-large'
//   (the readers with a plain message for the user); the other calls throw EngineTooLargeError.
// - EngineAbortedError: the engine itself failed (it ran out of memory where nothing could catch
//   it, or trapped). That instance is unusable from then on: every call throws this error. Catch
//   it, tell the user which file caused it, and call loadEngine() again, which loads a fresh
//   instance.
import type { TalvenorEngineModule } from 'talvenor-engine';
import { CHANNELS, recordedChannels, type ChannelName, type Channels, type LineLevels, type NewTrack, type TrackMeasures, type TrackPoints, type TrackSegment } from '../core/track';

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
  // The recording's positions and times (engine/src/fingerprint.h), compared by sameRecording
  // (core/recording.ts).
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
  // Per channel the track recorded: its mean per column, and its mean and maximum over the track.
  readonly channels: Partial<Record<ChannelName, ChannelProfile>>;
}

export interface ChannelProfile {
  readonly values: Float64Array;
  readonly mean: number | null;
  readonly max: number | null;
}

// What can make a track's figures look odd (rules: engine/src/track_profile.h).
export interface TrackQuality {
  readonly points: number;
  readonly untimedPoints: number;
  readonly pointsWithoutElevation: number;
  readonly timeGaps: number; // pauses over 5 minutes within a segment
  readonly longestGap: number; // seconds; 0 without a gap
  readonly speedSpikes: number;
  // Why the times cannot be a recording ("all times are equal"), so that the track counts as
  // untimed for speeds and moving time; empty when they can.
  readonly timeFault: string;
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
  // Unpacks gzip data (one member or several, joined; each checked against its CRC-32 and size)
  // into at most `limit` bytes, refused as soon as unpacking passes it. As inflateRaw otherwise.
  gunzip(packed: Uint8Array, limit: number): InflateOutcome;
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

// Orders of the engine's enumerations (engine/src/track_read.h).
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
  heartRateMean: true,
  powerMean: true,
  powerMax: true,
  work: true,
};

const MB = 1024 * 1024;
// Sizes are 32-bit in the module.
const MAX_SIZE = 0xffffffff;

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

// The one layout of the engine's calls (engine/wasm/bindings.cpp): inputs and outcomes are tables
// of named fields, FIELD_BYTES each (name, kind, data, size as 32-bit words, then a number).
const FIELD_KINDS = ['number', 'text', 'texts', 'f64', 'f32', 'u32', 'u8'] as const;
type FieldKind = (typeof FIELD_KINDS)[number];
const FIELD_BYTES = 24;
const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder();
type Column = Float64Array | Float32Array | Uint32Array | Uint8Array;
type Input = number | string | Column;
type Inputs = Readonly<Record<string, Input>>;

function kindOf(input: Input): FieldKind {
  if (typeof input === 'number') return 'number';
  if (typeof input === 'string') return 'text';
  if (input instanceof Float64Array) return 'f64';
  if (input instanceof Float32Array) return 'f32';
  return input instanceof Uint32Array ? 'u32' : 'u8';
}

interface Field {
  readonly kind: FieldKind;
  readonly data: number;
  readonly size: number;
  readonly number: number;
}

// A call's outcome by field name. Columns and texts are copied out of the module's memory (which
// later calls may move or reuse), so read them before the outcome is released. A field missing or
// of another kind is a mismatch between engine and page, and throws.
class Outcome {
  constructor(
    private readonly module: TalvenorEngineModule,
    private readonly fields: ReadonlyMap<string, Field>,
  ) {}

  has(name: string): boolean {
    return this.fields.has(name);
  }
  number(name: string): number {
    return this.field(name, 'number').number;
  }
  text(name: string): string {
    const { data, size } = this.field(name, 'text');
    return utf8Decoder.decode(this.module.HEAPU8.subarray(data, data + size));
  }
  // A text as its UTF-8 bytes.
  textBytes(name: string): Uint8Array {
    const { data, size } = this.field(name, 'text');
    return this.module.HEAPU8.slice(data, data + size);
  }
  texts(name: string): string[] {
    const { data, size } = this.field(name, 'texts');
    const all = utf8Decoder.decode(this.module.HEAPU8.subarray(data, data + size));
    return all === '' ? [] : all.slice(0, -1).split('\0');
  }
  bytes(name: string): Uint8Array {
    const { data, size } = this.field(name, 'u8');
    return this.module.HEAPU8.slice(data, data + size);
  }
  f64(name: string): Float64Array {
    const { data, size } = this.field(name, 'f64');
    return this.module.HEAPF64.slice(data / 8, data / 8 + size);
  }
  f32(name: string): Float32Array {
    const { data, size } = this.field(name, 'f32');
    return this.module.HEAPF32.slice(data / 4, data / 4 + size);
  }
  u32(name: string): Uint32Array {
    const { data, size } = this.field(name, 'u32');
    return this.module.HEAPU32.slice(data / 4, data / 4 + size);
  }

  private field(name: string, kind: FieldKind): Field {
    const field = this.fields.get(name);
    if (field?.kind !== kind) throw new Error(`The engine's answer has no ${kind} field ${name}.`);
    return field;
  }
}

// A track's points as the inputs of a call (a segment's columns are one segment).
function pointInputs(points: TrackPoints | TrackSegment): Inputs {
  const { lat, lon, ele, time } = points;
  if (lon.length !== lat.length || ele.length !== lat.length || time.length !== lat.length) {
    throw new RangeError('the point columns differ in length');
  }
  const segmentStarts = 'segmentStarts' in points ? points.segmentStarts : lat.length > 0 ? Uint32Array.of(0, lat.length) : Uint32Array.of(0);
  const channels = 'segmentStarts' in points ? Object.fromEntries(recordedChannels(points)) : {};
  return { lat, lon, ele, time, segmentStarts, ...channels };
}

// The channels an outcome holds, when it holds any.
function channelsOf(out: Outcome): { channels?: Channels } {
  const channels: Channels = {};
  for (const name of CHANNELS) if (out.has(name)) channels[name] = out.f32(name);
  return Object.keys(channels).length ? { channels } : {};
}

// An unpacking call's outcome.
function unpacked(out: Outcome): InflateOutcome {
  const status = out.number('status');
  if (status === 0) return { ok: true, bytes: out.bytes('bytes') };
  return { ok: false, kind: status === 2 ? 'too-large' : 'damaged' };
}

class WasmEngine implements Engine {
  readonly maxDocumentBytes: number;
  private readonly maxFitBytes: number;
  private readonly measureNames: readonly (keyof TrackMeasures)[];
  private abortedBy: string | undefined;
  // Field and call names as C strings in the module's memory, made once each.
  private readonly cNames = new Map<string, number>();
  // The engine's field names by address (they are constants of the module).
  private readonly fieldNames = new Map<number, string>();

  constructor(
    private readonly module: TalvenorEngineModule,
    private readonly onAbort: () => void,
  ) {
    const limits = this.run('limits', {}, (out) => ({
      maxDocumentBytes: out.number('maxDocumentBytes'),
      maxFitBytes: out.number('maxFitBytes'),
      lineRunPoints: out.number('lineRunPoints'),
      measureNames: out.texts('measureNames'),
    }));
    this.maxDocumentBytes = limits.maxDocumentBytes;
    this.maxFitBytes = limits.maxFitBytes;
    const names = limits.measureNames;
    const expected = Object.keys(MEASURE_NAMES);
    if (names.length !== expected.length || !expected.every((n) => names.includes(n))) {
      throw new Error(`The engine's measures (${names.join(', ')}) are not the page's (${expected.join(', ')}).`);
    }
    this.measureNames = names as (keyof TrackMeasures)[];
    // The map walks the runs by it.
    if (limits.lineRunPoints !== LINE_RUN_POINTS) throw new Error(`The engine's line runs (${limits.lineRunPoints} points) are not the page's (${LINE_RUN_POINTS}).`);
  }

  // The module aborted (emscripten's abort() and traps throw a WebAssembly.RuntimeError).
  aborted(reason: unknown): void {
    this.abortedBy ??= String(reason);
    this.onAbort();
  }

  parseGpx(bytes: Uint8Array, fileName: string, options: ParseOptions = {}): ParseOutcome {
    return this.readFile('readGpx', bytes, fileName, this.maxDocumentBytes, { keepPartial: options.keepPartial === false ? 0 : 1 });
  }

  parseFit(bytes: Uint8Array, fileName: string): ParseOutcome {
    return this.readFile('readFit', bytes, fileName, this.maxFitBytes, {});
  }

  parseTcx(bytes: Uint8Array, fileName: string, options: ParseOptions = {}): ParseOutcome {
    return this.readFile('readTcx', bytes, fileName, this.maxDocumentBytes, { keepPartial: options.keepPartial === false ? 0 : 1 });
  }

  // Reads the file's bytes with the reader `call` (refused up front past `maxBytes`).
  private readFile(call: string, bytes: Uint8Array, fileName: string, maxBytes: number, options: Inputs): ParseOutcome {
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
    return this.call(tooLarge, () => this.run(call, { bytes, fileName, ...options }, (out) => this.parseOutcome(out)));
  }

  decodePoints(text: string): ParseOutcome {
    const tooLarge = (): ParseFailure => ({
      ok: false,
      kind: 'too-large',
      message: "The stored points are too many for the track engine's memory.",
      line: null,
    });
    return this.call(tooLarge, () => this.run('decodePoints', { text }, (out) => this.parseOutcome(out)));
  }

  decodePointBytes(bytes: Uint8Array): ParseOutcome {
    return this.decodePoints(utf8Decoder.decode(bytes));
  }

  resamplePath(points: TrackPoints | TrackSegment, maxSpacing: number, maxGap = 1000): ResampledPath {
    return this.callOrThrow(() =>
      this.run('resample', { ...pointInputs(points), maxSpacing, maxGap }, (out) => ({
        lat: out.f64('lat'),
        lon: out.f64('lon'),
        time: out.f64('time'),
        runStarts: out.u32('runStarts'),
      })),
    );
  }

  writeGpx(name: string, points: TrackPoints): Uint8Array {
    return this.callOrThrow(() => this.run('writeGpx', { ...pointInputs(points), name }, (out) => out.textBytes('text')));
  }

  encodePoints(points: TrackPoints): string {
    return this.callOrThrow(() => this.run('encodePoints', pointInputs(points), (out) => out.text('text')));
  }

  encodePointBytes(points: TrackPoints): Uint8Array {
    return this.callOrThrow(() => this.run('encodePoints', pointInputs(points), (out) => out.textBytes('text')));
  }

  simplify(points: TrackPoints | TrackSegment, toleranceMetres: number): Uint32Array {
    return this.callOrThrow(() => this.run('simplify', { ...pointInputs(points), toleranceMetres }, (out) => out.u32('indices')));
  }

  motionAlongPath(segment: TrackSegment, path: Pick<ResampledPath, 'lat' | 'lon'>): MotionSeries {
    if (path.lon.length !== path.lat.length) throw new RangeError('the columns differ in length');
    const { lat, lon, ele, time } = pointInputs(segment);
    return this.callOrThrow(() =>
      this.run('motion', { lat: lat!, lon: lon!, ele: ele!, time: time!, pathLat: path.lat, pathLon: path.lon }, (out) => ({
        speed: out.f32('speed'),
        grade: out.f32('grade'),
      })),
    );
  }

  memory(): EngineMemory {
    return this.callOrThrow(() => ({ heapBytes: this.module.HEAPU8.length, allocatedBytes: this.module._tv_allocated_bytes() }));
  }

  planSurface(points: TrackPoints, step: number): SurfacePlan {
    return this.callOrThrow(() =>
      this.run('planSurface', { ...pointInputs(points), step }, (out) => ({
        samples: { lat: out.f64('sampleLat'), lon: out.f64('sampleLon'), heading: out.f64('sampleHeading') },
        length: out.f64('sampleLength'),
        pathLat: out.f64('pathLat'),
        pathLon: out.f64('pathLon'),
        pathStarts: out.u32('pathStarts'),
        batchPaths: out.u32('batchPaths'),
        batchSamples: out.u32('batchSamples'),
      })),
    );
  }

  matchSurface(samples: SurfaceSamples, ways: SurfaceWays): Uint8Array {
    const n = samples.lat.length;
    const lines = ways.lineStarts.length - 1;
    if (samples.lon.length !== n || samples.heading.length !== n) throw new RangeError('the sample columns differ in length');
    if (ways.lon.length !== ways.lat.length || lines < 0 || ways.tags.length !== lines) throw new RangeError('the ways are malformed');
    const tags = ways.tags.map((t) => t.replace(/[\r\n]/g, ' ')).join('\n');
    const inputs = { lat: samples.lat, lon: samples.lon, heading: samples.heading, wayLat: ways.lat, wayLon: ways.lon, lineStarts: ways.lineStarts, tags };
    return this.callOrThrow(() => this.run('matchSurface', inputs, (out) => out.bytes('classes')));
  }

  trackProfile(points: TrackPoints, columns: number): { profile: TrackProfile; quality: TrackQuality } {
    const count = Math.max(0, Math.floor(columns));
    return this.callOrThrow(() =>
      this.run('profile', { ...pointInputs(points), columns: count }, (out) => ({
        profile: {
          distance: out.f64('distance'),
          elevation: out.f64('elevation'),
          speed: out.f64('speed'),
          lat: out.f64('lat'),
          lon: out.f64('lon'),
          channels: Object.fromEntries(
            CHANNELS.filter((name) => out.has(name)).map((name) => [
              name,
              { values: out.f64(name), mean: orNull(out.number(`${name}Mean`)), max: orNull(out.number(`${name}Max`)) },
            ]),
          ),
        },
        quality: {
          points: out.number('points'),
          untimedPoints: out.number('untimedPoints'),
          pointsWithoutElevation: out.number('pointsWithoutElevation'),
          timeGaps: out.number('timeGaps'),
          longestGap: out.number('longestGap'),
          speedSpikes: out.number('speedSpikes'),
          timeFault: out.text('timeFault'),
        },
      })),
    );
  }

  lineLevels(points: TrackPoints, tolerancePx: number): LineLevels {
    return this.callOrThrow(() =>
      this.run('lineLevels', { ...pointInputs(points), tolerancePx }, (out) => ({
        level: out.bytes('level'),
        south: out.number('south'),
        west: out.number('west'),
        north: out.number('north'),
        east: out.number('east'),
        runs: out.f64('runs'),
      })),
    );
  }

  inflateRaw(packed: Uint8Array, limit: number, sizeHint = 0): InflateOutcome {
    const most = Math.min(limit, MAX_SIZE);
    return this.call<InflateOutcome>(
      () => ({ ok: false, kind: 'too-large' }),
      () => this.run('inflateRaw', { bytes: packed, limit: most, sizeHint: Math.min(sizeHint, most) }, unpacked),
    );
  }

  gunzip(packed: Uint8Array, limit: number): InflateOutcome {
    return this.call<InflateOutcome>(
      () => ({ ok: false, kind: 'too-large' }),
      () => this.run('gunzip', { bytes: packed, limit: Math.min(limit, MAX_SIZE) }, unpacked),
    );
  }

  // Every call into the module goes through here: once the module has aborted, nothing reaches
  // it; an abort during the call makes this instance unusable; an allocation that failed gives
  // `tooLarge()`.
  private call<T>(tooLarge: () => T, work: () => T): T {
    if (this.abortedBy !== undefined) throw new EngineAbortedError(this.abortedBy);
    try {
      return work();
    } catch (error) {
      if (error instanceof OutOfEngineMemory) return tooLarge();
      if (error instanceof WebAssembly.RuntimeError || this.abortedBy !== undefined) {
        this.aborted(error);
        throw new EngineAbortedError(this.abortedBy ?? String(error));
      }
      throw error;
    }
  }

  private callOrThrow<T>(work: () => T): T {
    return this.call(() => {
      throw new EngineTooLargeError();
    }, work);
  }

  // The one way into the engine: copies the inputs into the module's memory, runs the engine's
  // call `name` on them, hands its outcome to `read`, then frees everything. A refusal of the
  // call ("error") throws a RangeError with its reason.
  private run<T>(name: string, inputs: Inputs, read: (out: Outcome) => T): T {
    const m = this.module;
    const entries = Object.entries(inputs);
    const pointers: number[] = [];
    try {
      const table = this.allocate(entries.length * FIELD_BYTES);
      pointers.push(table);
      entries.forEach(([key, value], i) => {
        const bytes = typeof value === 'number' ? undefined : typeof value === 'string' ? utf8Encoder.encode(value) : bytesOf(value);
        let data = 0;
        if (bytes) {
          data = this.allocate(bytes.length);
          pointers.push(data);
          m.HEAPU8.set(bytes, data);
        }
        const at = (table + i * FIELD_BYTES) / 4;
        m.HEAPU32[at] = this.cName(key);
        m.HEAPU32[at + 1] = FIELD_KINDS.indexOf(kindOf(value));
        m.HEAPU32[at + 2] = data;
        m.HEAPU32[at + 3] = typeof value === 'number' ? 0 : typeof value === 'string' ? bytes!.length : value.length;
        m.HEAPF64[(table + i * FIELD_BYTES + 16) / 8] = typeof value === 'number' ? value : 0;
      });
      const handle = m._tv_call(this.cName(name), table, entries.length) >>> 0;
      if (handle === 0) throw new OutOfEngineMemory();
      try {
        const out = new Outcome(m, this.fieldsOf(handle));
        if (out.has('callError')) throw new Error(`The engine refused the call ${name}: ${out.text('callError')}.`);
        if (out.has('error')) throw new RangeError(out.text('error'));
        return read(out);
      } finally {
        m._tv_outcome_free(handle);
      }
    } finally {
      pointers.forEach((p) => m._free(p));
    }
  }

  private fieldsOf(handle: number): Map<string, Field> {
    const m = this.module;
    const table = m._tv_outcome_fields(handle) >>> 0;
    const fields = new Map<string, Field>();
    for (let i = 0, n = m._tv_outcome_field_count(handle) >>> 0; i < n; i++) {
      const at = (table + i * FIELD_BYTES) / 4;
      const namePointer = m.HEAPU32[at]!;
      let name = this.fieldNames.get(namePointer);
      if (name === undefined) this.fieldNames.set(namePointer, (name = m.UTF8ToString(namePointer)));
      fields.set(name, {
        kind: FIELD_KINDS[m.HEAPU32[at + 1]!] ?? 'number',
        data: m.HEAPU32[at + 2]!,
        size: m.HEAPU32[at + 3]!,
        number: m.HEAPF64[(table + i * FIELD_BYTES + 16) / 8]!,
      });
    }
    return fields;
  }

  // A name as a C string in the module's memory, kept for the engine's life.
  private cName(name: string): number {
    let pointer = this.cNames.get(name);
    if (pointer === undefined) {
      const bytes = utf8Encoder.encode(name + '\0');
      pointer = this.allocate(bytes.length);
      this.module.HEAPU8.set(bytes, pointer);
      this.cNames.set(name, pointer);
    }
    return pointer;
  }

  // The one place that allocates in the module's memory for the page: a failed allocation
  // (0 with a growable memory) is refused, never written to.
  private allocate(bytes: number): number {
    const pointer = this.module._malloc(Math.max(bytes, 8)) >>> 0;
    if (pointer === 0) throw new OutOfEngineMemory();
    return pointer;
  }

  // A reader's outcome (a GPX, FIT or TCX document, or decoded points) as a plain object.
  private parseOutcome(out: Outcome): ParseOutcome {
    const failure = out.number('failure');
    if (failure >= 0) {
      return { ok: false, kind: FAILURE_KINDS[failure] ?? 'malformed', message: out.text('message'), line: lineOrNull(out.number('line')) };
    }
    const measures: Partial<Record<keyof TrackMeasures, number | null>> = {};
    for (const name of this.measureNames) measures[name] = orNull(out.number(name));
    const kinds = out.u32('warningKinds');
    const lines = out.u32('warningLines');
    const messages = out.texts('warningMessages');
    const warnings: ParseWarning[] = Array.from(kinds, (kind, i) => ({
      kind: WARNING_KINDS[kind] ?? 'malformed',
      message: messages[i] ?? '',
      line: lineOrNull(lines[i]!),
    }));
    return {
      ok: true,
      name: out.text('name'),
      nameSource: NAME_SOURCES[out.number('nameSource')] ?? 'file',
      fromRoutes: out.number('fromRoutes') !== 0,
      points: {
        lat: out.f64('lat'),
        lon: out.f64('lon'),
        ele: out.f32('ele'),
        time: out.f64('time'),
        segmentStarts: out.u32('segmentStarts'),
        ...channelsOf(out),
      },
      // Every name is present (checked at load); pointCount and distance are never NaN.
      measures: measures as TrackMeasures,
      fingerprint: out.text('fingerprint'),
      skippedPoints: out.number('skippedPoints'),
      warnings,
      message: out.text('message'),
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
