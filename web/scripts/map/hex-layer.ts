// A Leaflet layer for views that draw many hexes (the fog, its highlights and grid, the cell maps)
// through the rasterizers of hex/ rather than as thousands of vector shapes. It is a grid of
// 256-pixel canvas tiles, each drawn whole by the layer's painter: a pan draws only the tiles it
// reveals, and the tiles of a new zoom level are drawn in a short slice after each animation frame
// that all hex layers share (the tiles nearest the centre first), while the previous level stays
// on show, scaled, until they are ready. A change of what is drawn (redraw) draws every tile again in place, one at a time, so
// nothing flashes. Complete tiles the map lets go are kept for a pan or a zoom back until the next
// redraw.
import type * as Leaflet from 'leaflet';
import { afterNextFrame, TimeSlicer } from '../core/time-slice';

/**
 * One frame of a layer: a tile's canvas, its size and where its pixels lie on the Mercator plane.
 * The painter gives the canvas its size (FramePixels.put: the frame's, or one pixel when the whole
 * frame is one colour); it is shown stretched over the tile.
 */
export interface HexFrame {
  readonly ctx: CanvasRenderingContext2D;
  readonly width: number; // device pixels
  readonly height: number;
  readonly ratio: number; // device pixels per CSS pixel
  readonly zoom: number;
  readonly scale: number; // device pixels per Mercator unit
  readonly left: number; // Mercator x of the canvas's left edge
  readonly top: number; // Mercator y of its top edge
}

/** Draws a whole frame (every pixel of it); returns how many hexes it drew. */
export type HexPainter = (frame: HexFrame) => number;

/** The tiles on show at the map's zoom, as last drawn. */
export interface FrameReport {
  /** Hexes drawn, summed over the tiles (a hex across a tile edge counts in each). */
  readonly drawn: number;
  /** Time spent drawing them, summed over the tiles. */
  readonly ms: number;
  readonly zoom: number;
  /** What the painter drew from, e.g. the resolution (set by the layer's owner), at the last tile drawn. */
  readonly tag: string;
  readonly tiles: number;
}

export interface HexCanvasLayer extends Leaflet.Layer {
  /** Draws every tile on show again (what is drawn has changed), each swapped in when complete. */
  redraw(): this;
  /** The tiles drawn at the map's zoom: for tests and benchmarks. */
  readonly lastFrame: FrameReport | undefined;
  /** Resolves once every tile on show is drawn. */
  idle(): Promise<void>;
}

export interface HexCanvasLayerOptions {
  pane: string;
  /** The class of the layer's element, which holds the tiles' canvases. */
  className: string;
  /** Names what the painter draws from, reported with each frame. */
  tag?: () => string;
}

/** A map pane for hex layers at `zIndex`: above the tiles (200), below the track lines (400). */
export function hexPane(map: Leaflet.Map, name: string, zIndex: number): string {
  const pane = map.getPane(name) ?? map.createPane(name);
  pane.style.zIndex = String(zIndex);
  pane.style.pointerEvents = 'none';
  return name;
}

export const HEX_TILE_SIZE = 256;
// Tiles are made this far around the view (CSS pixels), so that a drag shows drawn tiles.
const MARGIN_PX = HEX_TILE_SIZE / 2;
// How long the drawing of every hex layer together may hold the page after one animation frame:
// the rest of the frame is left to the map's own work and the track lines. A tile is drawn whole,
// so a slice ends after the tile that used it up.
const FRAME_SLICE_MS = 6;
// Complete tiles that the map has let go are kept, the longest kept dropped first: at most this
// many canvas pixels a layer (16 MB).
const KEPT_TILE_PIXELS = 64 * HEX_TILE_SIZE * HEX_TILE_SIZE;
// Canvases of tiles let go are used again for new tiles (a painter sets every pixel), up to this
// many: a zoom then makes few new canvases, whose memory would otherwise wait for the collector.
const SPARE_CANVASES = 32;

export interface TileCoords {
  readonly x: number;
  readonly y: number;
  readonly z: number;
}

/** Where a tile's pixels lie on the Mercator plane, for a canvas `size` device pixels square. */
export function tileGeometry(coords: TileCoords, size: number): { left: number; top: number; scale: number } {
  const tiles = 2 ** coords.z;
  return { left: coords.x / tiles, top: coords.y / tiles, scale: tiles * size };
}

interface Tile {
  readonly coords: TileCoords;
  readonly canvas: HTMLCanvasElement;
  // Device pixels across.
  readonly size: number;
  // What its last drawing drew and took; undefined until first drawn.
  drawn: number | undefined;
  ms: number;
  // Called once the tile is first drawn (Leaflet shows it then).
  done: (() => void) | undefined;
}

