// The fog of war's state and data, without DOM or map: the resolution, the time range with its
// custom days, and the discovered hexes of the loaded tracks at each resolution built so far.
//
// Whenever the library's set of tracks or the resolution changes, the hexes are brought up to
// date in slices that yield to the event loop, so that the page stays responsive: each track is
// resampled by the engine (finely enough for the resolution, long gaps left open) and walked hex
// by hex once per resolution; the walks are kept, so adding a track walks only that track and
// switching back to a resolution already built walks nothing. Hidden tracks count like visible
// ones. The panel, the map layers and the bottom stats bar read the figures here and listen for
// changes.
import { CellTable, type FogResolution, type H3Api } from '../../hex/cells';
import { HexDiscovery, type RangeHexes } from '../../hex/discovery';
import { HexWalk } from '../../hex/walk';
import type { Library } from '../../core/library';
import { TimeSlicer } from '../../core/time-slice';
import type { MotionSeries, ResampledPath } from '../../engine/engine';
import { segmentViews, type TrackSegment } from '../../core/track';
import { timeRange, type CustomDays, type TimeRange, type TimeRangeKind } from '../../core/time-range';

/**
 * A segment resampled by the engine (cut into runs at long gaps), with how it was ridden per point:
 * walked along, it gives the cell maps their speeds and grades.
 */
export type RiddenPath = ResampledPath & { readonly motion?: MotionSeries };

export type Resampler = (segment: TrackSegment, spacingMetres: number, maxGapMetres: number) => RiddenPath;

/** Two points farther apart than this are not joined: nothing is known of the way between. */
export const MAX_GAP_METRES = 1000;

/** Resampling spacing at a resolution: a third of the average hex edge. */
export function spacingFor(resolution: FogResolution, h3: Pick<H3Api, 'edgeLength'>): number {
  return h3.edgeLength(resolution, 'm') / 3;
}

export const DEFAULT_RESOLUTION: FogResolution = 9;

/** What changed: the build's progress, the discovered hexes, the range's hexes, the clusters. */
export type FogEvent = 'progress' | 'discovery' | 'range' | 'cluster';

export interface FogProgress {
  readonly resolution: FogResolution;
  readonly done: number; // points walked
  readonly total: number;
}

/** The figures that the panel and the bottom stats bar show. */
export interface FogFigures {
  /** False while the figures are those of an earlier set of tracks or another resolution. */
  readonly current: boolean;
  readonly resolution: FogResolution;
  readonly tracksLoaded: number;
  readonly discovered: number;
  readonly areaKm2: number;
  readonly tracksCounted: number;
  readonly largestCluster: number | undefined; // undefined while it is being worked out
  readonly range: {
    readonly kind: TimeRangeKind;
    readonly visited: number;
    readonly fresh: number;
    readonly tracks: number;
    readonly freshAreaKm2: number;
  };
}

export interface FogModelOptions {
  h3: H3Api;
  resampler: Resampler | Promise<Resampler>;
  now?: () => Date;
  /** How long one slice of work may hold the page (25 ms, as for reading files). */
  sliceMs?: number;
  /** Told when a build fails (the engine could not be loaded). */
  onError?: (error: unknown) => void;
}

// Points walked between two looks at the clock (a few milliseconds of work at most).
const CHUNK = 256;
// Progress is told at most this often (a toast that changes costs the page a layout).
const PROGRESS_EVERY_MS = 100;

export class FogModel {
  private res: FogResolution = DEFAULT_RESOLUTION;
  private readonly levels = new Map<FogResolution, HexDiscovery>();
  private shownLevel: HexDiscovery | undefined;
  private kind: TimeRangeKind = 'all';
  private custom: CustomDays = { from: '', to: '' };
  private rangeResult: RangeHexes | undefined;
  private progressState: FogProgress | undefined;
  private running: Promise<void> | undefined;
  private again = false;
  private readonly slicer: TimeSlicer;
  private progressTold = 0;
  // Counts the library's changes to the set of tracks; `synced` is its value when the shown
  // hexes were last brought in line with the library.
  private libraryChanges = 0;
  private synced = -1;
  private readonly listeners = new Set<(event: FogEvent) => void>();

  constructor(
    private readonly library: Library,
    private readonly options: FogModelOptions,
  ) {
    this.slicer = new TimeSlicer(options.sliceMs);
    library.subscribe((change) => {
      if (change.kind === 'color' || change.kind === 'visibility' || change.kind === 'surface') return;
      // Nothing walked before is needed again (a replaced library's tracks all have new ids): let
      // it go, hexes and all.
      if (change.kind === 'cleared' || change.kind === 'replaced') this.levels.clear();
      this.libraryChanges++;
      this.rebuild();
    });
    this.rebuild();
  }

  get resolution(): FogResolution {
    return this.res;
  }

  /** Sets the resolution; the hexes at it are built (or taken from the ones built before). */
  setResolution(resolution: FogResolution): void {
    if (resolution === this.res) return;
    this.res = resolution;
    this.rebuild();
  }

  get rangeKind(): TimeRangeKind {
    return this.kind;
  }

