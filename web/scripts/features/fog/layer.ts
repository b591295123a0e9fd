// Canvas layers of the fog of war on the one map: the fog itself, the two range highlights and the
// hex grid. Each is a Leaflet layer with one canvas in its own pane, following Leaflet's layer
// contract (onAdd / onRemove / getEvents) the way its vector renderer does: the canvas covers the
// view with a margin, moves with the map while it is dragged, scales with the zoom animation, and
// is drawn again when a move ends (or sooner, when a drag has run past the margin).
import type * as Leaflet from 'leaflet';
import { latOfMercatorY, lonOfMercatorX, mercatorX, mercatorY, type CellTable, type FogResolution, type H3Api } from '../../hex/cells';
import { CellRasterizer } from '../../hex/draw';
import { CoverageRaster, LineRaster } from '../../hex/raster';

/** A box on the Mercator plane (unit coordinates; x may run past 0 or 1 for other world copies). */
export interface MercatorBox {
  readonly minX: number;
  readonly minY: number;
  readonly maxX: number;
  readonly maxY: number;
}

/** One frame of a layer's canvas: its size and where its pixels lie on the Mercator plane. */
export interface HexFrame {
  readonly ctx: CanvasRenderingContext2D;
  readonly width: number; // device pixels
  readonly height: number;
  readonly ratio: number; // device pixels per CSS pixel
  readonly zoom: number;
  readonly scale: number; // device pixels per Mercator unit
  readonly left: number; // Mercator x of the canvas's left edge
  readonly top: number; // Mercator y of its top edge
  readonly view: MercatorBox; // the map's view, without the margin
}

/** Draws a whole frame (clearing the canvas first); returns how many hexes it drew. */
export type HexPainter = (frame: HexFrame) => number;

export interface FrameReport {
  readonly drawn: number;
  readonly ms: number;
  readonly zoom: number;
  /** What the painter drew from, e.g. the resolution (set by the layer's owner). */
  readonly tag: string;
}

export interface HexCanvasLayer extends Leaflet.Layer {
  /** Draws the frame again now, when the layer is on a map. */
  redraw(): void;
  /** The last frame drawn: for tests and benchmarks. */
  readonly lastFrame: FrameReport | undefined;
}

export interface HexCanvasLayerOptions {
  pane: string;
  className: string;
  /** Margin around the view, as a share of its size on each side. */
  padding?: number;
  /** Names what the painter draws from, reported with each frame. */
  tag?: () => string;
}

/** A map pane for the fog's layers, above the tiles and below the track lines (400). */
export function fogPane(map: Leaflet.Map, name: string, zIndex: number): string {
  const pane = map.getPane(name) ?? map.createPane(name);
  pane.style.zIndex = String(zIndex);
  pane.style.pointerEvents = 'none';
  return name;
}

interface ZoomAnimatedMap {
  _getNewPixelOrigin(center: Leaflet.LatLng, zoom: number): Leaflet.Point;
  _animatingZoom?: boolean;
}

