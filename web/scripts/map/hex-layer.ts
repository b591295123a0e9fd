// A Leaflet layer for views that draw many hexes (the fog, its highlights and grid, the cell maps)
// through the rasterizers of hex/ rather than as thousands of vector shapes. It shows one canvas
// that covers the view with a margin, moves with the map while it is dragged and scales with the
// zoom animation, the way Leaflet's vector renderer does. A new frame (after a move or a zoom, or
// when what is drawn changes) is drawn off screen in bands of rows, in a short slice after each
// animation frame that the map's drawing shares (the bands nearest the view's centre first), and takes
// the shown canvas's place once complete: no frame waits for a whole view of hexes, and nothing
// flashes.
import type * as Leaflet from 'leaflet';
import { frameWork, type FrameWorker } from './frame-work';

/** One frame of a painter: a canvas, its size and where its pixels lie on the Mercator plane. */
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

/** The frame on show, as drawn. */
export interface FrameReport {
  /** Hexes drawn, summed over the bands (a hex across two bands counts in each). */
  readonly drawn: number;
  /** Time spent drawing them, summed over the bands. */
  readonly ms: number;
  readonly zoom: number;
  /** What the painter drew from, e.g. the resolution (set by the layer's owner). */
  readonly tag: string;
  /** The bands it was drawn in. */
  readonly bands: number;
}

export interface HexCanvasLayer extends Leaflet.Layer {
  /** Draws the frame again (what is drawn has changed); it replaces the one on show when complete. */
  redraw(): this;
  /** The frame on show: for tests and benchmarks. */
  readonly lastFrame: FrameReport | undefined;
  /** Resolves once the frame for the map's view is on show. */
  idle(): Promise<void>;
}

