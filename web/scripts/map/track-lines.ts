// The track lines on the map: every visible Track drawn into cached 256-pixel canvas tiles, at the
// detail the tile's zoom needs (the engine's line levels), only the Tracks whose bounds meet a tile
// drawn into it, and of those only the runs of points that meet it. A pan draws only the tiles it
// reveals; a change draws again only the tiles it touches. Drawing runs in the map's short slice
// after each animation frame (frame-work.ts), before the hex layers', so that neither a batch of
// thousands of Tracks nor the tiles of a new zoom level hold up the frames of a pan or a zoom.
import type * as Leaflet from 'leaflet';
import type { TimeSlicer } from '../core/time-slice';
import { LINE_TOLERANCE_PX, type LineLevels, type Track } from '../core/track';
import { LINE_RUN_POINTS, MAX_LINE_ZOOM } from '../engine/engine';
import { frameWork, type FrameWorker } from './frame-work';
import { boundsMeet, tileBounds, TILE_SIZE, traceLine, worldX, worldY, wrappedX, type GeoBounds, type PathSink, type TileCoords } from './line-tiles';

const LINE_OPACITY = 0.9;
// A canvas records what is drawn and rasterizes it later (when it is shown or copied), which would
// leave the cost of a slice to the next frame. A one-pixel read makes it rasterize at once, so the
// slice's clock counts it: done once this long has passed since the last.
const RASTER_EVERY_MS = 1;
const CONTEXT_OPTIONS: CanvasRenderingContext2DSettings = { willReadFrequently: true };
// Complete tiles that the map has let go are kept for when it shows them again (a pan or a zoom
// back) until anything drawn changes: at most this many canvas pixels (32 MB).
const KEPT_TILE_PIXELS = 128 * TILE_SIZE * TILE_SIZE;
// Canvases of tiles gone are drawn into again for new tiles, up to this many: each new canvas would
// add to the memory that makes the page's garbage collector run, for hundreds of milliseconds.
const SPARE_CANVASES = 64;

// A Track ready to be drawn: its levels and bounds (worked out at intake, or here for Tracks from
// elsewhere).
interface Line {
  readonly track: Track;
  readonly levels: LineLevels;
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

// The path of a line in one tile's pixels, from the indices of its points.
class TilePath implements PathSink {
  context!: CanvasRenderingContext2D;
  lat!: Float64Array;
  lon!: Float64Array;
  scale = 1;
  originX = 0;
  originY = 0;

  moveTo(i: number): void {
    this.context.moveTo(this.x(i), this.y(i));
  }

  lineTo(i: number): void {
    this.context.lineTo(this.x(i), this.y(i));
  }

  private x(i: number): number {
    return worldX(this.lon[i]!) * this.scale - this.originX;
  }