export function createHexCanvasLayer(L: typeof Leaflet, paint: HexPainter, options: HexCanvasLayerOptions): HexCanvasLayer {
  const padding = options.padding ?? 0.15;

  class HexLayer extends L.Layer implements HexCanvasLayer {
    private canvas: HTMLCanvasElement | undefined;
    private center: Leaflet.LatLng | undefined;
    private zoom = 0;
    // World pixel bounds of the canvas at the zoom it was drawn at.
    private drawn: Leaflet.Bounds | undefined;
    private frameRequest = 0;
    lastFrame: FrameReport | undefined;

    constructor() {
      super();
      L.Util.setOptions(this, { pane: options.pane });
    }

    override onAdd(map: Leaflet.Map): this {
      const canvas = L.DomUtil.create('canvas', `leaflet-zoom-animated ${options.className}`);
      canvas.style.pointerEvents = 'none';
      this.canvas = canvas;
      this.getPane()!.appendChild(canvas);
      this.draw(map);
      return this;
    }

    override onRemove(): this {
      if (this.frameRequest) cancelAnimationFrame(this.frameRequest);
      this.frameRequest = 0;
      this.canvas?.remove();
      this.canvas = undefined;
      this.drawn = undefined;
      return this;
    }

    override getEvents(): Record<string, Leaflet.LeafletEventHandlerFn> {
      const events: Record<string, Leaflet.LeafletEventHandlerFn> = {
        viewreset: this.onViewReset,
        zoom: this.onZoom,
        moveend: this.onMoveEnd,
        move: this.onMove,
        resize: this.onMoveEnd,
      };
      if ((this as unknown as { _zoomAnimated?: boolean })._zoomAnimated) events['zoomanim'] = this.onAnimZoom as Leaflet.LeafletEventHandlerFn;
      return events;
    }

    redraw(): void {
      if (this._map && this.canvas) this.draw(this._map);
    }

    private onViewReset(): void {
      this.redraw();
    }

    private onMoveEnd(): void {
      this.redraw();
    }

    // While the map is dragged the canvas moves with it; once the view runs past the margin,
    // draw again at the next animation frame.
    private onMove(): void {
      const map = this._map;
      if (!map || !this.drawn || this.frameRequest || (map as unknown as ZoomAnimatedMap)._animatingZoom) return;
      if (map.getZoom() !== this.zoom) return;
      const view = map.getPixelBounds();
      if (this.drawn.contains(view)) return;
      this.frameRequest = requestAnimationFrame(() => {
        this.frameRequest = 0;
        this.redraw();
      });
    }

    private onAnimZoom(event: Leaflet.ZoomAnimEvent): void {
      this.transform(event.center, event.zoom);
    }

    private onZoom(): void {
      if (this._map) this.transform(this._map.getCenter(), this._map.getZoom());
    }

    // Scales and moves the canvas drawn at this.zoom to where it belongs at `zoom` (as Leaflet's
    // renderer does during zoom animations).
    private transform(center: Leaflet.LatLng, zoom: number): void {
      const map = this._map;
      if (!map || !this.canvas || !this.center) return;
      const scale = map.getZoomScale(zoom, this.zoom);
      const viewHalf = map.getSize().multiplyBy(0.5 + padding);
      const offset = viewHalf
        .multiplyBy(-scale)
        .add(map.project(this.center, zoom))
        .subtract((map as unknown as ZoomAnimatedMap)._getNewPixelOrigin(center, zoom));
      L.DomUtil.setTransform(this.canvas, offset, scale);
    }

    private draw(map: Leaflet.Map): void {
      const canvas = this.canvas!;
      const size = map.getSize();
      const min = map.containerPointToLayerPoint(size.multiplyBy(-padding)).round();
      const full = size.multiplyBy(1 + 2 * padding).round();
      L.DomUtil.setPosition(canvas, min);
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(full.x * ratio));
      const height = Math.max(1, Math.round(full.y * ratio));
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      canvas.style.width = `${full.x}px`;
      canvas.style.height = `${full.y}px`;
      this.center = map.getCenter();
      this.zoom = map.getZoom();
      const worldSize = map.options.crs!.scale(this.zoom);
      const origin = map.getPixelOrigin().add(min);
      this.drawn = L.bounds(origin, origin.add(full));
      const view = map.getPixelBounds();
      const ctx = canvas.getContext('2d')!;
      const started = performance.now();
      const drawn = paint({
        ctx,
        width,
        height,
        ratio,
        zoom: this.zoom,
        scale: worldSize * ratio,
        left: origin.x / worldSize,
        top: origin.y / worldSize,
        view: { minX: view.min!.x / worldSize, minY: view.min!.y / worldSize, maxX: view.max!.x / worldSize, maxY: view.max!.y / worldSize },
      });
      this.lastFrame = { drawn, ms: performance.now() - started, zoom: this.zoom, tag: options.tag?.() ?? '' };
    }
  }

  return new HexLayer();
}

/** What a fill painter draws: the cells flagged 1, by id, of a table. */
export interface HexFill {
  readonly table: CellTable;
  readonly flags: Uint8Array;
  /** The hex across each outline edge, where known (see HexDiscovery.across). */
  readonly across?: Int32Array;
}

/**
 * A painter that fills hexes through a colour table by coverage (see hex/raster.ts): the fog clears
 * where hexes are, a highlight shows where they are.
 */
export function hexFillPainter(source: () => HexFill | undefined, colors: Uint32Array): HexPainter {
  const raster = new CoverageRaster(1, 1);
  const rasterizer = new CellRasterizer();
  let image: ImageData | undefined;
  let pixels = new Uint32Array(0);
  return (frame) => {
    const { width, height } = frame;
    raster.resize(width, height);
    if (!image || image.width !== width || image.height !== height) {
      image = new ImageData(width, height);
      pixels = new Uint32Array(image.data.buffer);
    }
    const fill = source();
    const drawn = fill ? rasterizer.rasterize(raster, fill.table, fill.flags, frame, fill.across) : 0;
    raster.paint(pixels, colors);
    frame.ctx.putImageData(image, 0, 0);
    return drawn;
  };
}

/** Zoom from which the grid is drawn at each resolution: a few thousand hexes in a large window. */
export const GRID_MIN_ZOOM: Readonly<Record<FogResolution, number>> = { 8: 12, 9: 13, 10: 15, 11: 16 };

// The grid's hexes are looked up by Mercator tile, two zoom levels above the grid's first zoom (a
// tile is then about a thousand pixels wide when the grid first shows), and kept per tile.
const GRID_TILE_ZOOM_BELOW = 2;
const GRID_TILES_KEPT = 256;
const EARTH_CIRCUMFERENCE_KM = 40030.2; // of H3's sphere