  get customDays(): CustomDays {
    return this.custom;
  }

  /** The range's bounds now. */
  get range(): TimeRange {
    return timeRange(this.kind, this.options.now?.() ?? new Date(), this.custom);
  }

  /** Sets the time range (and the custom days, which are kept for `custom`). */
  setRange(kind: TimeRangeKind, custom: CustomDays = this.custom): void {
    this.kind = kind;
    this.custom = { from: custom.from, to: custom.to };
    this.computeRange();
    this.emit('range');
  }

  /** The discovered hexes in force: the last set built to the end (while a new one is built). */
  get shown(): HexDiscovery | undefined {
    return this.shownLevel;
  }

  get rangeHexes(): RangeHexes | undefined {
    return this.rangeResult;
  }

  /** The build under way, if any. */
  get progress(): FogProgress | undefined {
    return this.progressState;
  }

  /** Resolves when no build is under way. */
  async whenIdle(): Promise<void> {
    while (this.running) await this.running;
  }

  subscribe(listener: (event: FogEvent) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  figures(): FogFigures | undefined {
    const level = this.shownLevel;
    const range = this.rangeResult;
    if (!level || !range) return undefined;
    return {
      current: this.synced === this.libraryChanges && level.table.resolution === this.res,
      resolution: level.table.resolution,
      tracksLoaded: this.library.size,
      discovered: level.count,
      areaKm2: level.areaKm2,
      tracksCounted: level.tracksCounted,
      largestCluster: level.largestCluster,
      range: {
        kind: range.range.kind,
        visited: range.visitedCount,
        fresh: range.freshCount,
        tracks: range.tracks,
        freshAreaKm2: range.freshAreaKm2,
      },
    };
  }

  private emit(event: FogEvent): void {
    for (const listener of [...this.listeners]) listener(event);
  }

  private rebuild(): void {
    this.again = true;
    this.running ??= this.loop()
      .catch((error: unknown) => {
        this.progressState = undefined;
        this.options.onError?.(error);
      })
      .finally(() => {
        this.running = undefined;
      });
  }

  private async loop(): Promise<void> {
    while (this.again) {
      this.again = false;
      await this.buildLevel();
    }
  }

  private levelAt(resolution: FogResolution): HexDiscovery {
    let level = this.levels.get(resolution);
    if (!level) {
      level = new HexDiscovery(new CellTable(resolution, this.options.h3));
      this.levels.set(resolution, level);
    }
    return level;
  }

  private async buildLevel(): Promise<void> {
    // Not in the task that changed the library: that one has work enough of its own.
    await this.slicer.pause();
    const resolution = this.res;
    const level = this.levelAt(resolution);
    const missing = this.library.tracks().filter((t) => !level.hasTrack(t.id));
    if (missing.length > 0) {
      const resampler = await this.options.resampler;
      const spacing = spacingFor(resolution, this.options.h3);
      const total = missing.reduce((sum, t) => sum + t.measures.pointCount, 0);
      let done = 0;
      this.progressState = { resolution, done, total };
      this.emit('progress');
      const walk = new HexWalk(level.table, this.options.h3);
      // Ends the slice once it has used its budget, telling how far the build has come.
      const pauseIfDue = async (doneNow: number) => {
        if (!this.slicer.due) return;
        this.progressState = { resolution, done: doneNow, total };
        if (performance.now() - this.progressTold > PROGRESS_EVERY_MS) {
          this.progressTold = performance.now();
          this.emit('progress');
        }
        await this.slicer.pause();
      };
      for (const track of missing) {
        // The tracks or the resolution changed: start over; the walks done so far are kept.
        if (this.again) return;
        if (this.library.get(track.id) !== track) continue;
        for (const segment of segmentViews(track.points)) {
          // Resampling takes a whole segment at once: it starts a slice rather than overrunning one.
          await pauseIfDue(done);
          const path = resampler(segment, spacing, MAX_GAP_METRES);
          const runs = path.runStarts;
          for (let r = 0; r < runs.length; r++) {
            walk.breakRun();
            const end = r + 1 < runs.length ? runs[r + 1] : path.lat.length;
            for (let i = runs[r]; i < end; i += CHUNK) {
              walk.addPoints(path.lat, path.lon, path.time, i, Math.min(end, i + CHUNK), path.motion);
              await pauseIfDue(done + (segment.lat.length * i) / path.lat.length);
            }
          }
          done += segment.lat.length;
        }
        level.setTrack(track.id, walk.finish());
      }
    }
    if (this.again) return;
    const changed = level.sync(this.library.tracks().map((t) => t.id));
    const switched = this.shownLevel !== level;
    this.shownLevel = level;
    this.synced = this.libraryChanges;
    if (this.progressState) {
      this.progressState = undefined;
      this.emit('progress');
    }
    this.computeRange();
    if (changed || switched) this.emit('discovery');
    this.emit('range');
    while (!level.linkClusters(() => this.slicer.due)) {
      await this.slicer.pause();
      if (this.again) return;
    }
    this.emit('cluster');
  }

  private computeRange(): void {
    this.rangeResult = this.shownLevel?.rangeHexes(this.range);
  }
}