  private y(i: number): number {
    return worldY(this.lat[i]!) * this.scale - this.originY;
  }
}

export class TrackLines implements FrameWorker {
  readonly layer: Leaflet.GridLayer;
  private readonly lines = new Map<string, Line>();
  private readonly tiles = new Map<HTMLElement, Tile>();
  private readonly jobs = new Map<Tile, Job>();
  // Kept tiles by their coordinates, the longest kept first.
  private readonly kept = new Map<string, Tile>();
  // Tracks whose levels are still to be worked out, in load order.
  private readonly pending = new Map<string, Track>();
  private readonly spareCanvases: HTMLCanvasElement[] = [];
  private readonly path = new TilePath();
  private idleWaiters: (() => void)[] = [];
  private width: number;
  // The Tracks a search in the list leaves on the map; all when undefined.
  private found: ReadonlySet<string> | undefined;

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
      const job = this.jobs.get(tile);
      this.jobs.delete(tile);
      if (job?.spare) this.release(job.spare);
      if (job || tile.done) this.release(tile.canvas);
      else this.keep(tile);
    });
  }

  // The Tracks to draw, in load order, replacing any before. Each is drawn once its levels are
  // ready (Tracks without them from intake have them worked out here, in slices).
  reset(tracks: readonly Track[]): void {
    this.forgetKept();
    this.lines.clear();
    this.pending.clear();
    this.add(tracks);
    this.redrawAll();
  }

  // Tracks added after those already drawn (drawn on top).
  add(tracks: readonly Track[]): void {
    for (const t of tracks) this.pending.set(t.id, t);
    frameWork.wake(this);
  }

  remove(ids: readonly string[]): void {
    this.forgetKept();
    this.redrawWhere(ids);
    for (const id of ids) {
      this.lines.delete(id);
      this.pending.delete(id);
    }
  }

  // Draws the Tracks again where they are (after a change of colour or visibility).
  restyle(ids: readonly string[]): void {
    this.forgetKept();
    this.redrawWhere(ids);
  }

  setWidth(width: number): void {
    this.width = width;
    this.forgetKept();
    this.redrawAll();
  }

  // Draws only the visible Tracks among `ids` (every visible Track when undefined).
  showOnly(ids: ReadonlySet<string> | undefined): void {
    this.found = ids;
    this.forgetKept();
    this.redrawAll();
  }

  private drawable(track: Track): boolean {
    return track.visible && (this.found === undefined || this.found.has(track.id));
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
    if (this.nextPriority() === undefined) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private createTile(coords: Leaflet.Coords, done: Leaflet.DoneCallback): HTMLElement {
    const size = Math.round(TILE_SIZE * (window.devicePixelRatio || 1));
    const key = tileKey(coords);
    const kept = this.kept.get(key);
    this.kept.delete(key);
    if (kept && kept.canvas.width === size) {
      this.tiles.set(kept.canvas, kept);
      // Shown once Leaflet has registered it (createTile has returned).
      queueMicrotask(() => done(undefined, kept.canvas));
      return kept.canvas;
    }
    if (kept) this.release(kept.canvas);
    const canvas = this.blankCanvas(size);
    const tile: Tile = { coords: { x: coords.x, y: coords.y, z: coords.z }, canvas, drawn: new Set(), painted: false, done: () => done(undefined, canvas) };
    this.tiles.set(canvas, tile);
    this.queue(tile, true, []);
    frameWork.wake(this);
    return canvas;
  }

  private keep(tile: Tile): void {
    const key = tileKey(tile.coords);
    this.kept.delete(key);
    this.kept.set(key, tile);
    const pixels = tile.canvas.width * tile.canvas.height;
    for (const [oldest, old] of this.kept) {
      if (this.kept.size * pixels <= KEPT_TILE_PIXELS) break;
      this.kept.delete(oldest);
      this.release(old.canvas);
    }
  }

  private forgetKept(): void {
    for (const tile of this.kept.values()) this.release(tile.canvas);
    this.kept.clear();
  }

  // A cleared canvas of `size` pixels a side, one let go before if there is one.
  private blankCanvas(size: number): HTMLCanvasElement {
    const canvas = this.spareCanvases.pop() ?? document.createElement('canvas');
    if (canvas.width !== size) canvas.width = canvas.height = size;
    return canvas;
  }

  // Keeps a canvas no longer shown for blankCanvas(), cleared, and without the marks Leaflet gave
  // it as a tile.
  private release(canvas: HTMLCanvasElement): void {
    if (this.spareCanvases.length >= SPARE_CANVASES) return;
    this.context(canvas).clearRect(0, 0, canvas.width, canvas.height);
    canvas.className = '';
    canvas.removeAttribute('style');
    this.spareCanvases.push(canvas);
  }

  // The area of a tile that the lines drawn into it may come from: grown by half their width and
  // by how far a simplified line may stray from the points it stands for.
  private areaOf(coords: TileCoords): GeoBounds {
    const tolerance = LINE_TOLERANCE_PX * 2 ** Math.max(0, coords.z - MAX_LINE_ZOOM);
    return tileBounds(coords, this.width / 2 + 1 + tolerance);
  }

  private redrawAll(): void {
    for (const tile of this.tiles.values()) this.queue(tile, true, []);
    frameWork.wake(this);
  }

  // Queues a full drawing of every tile that shows one of the Tracks.
  private redrawWhere(ids: readonly string[]): void {
    const areas = ids.map((id) => this.lines.get(id)?.levels).filter((b): b is LineLevels => b !== undefined);
    if (areas.length === 0) return;
    for (const tile of this.tiles.values()) {
      const area = this.areaOf(tile.coords);
      if (areas.some((b) => boundsMeet(b, area))) this.queue(tile, true, []);
    }
    frameWork.wake(this);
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

  // Lines come before the hex layers' bands (whose priority is their distance from the centre).
  nextPriority(): number | undefined {
    return this.pending.size > 0 || this.jobs.size > 0 ? -1 : undefined;
  }

  // Prepares pending lines, or else draws the first queued tile until the slice is used up.
  workOn(slicer: TimeSlicer): void {
    if (this.pending.size > 0) {
      this.prepare(slicer);
      return;
    }
    const [tile, job] = this.jobs.entries().next().value as [Tile, Job];
    if (this.draw(job, slicer)) this.jobs.delete(tile);
  }

  drained(): void {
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
      const line = { track, levels };
      this.lines.set(track.id, line);
      ready.push(line);
    }
    if (ready.length > 0) this.forgetKept();
    for (const tile of this.tiles.values()) {
      const area = this.areaOf(tile.coords);
      const ids = ready.filter((l) => this.drawable(l.track) && boundsMeet(l.levels, area)).map((l) => l.track.id);
      if (ids.length > 0) this.queue(tile, false, ids);
    }
  }

  // Draws the job's Tracks until the slice is used up; tells whether the job is complete.
  private draw(job: Job, slicer: TimeSlicer): boolean {
    const { tile } = job;
    if (!job.started) {
      job.started = true;
      if (job.full) {
        const area = this.areaOf(tile.coords);
        job.ids = [...this.lines.values()].filter((l) => this.drawable(l.track) && boundsMeet(l.levels, area)).map((l) => l.track.id);
        if (tile.done || job.ids.length === 0) {
          // A tile not shown yet is drawn in place; so is one left empty.
          if (tile.painted) this.context(tile.canvas).clearRect(0, 0, tile.canvas.width, tile.canvas.height);
          tile.painted = false;
        } else {
          // A tile on show is drawn aside and shown once complete.
          job.spare = this.blankCanvas(tile.canvas.width);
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
      const area = this.areaOf(tile.coords);
      let rastered = performance.now();
      while (job.next < job.ids.length) {
        const line = this.lines.get(job.ids[job.next++]!);
        if (line && this.drawable(line.track)) this.drawLine(context, line, tile.coords, area);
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
        this.release(job.spare);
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

  private drawLine(context: CanvasRenderingContext2D, line: Line, coords: TileCoords, area: GeoBounds): void {
    const { lat, lon, segmentStarts } = line.track.points;
    const { path } = this;
    path.context = context;
    path.lat = lat;
    path.lon = lon;
    path.scale = 2 ** coords.z;
    path.originX = wrappedX(coords) * TILE_SIZE;
    path.originY = coords.y * TILE_SIZE;
    context.strokeStyle = line.track.color;
    context.beginPath();
    traceLine(line.levels.level, segmentStarts, line.levels.runs, LINE_RUN_POINTS, Math.min(coords.z, MAX_LINE_ZOOM), area, path);
    context.stroke();
  }
}