/**
 * The edges of the hexes whose centres lie in one tile, each edge once (of the two hexes that
 * share an edge, the one whose centre is east of the edge's midpoint draws it, or south when
 * level): x0, y0, x1, y1 in Mercator units, four numbers an edge.
 */
function gridTileEdges(h3: Pick<H3Api, 'polyfill' | 'h3ToGeoBoundary'>, resolution: FogResolution, zoom: number, tx: number, ty: number): Float64Array {
  const tiles = 2 ** zoom;
  const west = lonOfMercatorX(tx / tiles);
  const east = lonOfMercatorX((tx + 1) / tiles);
  const north = latOfMercatorY(ty / tiles);
  const south = latOfMercatorY((ty + 1) / tiles);
  const cells = h3.polyfill([[north, west], [north, east], [south, east], [south, west]], resolution);
  const edges: number[] = [];
  const xs: number[] = [];
  const ys: number[] = [];
  for (const cell of cells) {
    const boundary = h3.h3ToGeoBoundary(cell);
    xs.length = 0;
    ys.length = 0;
    let cx = 0;
    let cy = 0;
    for (const [lat, lon] of boundary) {
      let x = mercatorX(lon);
      // Keep the outline in the tile's copy of the world.
      if (x - tx / tiles > 0.5) x -= 1;
      else if (x - tx / tiles < -0.5) x += 1;
      xs.push(x);
      ys.push(mercatorY(lat));
      cx += x;
      cy += ys[ys.length - 1]!;
    }
    cx /= xs.length;
    cy /= ys.length;
    for (let k = 0; k < xs.length; k++) {
      const j = k + 1 === xs.length ? 0 : k + 1;
      const mx = (xs[k]! + xs[j]!) / 2;
      const my = (ys[k]! + ys[j]!) / 2;
      if (mx < cx || (mx === cx && my < cy)) edges.push(xs[k]!, ys[k]!, xs[j]!, ys[j]!);
    }
  }
  return Float64Array.from(edges);
}

/**
 * A painter that outlines every hex of the resolution in the frame, from GRID_MIN_ZOOM on. The
 * hexes of each tile are looked up once and kept, so panning looks up only tiles new to the view.
 */
export function hexGridPainter(
  h3: Pick<H3Api, 'polyfill' | 'h3ToGeoBoundary' | 'edgeLength'>,
  resolution: () => FogResolution,
  colors: Uint32Array,
): HexPainter {
  const tiles = new Map<string, Float64Array>();
  const raster = new LineRaster(1, 1);
  let image: ImageData | undefined;
  let pixels = new Uint32Array(0);
  return (frame) => {
    const { width, height, scale, left, top } = frame;
    raster.resize(width, height);
    if (!image || image.width !== width || image.height !== height) {
      image = new ImageData(width, height);
      pixels = new Uint32Array(image.data.buffer);
    }
    const res = resolution();
    let drawn = 0;
    if (frame.zoom >= GRID_MIN_ZOOM[res]) {
      const zoom = GRID_MIN_ZOOM[res] - GRID_TILE_ZOOM_BELOW;
      const count = 2 ** zoom;
      // Tiles under the frame and under a hex's width around it, for hexes whose centres lie
      // just outside the frame (a hex is widest on the Mercator plane at the frame's top).
      const margin = (3 * h3.edgeLength(res, 'km') * Math.cosh((0.5 - Math.max(0, top)) * 2 * Math.PI)) / EARTH_CIRCUMFERENCE_KM;
      const x0 = Math.floor((left - margin) * count);
      const x1 = Math.floor((left + width / scale + margin) * count);
      const y0 = Math.max(0, Math.floor((top - margin) * count));
      const y1 = Math.min(count - 1, Math.floor((top + height / scale + margin) * count));
      if (tiles.size > GRID_TILES_KEPT) tiles.clear();
      for (let ty = y0; ty <= y1; ty++) {
        for (let tx = x0; tx <= x1; tx++) {
          const wrapped = ((tx % count) + count) % count;
          const copy = (tx - wrapped) / count;
          const key = `${res}/${wrapped}/${ty}`;
          let edges = tiles.get(key);
          if (!edges) {
            edges = gridTileEdges(h3, res, zoom, wrapped, ty);
            tiles.set(key, edges);
          }
          for (let e = 0; e < edges.length; e += 4) {
            raster.addLine((edges[e] + copy - left) * scale, (edges[e + 1] - top) * scale, (edges[e + 2] + copy - left) * scale, (edges[e + 3] - top) * scale);
          }
          drawn += edges.length / 4;
        }
      }
    }
    raster.paint(pixels, colors);
    frame.ctx.putImageData(image, 0, 0);
    // Each hex has three edges of its own.
    return Math.round(drawn / 3);
  };
}
