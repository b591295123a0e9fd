// The track lines on the map: every visible Track drawn into cached 256-pixel canvas tiles, at the
// detail the tile's zoom needs (the engine's line levels, the points of each level picked once and
// kept), only the Tracks whose bounds meet a tile drawn into it. A pan draws only the tiles it
// reveals; a change draws again only the tiles it touches. Drawing runs in a short slice after each
// animation frame, so that neither a batch of thousands of Tracks nor the tiles of a new zoom level
// hold up the frames of a pan or a zoom.
import type * as Leaflet from 'leaflet';
import { afterNextFrame, TimeSlicer } from '../core/time-slice';
import type { LineLevels, Track } from '../core/track';
import { MAX_LINE_ZOOM } from '../engine/engine';
import { boundsMeet, pointsAtZoom, tileBounds, TILE_SIZE, worldX, worldY, wrappedX, type GeoBounds, type TileCoords } from './line-tiles';

const LINE_OPACITY = 0.9;
// How long the drawing may hold the page after one animation frame: the rest of the frame is left
// to the map's own work (moving, zooming, the other layers).
const FRAME_SLICE_MS = 6;
// A canvas records what is drawn and rasterizes it later (when it is shown or copied), which would
// leave the cost of a slice to the next frame. A one-pixel read makes it rasterize at once, so the
// slice's clock counts it: done once this long has passed since the last.
const RASTER_EVERY_MS = 1;
const CONTEXT_OPTIONS: CanvasRenderingContext2DSettings = { willReadFrequently: true };
// Complete tiles that the map has let go are kept for when it shows them again (a pan or a zoom
// back) until anything drawn changes: at most this many canvas pixels (32 MB).
const KEPT_TILE_PIXELS = 128 * TILE_SIZE * TILE_SIZE;

// A Track ready to be drawn: its levels and bounds (worked out at intake, or here for Tracks from
// elsewhere), the points of each zoom level drawn so far.
interface Line {
  readonly track: Track;
  readonly levels: LineLevels;
  readonly byZoom: Map<number, Uint32Array>;
}

interface Tile {
  readonly coords: TileCoords;
  readonly canvas: HTMLCanvasElement;
  // The Tracks drawn into it.
  drawn: Set<string>;
  // Whether anything was ever drawn into its canvas.
  painted: boolean;
  // Called once the tile has first been drawn (Leaflet shows it then).
  done: (() => void) | undefined;
}

// Drawing queued for a tile: every Track again (into a spare canvas, shown when complete), or
// some Tracks on top of what it shows.
interface Job {
  readonly tile: Tile;
  readonly full: boolean;
  ids: string[];
  next: number;
  started: boolean;
  spare?: HTMLCanvasElement;
}

function tileKey({ x, y, z }: TileCoords): string {
  return `${z}/${x}/${y}`;
}

export class TrackLines {
  readonly layer: Leaflet.GridLayer;
  private readonly lines = new Map<string, Line>();
  private readonly tiles = new Map<HTMLElement, Tile>();
  private readonly jobs = new Map<Tile, Job>();
  // Kept tiles by their coordinates, the longest kept first.
  private readonly kept = new Map<string, Tile>();
  // Tracks whose levels are still to be worked out, in load order.
  private readonly pending = new Map<string, Track>();
  private running = false;
  private idleWaiters: (() => void)[] = [];
  private width: number;

  constructor(
    L: typeof Leaflet,
    // The engine's line levels of a Track's points.
    private readonly lineLevels: (track: Track) => LineLevels,
    width: number,
  ) {
    this.width = width;
    // In the overlay pane (above the hexes), beneath what other modules draw along the tracks.
    this.layer = L.gridLayer({ tileSize: TILE_SIZE, updateWhenZooming: false, className: 'track-lines', pane: 'overlayPane', zIndex: 0 });
    // Leaflet calls the layer's createTile for every tile it shows; with a second parameter, the
    // tile shows once `done` is called.
    (this.layer as unknown as { createTile: (coords: Leaflet.Coords, done: Leaflet.DoneCallback) => HTMLElement }).createTile = (coords, done) =>
      this.createTile(coords, done);
    this.layer.on('tileunload', (event: Leaflet.TileEvent) => {
      const tile = this.tiles.get(event.tile);
      this.tiles.delete(event.tile);
      if (!tile) return;
      if (!this.jobs.delete(tile) && !tile.done) this.keep(tile);
    });
  }

  // The Tracks to draw, in load order, replacing any before. Each is drawn once its levels are
  // ready (Tracks without them from intake have them worked out here, in slices).
  reset(tracks: readonly Track[]): void {
    this.kept.clear();
    this.lines.clear();
    this.pending.clear();
    this.add(tracks);
    this.redrawAll();
  }