interface GridInternals {
  _map: Leaflet.Map | undefined;
  _tileZoom: number | undefined;
  _getTiledPixelBounds(center: Leaflet.LatLng): Leaflet.Bounds;
}

const tileKey = ({ x, y, z }: TileCoords) => `${z}/${x}/${y}`;

/** A layer's tiles waiting to be drawn. */
interface TileQueue {
  /** The tile to draw next and how far it lies from the view's centre (other zoom levels after), if any. */
  next(): { tile: Tile; distance: number } | undefined;
  draw(tile: Tile): void;
  /** Told once nothing of it waits any more. */
  drained(): void;
}

// The drawing of every hex layer's tiles, in one slice after each animation frame shared by all
// layers: of all their waiting tiles, the one nearest the view's centre first.
class TileDrawing {
  private readonly queues = new Set<TileQueue>();
  private running = false;

  // Starts the work after the next animation frame rather than in the task that asked for it (the
  // end of a zoom or a step of a drag, which is long enough). Leaflet registers a tile only once
  // createTile has returned, and forgets a `done` called before that, leaving the tile hidden.
  wake(queue: TileQueue): void {
    this.queues.add(queue);
    if (this.running) return;
    this.running = true;
    void afterNextFrame().then(() => this.work());
  }

  private async work(): Promise<void> {
    const slicer = new TimeSlicer(FRAME_SLICE_MS);
    for (;;) {
      let best: { tile: Tile; distance: number } | undefined;
      let from: TileQueue | undefined;
      for (const queue of this.queues) {
        const next = queue.next();
        if (!next) {
          this.queues.delete(queue);
          queue.drained();
        } else if (!best || next.distance < best.distance) {
          best = next;
          from = queue;
        }
      }
      if (!best || !from) break;
      from.draw(best.tile);
      if (slicer.due) {
        await afterNextFrame();
        slicer.restart();
      }
    }
    this.running = false;
  }
}

const drawing = new TileDrawing();

