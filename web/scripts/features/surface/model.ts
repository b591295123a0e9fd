// Surface analysis without the DOM: for each track the engine plans samples (one per `step`
// metres) and query paths in batches; each batch asks Overpass for the ways around its paths (the
// path form of `around`), the engine matches each sample to the nearest way and tells its surface
// class, and the stretches' lengths are summed per class. Tracks run one after another; a track
// whose batch fails keeps its former result, and the run goes on with the next track.
import { SURFACE_KEYS, surfaceResult, type SurfaceKey, type SurfaceResult } from '../../core/surface-types';
import type { Track } from '../../core/track';
import type { Engine, SurfacePlan, SurfaceWays } from '../../engine/engine';
import { abortError, isAbortError } from '../../core/abort';
import { OverpassError, type OverpassAnswer, type QueryOptions } from '../../osm/overpass';

// How far from the query path a way is fetched: the matching reach (20 m) plus the path's
// simplification tolerance (10 m, engine/src/surface_plan.h).
export const AROUND_METRES = 30;
// Kinds of highway that are never ridden or not there yet.
const NOT_RIDDEN = '^(proposed|construction|abandoned|platform|raceway|elevator|corridor)$';

export type QueryFn = <T>(statements: string, options: QueryOptions<T>) => Promise<T>;

export interface SurfaceDeps {
  readonly engine: Pick<Engine, 'planSurface' | 'matchSurface'>;
  readonly query: QueryFn;
}

// Where each sample lies and the class found for it: enough to draw the classes along the track.
export interface SampledSurface {
  readonly lat: Float64Array;
  readonly lon: Float64Array;
  readonly classes: Uint8Array; // index into SURFACE_KEYS
}

export interface TrackAnalysis {
  readonly result: SurfaceResult;
  readonly samples: SampledSurface;
}

/** The Overpass statements for batch `b` of the plan: highways around each of its paths. */
export function batchQuery(plan: SurfacePlan, b: number): string {
  const parts: string[] = [];
  for (let p = plan.batchPaths[b]!; p < plan.batchPaths[b + 1]!; p++) {
    const coordinates: string[] = [];
    for (let v = plan.pathStarts[p]!; v < plan.pathStarts[p + 1]!; v++) {
      coordinates.push(`${plan.pathLat[v]!.toFixed(6)},${plan.pathLon[v]!.toFixed(6)}`);
    }
    parts.push(`way(around:${AROUND_METRES},${coordinates.join(',')})["highway"]["highway"!~"${NOT_RIDDEN}"];`);
  }
  return `(${parts.join('')});out tags geom;`;
}

/** The ways of an answer as engine lines: each way's geometry cut where positions are missing. */
export function waysFromAnswer(answer: OverpassAnswer): SurfaceWays {
  const lat: number[] = [];
  const lon: number[] = [];
  const lineStarts: number[] = [0];
  const tags: string[] = [];
  for (const element of answer.elements) {
    if (element.type !== 'way' || !Array.isArray(element.geometry)) continue;
    const t = element.tags ?? {};
    // Tabs and line breaks separate the engine's fields and lines: none may come from a value.
    // A value that is not text counts as absent.
    const line = [t['surface'], t['tracktype'], t['highway']].map((v) => (typeof v === 'string' ? v.replace(/[\t\r\n]/g, ' ') : '')).join('\t');
    let run = 0;
    const closeRun = () => {
      if (run >= 2) {
        lineStarts.push(lat.length);
        tags.push(line);
      } else {
        lat.length -= run;
        lon.length -= run;
      }
      run = 0;
    };
    for (const position of element.geometry) {
      if (position && Number.isFinite(position.lat) && Number.isFinite(position.lon)) {
        lat.push(position.lat);
        lon.push(position.lon);
        run++;
      } else {
        closeRun();
      }
    }
    closeRun();
  }
  return { lat: Float64Array.from(lat), lon: Float64Array.from(lon), lineStarts: Uint32Array.from(lineStarts), tags };
}

export interface TrackProgress {
  readonly batch: number; // batches done
  readonly batches: number;
}

/**
 * Analyses one track at `step` metres. Calls `onBatch` after each batch. Rejects with the query's
 * error when a batch fails (or is aborted): nothing partial is returned.
 */