  // Tracks added after those already drawn (drawn on top).
  add(tracks: readonly Track[]): void {
    for (const t of tracks) this.pending.set(t.id, t);
    this.run();
  }

  remove(ids: readonly string[]): void {
    this.kept.clear();
    this.redrawWhere(ids);
    for (const id of ids) {
      this.lines.delete(id);
      this.pending.delete(id);
    }
  }

  // Draws the Tracks again where they are (after a change of colour or visibility).
  restyle(ids: readonly string[]): void {
    this.kept.clear();
    this.redrawWhere(ids);
  }

  setWidth(width: number): void {
    this.width = width;
    this.kept.clear();
    this.redrawAll();
  }

  // The Track's bounds once its line is ready.
  boundsOf(id: string): GeoBounds | undefined {
    return this.lines.get(id)?.levels;
  }

  // The Tracks drawn into the tiles of the zoom level that the map holds now.
  drawnIds(zoom: number): Set<string> {
    const ids = new Set<string>();
    for (const tile of this.tiles.values()) if (tile.coords.z === zoom) tile.drawn.forEach((id) => ids.add(id));
    return ids;
  }

  // Resolves once every line is ready and every tile drawn.
  idle(): Promise<void> {
    if (!this.running) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private createTile(coords: Leaflet.Coords, done: Leaflet.DoneCallback): HTMLElement {
    const size = Math.round(TILE_SIZE * (window.devicePixelRatio || 1));
    const key = tileKey(coords);
    const kept = this.kept.get(key);
    this.kept.delete(key);
    if (kept && kept.canvas.width === size) {
      this.tiles.set(kept.canvas, kept);
      // Shown once Leaflet has registered it (see run()).
      queueMicrotask(() => done(undefined, kept.canvas));
      return kept.canvas;
    }
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = size;
    const tile: Tile = { coords: { x: coords.x, y: coords.y, z: coords.z }, canvas, drawn: new Set(), painted: false, done: () => done(undefined, canvas) };
    this.tiles.set(canvas, tile);
    this.queue(tile, true, []);
    this.run();
    return canvas;
  }

  private keep(tile: Tile): void {
    const key = tileKey(tile.coords);
    this.kept.delete(key);
    this.kept.set(key, tile);
    const pixels = tile.canvas.width * tile.canvas.height;
    for (const [oldest] of this.kept) {
      if (this.kept.size * pixels <= KEPT_TILE_PIXELS) break;
      this.kept.delete(oldest);
    }
  }

  private redrawAll(): void {
    for (const tile of this.tiles.values()) this.queue(tile, true, []);
    this.run();
  }

  // Queues a full drawing of every tile that shows one of the Tracks.
  private redrawWhere(ids: readonly string[]): void {
    const areas = ids.map((id) => this.lines.get(id)?.levels).filter((b): b is LineLevels => b !== undefined);
    if (areas.length === 0) return;
    const margin = this.width / 2 + 1;
    for (const tile of this.tiles.values()) {
      const area = tileBounds(tile.coords, margin);
      if (areas.some((b) => boundsMeet(b, area))) this.queue(tile, true, []);
    }
    this.run();
  }

  private queue(tile: Tile, full: boolean, ids: string[]): void {
    const job = this.jobs.get(tile);
    if (full) {
      // A full drawing not yet started will draw everything anyway.
      if (!job?.full || job.started) this.jobs.set(tile, { tile, full, ids, next: 0, started: false });
    } else if (!job) {
      this.jobs.set(tile, { tile, full, ids, next: 0, started: false });
    } else if (!job.full) {
      job.ids.push(...ids);
    } else if (job.started) {
      // Tracks ready after a full drawing began its list: drawn last in it.
      job.ids.push(...ids);
    }
  }

  // Starts the work after the code that asked for it has finished: Leaflet registers a tile only
  // once createTile has returned, and forgets a `done` called before that, leaving the tile hidden.
  private run(): void {
    if (this.running) return;
    this.running = true;
    queueMicrotask(() => void this.work());
  }

  // Prepares pending lines and draws queued tiles, yielding to the next frame whenever a slice is
  // used up.
  private async work(): Promise<void> {
    const slicer = new TimeSlicer(FRAME_SLICE_MS);
    for (;;) {
      if (this.pending.size > 0) {
        this.prepare(slicer);
      } else if (this.jobs.size > 0) {
        const [tile, job] = this.jobs.entries().next().value as [Tile, Job];
        if (this.draw(job, slicer)) this.jobs.delete(tile);
      } else {
        break;
      }
      if (slicer.due) {
        await afterNextFrame();
        slicer.restart();
      }
    }
    this.running = false;
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    waiters.forEach((resolve) => resolve());
  }

  // Works out the levels of pending Tracks until the slice is used up, and queues the tiles
  // they meet.
  private prepare(slicer: TimeSlicer): void {
    const ready: Line[] = [];
    for (const track of this.pending.values()) {
      if (slicer.due) break;
      this.pending.delete(track.id);
      let levels: LineLevels;
      try {
        levels = track.lines ?? this.lineLevels(track);
      } catch (error) {
        console.error(`The line of ${track.name} cannot be drawn: ${String(error)}`);
        continue;
      }
      const line = { track, levels, byZoom: new Map<number, Uint32Array>() };
      this.lines.set(track.id, line);
      ready.push(line);
    }
    if (ready.length > 0) this.kept.clear();
    const margin = this.width / 2 + 1;
    for (const tile of this.tiles.values()) {
      const area = tileBounds(tile.coords, margin);
      const ids = ready.filter((l) => l.track.visible && boundsMeet(l.levels, area)).map((l) => l.track.id);
      if (ids.length > 0) this.queue(tile, false, ids);
    }
  }

  // Draws the job's Tracks until the slice is used up; tells whether the job is complete.
  private draw(job: Job, slicer: TimeSlicer): boolean {
    const { tile } = job;
    if (!job.started) {
      job.started = true;
      if (job.full) {
        const area = tileBounds(tile.coords, this.width / 2 + 1);
        job.ids = [...this.lines.values()].filter((l) => l.track.visible && boundsMeet(l.levels, area)).map((l) => l.track.id);
        if (tile.done || job.ids.length === 0) {
          // A tile not shown yet is drawn in place; so is one left empty.
          if (tile.painted) this.context(tile.canvas).clearRect(0, 0, tile.canvas.width, tile.canvas.height);
          tile.painted = false;
        } else {
          // A tile on show is drawn aside and shown once complete.
          job.spare = document.createElement('canvas');
          job.spare.width = job.spare.height = tile.canvas.width;
        }
      }
    }
    if (job.ids.length > 0) {
      const canvas = job.spare ?? tile.canvas;
      const context = this.context(canvas);
      // The drawing state is the lines' only while they are drawn: the copy of a spare canvas
      // into the tile's needs the canvas's own.
      context.save();
      const scale = canvas.width / TILE_SIZE;
      context.setTransform(scale, 0, 0, scale, 0, 0);
      context.lineWidth = this.width;
      context.lineCap = 'round';
      context.lineJoin = 'round';
      context.globalAlpha = LINE_OPACITY;
      let rastered = performance.now();
      while (job.next < job.ids.length) {
        const line = this.lines.get(job.ids[job.next++]!);
        if (line && line.track.visible) this.drawLine(context, line, tile.coords);
        if (performance.now() - rastered > RASTER_EVERY_MS) {
          context.getImageData(0, 0, 1, 1);
          rastered = performance.now();
        }
        if (slicer.due && job.next < job.ids.length) break;
      }
      context.restore();
      if (!job.spare) tile.painted = true;
      if (job.next < job.ids.length) return false;
    }
    if (job.full) {
      if (job.spare) {
        const target = this.context(tile.canvas);
        target.clearRect(0, 0, tile.canvas.width, tile.canvas.height);
        target.drawImage(job.spare, 0, 0);
        tile.painted = true;
      }
      tile.drawn = new Set(job.ids);
    } else {
      job.ids.forEach((id) => tile.drawn.add(id));
    }
    tile.done?.();
    tile.done = undefined;
    return true;
  }

  private context(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
    return canvas.getContext('2d', CONTEXT_OPTIONS)!;
  }

  private drawLine(context: CanvasRenderingContext2D, line: Line, coords: TileCoords): void {
    const zoom = Math.min(coords.z, MAX_LINE_ZOOM);
    let indices = line.byZoom.get(zoom);
    if (!indices) {
      indices = pointsAtZoom(line.levels.level, zoom);
      line.byZoom.set(zoom, indices);
    }
    const { lat, lon, segmentStarts } = line.track.points;
    const scale = 2 ** coords.z;
    const originX = wrappedX(coords) * TILE_SIZE;
    const originY = coords.y * TILE_SIZE;
    context.strokeStyle = line.track.color;
    context.beginPath();
    let segmentEnd = 0;
    let segment = -1;
    for (const i of indices) {
      const x = worldX(lon[i]!) * scale - originX;
      const y = worldY(lat[i]!) * scale - originY;
      if (i >= segmentEnd) {
        while (i >= segmentStarts[segment + 1]!) segment++;
        segmentEnd = segmentStarts[segment + 1]!;
        context.moveTo(x, y);
      } else {
        context.lineTo(x, y);
      }
    }
    context.stroke();
  }
}
