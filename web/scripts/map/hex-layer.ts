// A Leaflet layer with one canvas in its own pane, for views that draw many hexes (the fog, its
// highlights and grid, the cell maps) through the rasterizers of hex/ rather than as thousands of
// vector shapes. It follows Leaflet's layer contract (onAdd / onRemove / getEvents) the way its
// vector renderer does: the canvas covers the view with a margin, moves with the map while it is
// dragged, scales with the zoom animation, and is drawn again when a move ends (or sooner, when a
// drag has run past the margin).
import type * as Leaflet from 'leaflet';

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

/** A map pane for hex layers at `zIndex`: above the tiles (200), below the track lines (400). */
export function hexPane(map: Leaflet.Map, name: string, zIndex: number): string {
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

/**
 * A painter's pixels for its frames: one ImageData kept from frame to frame (a new one only when
 * the canvas changes size), written as little-endian 32-bit RGBA values and handed to the canvas.
 */
export class FramePixels {
  private image: ImageData | undefined;
  private words = new Uint32Array(0);

  /** The pixels of a frame of this size, row by row. */
  of(frame: HexFrame): Uint32Array {
    const { width, height } = frame;
    if (!this.image || this.image.width !== width || this.image.height !== height) {
      this.image = new ImageData(width, height);
      this.words = new Uint32Array(this.image.data.buffer);
    }
    return this.words;
  }

  /** Puts the pixels written since of() on the frame's canvas. */
  put(frame: HexFrame): void {
    if (this.image) frame.ctx.putImageData(this.image, 0, 0);
  }
}