export function createHexCanvasLayer(L: typeof Leaflet, paint: HexPainter, options: HexCanvasLayerOptions): HexCanvasLayer {
  const gridPrototype = L.GridLayer.prototype as unknown as GridInternals;

  class HexLayer extends L.GridLayer implements HexCanvasLayer, TileQueue {
    private readonly tiles = new Map<HTMLElement, Tile>();
    // Tiles to draw (again).
    private readonly queued = new Set<Tile>();
    // Kept tiles by their coordinates, the longest kept first.
    private readonly kept = new Map<string, Tile>();
    private spare: HTMLCanvasElement[] = [];
    private idleWaiters: (() => void)[] = [];
    private lastTag = '';

    constructor() {
      super({ pane: options.pane, className: options.className, tileSize: HEX_TILE_SIZE, updateWhenZooming: false });
      this.on('tileunload', (event: Leaflet.TileEvent) => {
        const tile = this.tiles.get(event.tile);
        this.tiles.delete(event.tile);
        if (!tile) return;
        if (!this.queued.delete(tile) && tile.drawn !== undefined) this.keep(tile);
        else this.spareCanvas(tile.canvas);
      });
    }

    override onRemove(map: Leaflet.Map): this {
      super.onRemove(map);
      this.kept.clear();
      this.queued.clear();
      this.spare = [];
      this.drained();
      return this;
    }

    override redraw(): this {
      this.dropKept();
      if (!this._map) return this;
      for (const tile of this.tiles.values()) this.queued.add(tile);
      drawing.wake(this);
      return this;
    }

    get lastFrame(): FrameReport | undefined {
      const zoom = (this as unknown as GridInternals)._tileZoom;
      let drawn = 0;
      let ms = 0;
      let tiles = 0;
      for (const tile of this.tiles.values()) {
        if (tile.coords.z !== zoom || tile.drawn === undefined) continue;
        drawn += tile.drawn;
        ms += tile.ms;
        tiles++;
      }
      return zoom === undefined || tiles === 0 ? undefined : { drawn, ms, zoom, tag: this.lastTag, tiles };
    }

    idle(): Promise<void> {
      if (this.queued.size === 0) return Promise.resolve();
      return new Promise((resolve) => this.idleWaiters.push(resolve));
    }

    // The tiles Leaflet makes: those over the view and a margin around it.
    protected _getTiledPixelBounds(center: Leaflet.LatLng): Leaflet.Bounds {
      const bounds = gridPrototype._getTiledPixelBounds.call(this, center);
      return L.bounds(bounds.min!.subtract([MARGIN_PX, MARGIN_PX]), bounds.max!.add([MARGIN_PX, MARGIN_PX]));
    }

    protected override createTile(coords: Leaflet.Coords, done: Leaflet.DoneCallback): HTMLElement {
      const size = Math.max(1, Math.round(HEX_TILE_SIZE * (window.devicePixelRatio || 1)));
      const key = tileKey(coords);
      const kept = this.kept.get(key);
      this.kept.delete(key);
      if (kept && kept.size === size) {
        this.tiles.set(kept.canvas, kept);
        // Shown once Leaflet has registered it (see run()).
        queueMicrotask(() => done(undefined, kept.canvas));
        return kept.canvas;
      }
      if (kept) this.spareCanvas(kept.canvas);
      const canvas = this.spare.pop() ?? document.createElement('canvas');
      // Hidden until drawn (see done).
      canvas.classList.remove('leaflet-tile-loaded');
      const tile: Tile = { coords: { x: coords.x, y: coords.y, z: coords.z }, canvas, size, drawn: undefined, ms: 0, done: () => done(undefined, canvas) };
      this.tiles.set(canvas, tile);
      this.queued.add(tile);
      drawing.wake(this);
      return canvas;
    }

    private keep(tile: Tile): void {
      const key = tileKey(tile.coords);
      this.kept.delete(key);
      this.kept.set(key, tile);
      const pixels = tile.size * tile.size;
      for (const [oldest, dropped] of this.kept) {
        if (this.kept.size * pixels <= KEPT_TILE_PIXELS) break;
        this.kept.delete(oldest);
        this.spareCanvas(dropped.canvas);
      }
    }

    private dropKept(): void {
      for (const tile of this.kept.values()) this.spareCanvas(tile.canvas);
      this.kept.clear();
    }

    private spareCanvas(canvas: HTMLCanvasElement): void {
      if (this.spare.length < SPARE_CANVASES) this.spare.push(canvas);
    }

    next(): { tile: Tile; distance: number } | undefined {
      const map = this._map;
      if (!map || this.queued.size === 0) return undefined;
      const zoom = (this as unknown as GridInternals)._tileZoom ?? map.getZoom();
      const centre = map.project(map.getCenter(), zoom).divideBy(HEX_TILE_SIZE);
      let best: { tile: Tile; distance: number } | undefined;
      for (const tile of this.queued) {
        const { x, y, z } = tile.coords;
        const distance = (z === zoom ? 0 : 1e9) + Math.hypot(x + 0.5 - centre.x, y + 0.5 - centre.y);
        if (!best || distance < best.distance) best = { tile, distance };
      }
      return best;
    }

    drained(): void {
      const waiters = this.idleWaiters;
      this.idleWaiters = [];
      waiters.forEach((resolve) => resolve());
    }

    draw(tile: Tile): void {
      this.queued.delete(tile);
      const { canvas, coords, size } = tile;
      const started = performance.now();
      tile.drawn = paint({ ctx: canvas.getContext('2d')!, width: size, height: size, ratio: size / HEX_TILE_SIZE, zoom: coords.z, ...tileGeometry(coords, size) });
      tile.ms = performance.now() - started;
      this.lastTag = options.tag?.() ?? '';
      tile.done?.();
      tile.done = undefined;
    }
  }

  return new HexLayer();
}

/**
 * A painter's pixels for its frames: one ImageData kept from frame to frame (a new one only when
 * the frames change size), written as little-endian 32-bit RGBA values and handed to the canvas.
 */
export class FramePixels {
  private image: ImageData | undefined;
  private words = new Uint32Array(0);
  private readonly dot = new ImageData(1, 1);
  private readonly dotWord = new Uint32Array(this.dot.data.buffer);

  /** The pixels of a frame of this size, row by row. */
  of(frame: HexFrame): Uint32Array {
    const { width, height } = frame;
    if (!this.image || this.image.width !== width || this.image.height !== height) {
      this.image = new ImageData(width, height);
      this.words = new Uint32Array(this.image.data.buffer);
    }
    return this.words;
  }

  /**
   * Puts the pixels written since of() on the frame's canvas, sized to the frame; a frame of one
   * colour (fog with no hex in it, a highlight with none) as a canvas of one pixel, which costs
   * the compositor nothing to take up.
   */
  put(frame: HexFrame): void {
    const { image, words } = this;
    if (!image) return;
    const canvas = frame.ctx.canvas;
    const first = words[0]!;
    let uniform = true;
    for (let i = 1; i < words.length; i++) {
      if (words[i] !== first) {
        uniform = false;
        break;
      }
    }
    const [width, height] = uniform ? [1, 1] : [frame.width, frame.height];
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (uniform) this.dotWord[0] = first;
    frame.ctx.putImageData(uniform ? this.dot : image, 0, 0);
  }
}