export interface HexCanvasLayerOptions {
  pane: string;
  /** The class of the layer's canvases. */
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

// The margin around the view, as a share of its size on each side.
const PADDING = 0.15;
// A band is drawn whole: its rows of the finest fog over a town of rides take a few milliseconds.
const BAND_ROWS = 32;

interface ZoomAnimatedMap {
  _getNewPixelOrigin(center: Leaflet.LatLng, zoom: number): Leaflet.Point;
  _animatingZoom?: boolean;
}

// A frame being drawn off screen for the view of one moment.
interface Frame {
  readonly canvas: HTMLCanvasElement;
  readonly center: Leaflet.LatLng;
  readonly zoom: number;
  // Where the canvas lies: its top left in layer pixels, its size in CSS pixels.
  readonly min: Leaflet.Point;
  readonly full: Leaflet.Point;
  // World pixel bounds of the canvas at its zoom.
  readonly bounds: Leaflet.Bounds;
  readonly geometry: Omit<HexFrame, 'ctx' | 'height'>;
  readonly height: number;
  // The rows drawn so far, from the view's centre row outwards: [above, below).
  above: number;
  below: number;
  drawn: number;
  ms: number;
  bands: number;
}

export function createHexCanvasLayer(L: typeof Leaflet, paint: HexPainter, options: HexCanvasLayerOptions): HexCanvasLayer {
  class HexLayer extends L.Layer implements HexCanvasLayer, FrameWorker {
    // The frame on show, and the canvas it lies on.
    private shown: (Frame & { report: FrameReport }) | undefined;
    private canvas: HTMLCanvasElement | undefined;
    // The frame being drawn, its canvas the one let go last.
    private next: Frame | undefined;
    private spare: HTMLCanvasElement | undefined;
    // Each band is painted here, then copied into the frame's canvas.
    private readonly band = document.createElement('canvas');
    private idleWaiters: (() => void)[] = [];

    constructor() {
      super();
      L.Util.setOptions(this, { pane: options.pane });
    }

    override onAdd(map: Leaflet.Map): this {
      this.canvas = this.makeCanvas();
      this.getPane()!.appendChild(this.canvas);
      this.start(map);
      return this;
    }

    override onRemove(): this {
      this.canvas?.remove();
      this.canvas = undefined;
      this.shown = undefined;
      this.next = undefined;
      this.drained();
      return this;
    }

    override getEvents(): Record<string, Leaflet.LeafletEventHandlerFn> {
      const events: Record<string, Leaflet.LeafletEventHandlerFn> = {
        viewreset: this.redraw,
        zoom: this.onZoom,
        moveend: this.redraw,
        move: this.onMove,
        resize: this.redraw,
      };
      if ((this as unknown as { _zoomAnimated?: boolean })._zoomAnimated) events['zoomanim'] = this.onAnimZoom as Leaflet.LeafletEventHandlerFn;
      return events;
    }

    redraw(): this {
      if (this._map && this.canvas) this.start(this._map);
      return this;
    }

    get lastFrame(): FrameReport | undefined {
      return this.shown?.report;
    }

    idle(): Promise<void> {
      if (!this.next) return Promise.resolve();
      return new Promise((resolve) => this.idleWaiters.push(resolve));
    }

    // While the map is dragged the canvas moves with it; once the view runs past the margin, a
    // frame for the new view is drawn.
    private onMove(): void {
      const map = this._map;
      if (!map || !this.shown || this.next || (map as unknown as ZoomAnimatedMap)._animatingZoom) return;
      if (map.getZoom() !== this.shown.zoom || this.shown.bounds.contains(map.getPixelBounds())) return;
      this.start(map);
    }

    private onAnimZoom(event: Leaflet.ZoomAnimEvent): void {
      this.transform(event.center, event.zoom);
    }

    private onZoom(): void {
      if (this._map) this.transform(this._map.getCenter(), this._map.getZoom());
    }

    // Scales and moves the canvas on show to where it belongs at `zoom` (as Leaflet's renderer
    // does during zoom animations).
    private transform(center: Leaflet.LatLng, zoom: number): void {
      const map = this._map;
      const shown = this.shown;
      if (!map || !this.canvas || !shown) return;
      const scale = map.getZoomScale(zoom, shown.zoom);
      const offset = shown.full
        .multiplyBy(-0.5 * scale)
        .add(map.project(shown.center, zoom))
        .subtract((map as unknown as ZoomAnimatedMap)._getNewPixelOrigin(center, zoom));
      L.DomUtil.setTransform(this.canvas, offset, scale);
    }

    private makeCanvas(): HTMLCanvasElement {
      const canvas = L.DomUtil.create('canvas', `leaflet-zoom-animated ${options.className}`);
      canvas.style.pointerEvents = 'none';
      return canvas;
    }

    // Begins a frame for the map's view (in place of one not yet complete).
    private start(map: Leaflet.Map): void {
      const size = map.getSize();
      const min = map.containerPointToLayerPoint(size.multiplyBy(-PADDING)).round();
      const full = size.multiplyBy(1 + 2 * PADDING).round();
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(full.x * ratio));
      const height = Math.max(1, Math.round(full.y * ratio));
      const zoom = map.getZoom();
      const worldSize = map.options.crs!.scale(zoom);
      const origin = map.getPixelOrigin().add(min);
      const canvas = this.next?.canvas ?? this.spare ?? this.makeCanvas();
      this.spare = undefined;
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      // The bands go out from the view's centre row.
      const centre = Math.round(height / 2);
      this.next = {
        canvas,
        center: map.getCenter(),
        zoom,
        min,
        full,
        bounds: L.bounds(origin, origin.add(full)),
        geometry: { width, ratio, zoom, scale: worldSize * ratio, left: origin.x / worldSize, top: origin.y / worldSize },
        height,
        above: centre,
        below: centre,
        drawn: 0,
        ms: 0,
        bands: 0,
      };
      frameWork.wake(this);
    }

    // The next band's distance from the view's centre, in rows: after the track lines (see TrackLines).
    nextPriority(): number | undefined {
      const frame = this.next;
      if (!frame || !this._map) return undefined;
      return Math.min(frame.height / 2 - frame.above, frame.below - frame.height / 2);
    }

    // Draws the next band, nearest the view's centre.
    workOn(): void {
      const frame = this.next!;
      const { geometry, height } = frame;
      // Below the centre and above it in turn, whichever is nearer.
      const down = frame.below < height && (frame.above === 0 || frame.below - height / 2 <= height / 2 - frame.above);
      const rows = Math.min(BAND_ROWS, down ? height - frame.below : frame.above);
      const y = down ? frame.below : frame.above - rows;
      const band = this.band;
      const started = performance.now();
      frame.drawn += paint({ ...geometry, ctx: band.getContext('2d')!, height: rows, top: geometry.top + y / geometry.scale });
      const ctx = frame.canvas.getContext('2d')!;
      ctx.clearRect(0, y, geometry.width, rows);
      // A band of one colour comes as one pixel (see FramePixels): stretched, it must stay one colour.
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(band, 0, 0, band.width, band.height, 0, y, geometry.width, rows);
      frame.ms += performance.now() - started;
      frame.bands++;
      if (down) frame.below += rows;
      else frame.above -= rows;
      if (frame.above === 0 && frame.below === height) this.show(frame);
    }

    drained(): void {
      const waiters = this.idleWaiters;
      this.idleWaiters = [];
      waiters.forEach((resolve) => resolve());
    }

    // Puts the complete frame's canvas in place of the one on show.
    private show(frame: Frame): void {
      this.next = undefined;
      const map = this._map;
      if (!map || !this.canvas) return;
      L.DomUtil.setPosition(frame.canvas, frame.min);
      frame.canvas.style.width = `${frame.full.x}px`;
      frame.canvas.style.height = `${frame.full.y}px`;
      this.canvas.replaceWith(frame.canvas);
      this.spare = this.canvas;
      this.canvas = frame.canvas;
      this.shown = Object.assign(frame, {
        report: { drawn: frame.drawn, ms: frame.ms, zoom: frame.zoom, tag: options.tag?.() ?? '', bands: frame.bands },
      });
      // The map may have zoomed since the frame began (its zoom's end draws the next).
      if (map.getZoom() !== frame.zoom) this.transform(map.getCenter(), map.getZoom());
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