export async function analyzeTrack(
  track: Track,
  step: number,
  deps: SurfaceDeps,
  options: { signal?: AbortSignal; onWait?: (seconds: number) => void; onBatch?: (progress: TrackProgress) => void } = {},
): Promise<TrackAnalysis> {
  const plan = deps.engine.planSurface(track.points, step);
  const batches = plan.batchPaths.length - 1;
  const classes = new Uint8Array(plan.length.length).fill(SURFACE_KEYS.indexOf('unknown'));
  for (let b = 0; b < batches; b++) {
    // The answer is cached only once its ways have been read.
    const ways = await deps.query(batchQuery(plan, b), {
      read: waysFromAnswer,
      ...(options.signal ? { signal: options.signal } : {}),
      ...(options.onWait ? { onWait: options.onWait } : {}),
    });
    const from = plan.batchSamples[b]!;
    const to = plan.batchSamples[b + 1]!;
    const samples = {
      lat: plan.samples.lat.subarray(from, to),
      lon: plan.samples.lon.subarray(from, to),
      heading: plan.samples.heading.subarray(from, to),
    };
    classes.set(deps.engine.matchSurface(samples, ways), from);
    options.onBatch?.({ batch: b + 1, batches });
  }
  const metres: Partial<Record<SurfaceKey, number>> = {};
  classes.forEach((c, i) => {
    const key = SURFACE_KEYS[c] ?? 'unknown';
    metres[key] = (metres[key] ?? 0) + plan.length[i]!;
  });
  return { result: surfaceResult(metres), samples: { lat: plan.samples.lat, lon: plan.samples.lon, classes } };
}

export interface RunProgress {
  readonly track: number; // index among the run's tracks
  readonly tracks: number;
  readonly name: string;
  readonly batch: number;
  readonly batches: number;
  readonly done: number; // share of the run's work done, 0 to 1
}

export interface RunOutcome {
  readonly analysed: readonly string[]; // ids
  readonly failed: readonly { readonly id: string; readonly name: string; readonly reason: string }[];
  readonly aborted: boolean;
  // The names of the tracks that a stop left unanalysed.
  readonly notRun: readonly string[];
}

export interface RunHooks {
  readonly onProgress?: (progress: RunProgress) => void;
  readonly onWait?: (seconds: number) => void;
  // A track's analysis is done: store it.
  readonly onTrack: (id: string, analysis: TrackAnalysis) => void;
}

// What a failed track is told with: the service's failure in its own words, never the text of an
// unexpected exception.
function reasonOf(error: unknown): string {
  return error instanceof OverpassError ? error.message : 'The analysis of this track failed.';
}

/**
 * Analyses the tracks one after another. Progress counts each track as an equal share, split
 * among its batches. A failed track is reported and the run goes on; an abort ends the run, and
 * the tracks done by then keep their results.
 */
export async function runAnalysis(tracks: readonly Track[], step: number, deps: SurfaceDeps, hooks: RunHooks, signal?: AbortSignal): Promise<RunOutcome> {
  const analysed: string[] = [];
  const failed: { id: string; name: string; reason: string }[] = [];
  for (let i = 0; i < tracks.length; i++) {
    const track = tracks[i]!;
    const tell = (batch: number, batches: number) =>
      hooks.onProgress?.({ track: i, tracks: tracks.length, name: track.name, batch, batches, done: (i + (batches ? batch / batches : 1)) / tracks.length });
    tell(0, 1);
    try {
      if (signal?.aborted) throw abortError();
      const analysis = await analyzeTrack(track, step, deps, {
        ...(signal ? { signal } : {}),
        ...(hooks.onWait ? { onWait: hooks.onWait } : {}),
        onBatch: ({ batch, batches }) => tell(batch, batches),
      });
      hooks.onTrack(track.id, analysis);
      analysed.push(track.id);
      tell(1, 1);
    } catch (error) {
      if (isAbortError(error) || signal?.aborted) return { analysed, failed, aborted: true, notRun: tracks.slice(i).map((t) => t.name) };
      failed.push({ id: track.id, name: track.name, reason: reasonOf(error) });
    }
  }
  return { analysed, failed, aborted: false, notRun: [] };
}

// Up to three names in quotes, then how many more.
function nameList(names: readonly string[]): string {
  const shown = names.slice(0, 3).map((n) => `"${n}"`).join(', ');
  return names.length > 3 ? `${shown} and ${names.length - 3} more` : shown;
}

const tracksWord = (n: number) => (n === 1 ? 'track' : 'tracks');

/** The status line after a run: what was analysed, and what was not and why. */
export function outcomeText(outcome: RunOutcome, total: number): string {
  const ok = outcome.analysed.length;
  if (!outcome.aborted && outcome.failed.length === 0) return `Analysed ${ok} ${tracksWord(ok)}.`;
  const parts = [outcome.aborted ? `Stopped: analysed ${ok} of ${total} ${tracksWord(total)}.` : `Analysed ${ok} of ${total} ${tracksWord(total)}.`];
  if (outcome.failed.length > 0) {
    const reason = outcome.failed[outcome.failed.length - 1]!.reason;
    parts.push(`Failed: ${nameList(outcome.failed.map((f) => f.name))} (${reason})`);
  }
  if (outcome.notRun.length > 0) parts.push(`Not analysed (stopped): ${nameList(outcome.notRun)}.`);
  return parts.join(' ');
}
