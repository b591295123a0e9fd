// A coverage rasterizer for many small polygons, the fog's drawing engine. Canvas path filling
// costs several microseconds per hexagon in a software-rendered web view, far too slow for tens of
// thousands of hexes per frame; this one accumulates each polygon edge's signed area into one
// buffer (the accumulation method of font-rs: exact area coverage, so edges are antialiased) and
// turns the running sum of each row into pixels in a single pass. Polygons that share an edge add
// up to full coverage along it, so a patch of hexes shows no seams. Pure: typed arrays, no DOM.

/** A pixel of ImageData (RGBA bytes) as one little-endian 32-bit value. */
export function rgba(r: number, g: number, b: number, a: number): number {
  return (((a & 255) << 24) | ((b & 255) << 16) | ((g & 255) << 8) | (r & 255)) >>> 0;
}

/** Pixel values by coverage (0..255): `color` at `alpha` scaled by the coverage, or by what is not covered. */
export function coverageColors(r: number, g: number, b: number, alpha: number, covered: 'shows' | 'clears'): Uint32Array {
  const lut = new Uint32Array(256);
  for (let q = 0; q < 256; q++) {
    const share = covered === 'shows' ? q / 255 : 1 - q / 255;
    lut[q] = rgba(r, g, b, Math.round(alpha * share * 255));
  }
  return lut;
}

// The accumulator is looked at in blocks of this many cells: painting walks cell by cell only
// through blocks that an edge touched, and fills the others whole (their coverage is constant).
const BLOCK_SHIFT = 5;
const BLOCK = 1 << BLOCK_SHIFT;

/**
 * What both rasters share: a size, a buffer of cells row by row, and per row the blocks of cells
 * that hold a contribution (`touched`), so that painting walks cell by cell only through those and
 * fills the others whole.
 */
abstract class BlockRaster {
  protected blocksPerRow = 0;
  protected touched = new Uint8Array(0);

  constructor(
    protected w: number,
    protected h: number,
  ) {}

  get width(): number {
    return this.w;
  }

  get height(): number {
    return this.h;
  }

  /** Changes the size; what was drawn is dropped. */
  resize(w: number, h: number): void {
    if (w === this.w && h === this.h) return;
    this.w = w;
    this.h = h;
    this.allocate();
  }

  /** Cells per row of the buffer (at least the width). */
  protected abstract get rowCells(): number;

  /** Makes a new, empty buffer of `count` cells. */
  protected abstract allocateCells(count: number): void;

  protected allocate(): void {
    const rowCells = this.rowCells;
    this.blocksPerRow = (rowCells + BLOCK - 1) >> BLOCK_SHIFT;
    this.touched = new Uint8Array(this.blocksPerRow * this.h);
    this.allocateCells(rowCells * this.h);
  }

  /** Marks the blocks of row `y` that hold cells `from` to `to`. */
  protected mark(y: number, from: number, to: number): void {
    const row = y * this.blocksPerRow;
    for (let b = from >> BLOCK_SHIFT; b <= to >> BLOCK_SHIFT; b++) this.touched[row + b] = 1;
  }
}

export class CoverageRaster extends BlockRaster {
  private acc = new Float32Array(0);

  constructor(w: number, h: number) {
    super(w, h);
    this.allocate();
  }

  // Two cells past the last pixel take what an edge adds beyond the right border.
  protected get rowCells(): number {
    return this.w + 2;
  }

  protected allocateCells(count: number): void {
    this.acc = new Float32Array(count);
  }

  /** Adds the closed polygon of `n` vertices (pixel coordinates, any orientation). */
  addPolygon(xs: Float64Array, ys: Float64Array, n: number): void {
    for (let k = 0; k < n; k++) {
      const j = k + 1 === n ? 0 : k + 1;
      this.addEdge(xs[k], ys[k], xs[j], ys[j]);
    }
  }

  /** Adds `area` (in pixels, at most 1) of coverage to the pixel holding (x, y): a polygon too small to shape. */
  addDot(x: number, y: number, area: number): void {
    if (!(x >= 0 && x < this.w && y >= 0 && y < this.h)) return;
    const yi = Math.floor(y);
    const xi = Math.floor(x);
    const at = yi * this.rowCells + xi;
    this.acc[at] += area;
    this.acc[at + 1] -= area;
    this.mark(yi, xi, xi + 1);
  }

  /**
   * Adds one directed edge of a polygon (font-rs line accumulation, clipped to the raster), its
   * area counted `weight` times.
   */
  addEdge(x0: number, y0: number, x1: number, y1: number, weight = 1): void {
    if (y0 === y1 || Number.isNaN(y0) || Number.isNaN(y1)) return;
    let dir = 1;
    if (y0 > y1) {
      dir = -1;
      let t = x0;
      x0 = x1;
      x1 = t;
      t = y0;
      y0 = y1;
      y1 = t;
    }
    const h = this.h;
    if (y1 <= 0 || y0 >= h) return;
    const w = this.w;
    const dxdy = (x1 - x0) / (y1 - y0);
    let x = x0;
    if (y0 < 0) {
      x -= y0 * dxdy;
      y0 = 0;
    }
    const yEnd = y1 < h ? y1 : h;
    for (let y = Math.floor(y0); y < yEnd; y++) {
      const top = y > y0 ? y : y0;
      const bottom = y + 1 < yEnd ? y + 1 : yEnd;
      const dy = bottom - top;
      const xnext = x + dxdy * dy;
      const d = dy * dir * weight;
      const xa = x < xnext ? x : xnext;
      const xb = x < xnext ? xnext : x;
      if (xa >= 0 && xb <= w) {
        this.accumulate(y, xa, xb, d);
      } else {
        // The edge leaves the raster in this row: x runs evenly with y, so each part's share of
        // the row's area goes by its width. The part left of the raster covers every pixel of
        // the row (it counts at the left edge); the part right of it, none.
        const run = xb - xa;
        const left = xa < 0 ? (run > 0 ? ((xb < 0 ? xb : 0) - xa) / run : 1) : 0;
        if (left > 0) {
          this.acc[y * this.rowCells] += d * left;
          this.mark(y, 0, 0);
        }
        const from = xa > 0 ? xa : 0;
        const to = xb < w ? xb : w;
        if (to > from) this.accumulate(y, from, to, (d * (to - from)) / run);
      }
      x = xnext;
    }
  }

  // Adds area `d` of a part of an edge that crosses row `y` from xa to xb (0 <= xa <= xb <= width).
  private accumulate(y: number, xa: number, xb: number, d: number): void {
    const acc = this.acc;
    const line = y * this.rowCells;
    const xaFloor = Math.floor(xa);
    const xbCeil = Math.ceil(xb);
    this.mark(y, xaFloor, xbCeil + 1);
    if (xbCeil <= xaFloor + 1) {
      const xmf = 0.5 * (xa + xb) - xaFloor;
      acc[line + xaFloor] += d - d * xmf;
      acc[line + xaFloor + 1] += d * xmf;
    } else {
      const s = 1 / (xb - xa);
      const xaFrac = xa - xaFloor;
      const a0 = 0.5 * s * (1 - xaFrac) * (1 - xaFrac);
      const xbFrac = xb - xbCeil + 1;
      const am = 0.5 * s * xbFrac * xbFrac;
      acc[line + xaFloor] += d * a0;
      if (xbCeil === xaFloor + 2) {
        acc[line + xaFloor + 1] += d * (1 - a0 - am);
      } else {
        const a1 = s * (1.5 - xaFrac);
        acc[line + xaFloor + 1] += d * (a1 - a0);
        for (let xi = xaFloor + 2; xi < xbCeil - 1; xi++) acc[line + xi] += d * s;
        const a2 = a1 + (xbCeil - xaFloor - 3) * s;
        acc[line + xbCeil - 1] += d * (1 - a2 - am);
      }
      acc[line + xbCeil] += d * am;
    }
  }

  /** Coverage (0..1) of one pixel so far, for tests; does not change the raster. */
  coverageAt(x: number, y: number): number {
    let sum = 0;
    const line = y * this.rowCells;
    for (let i = 0; i <= x; i++) sum += this.acc[line + i];
    return Math.min(1, Math.abs(sum));
  }

  /**
   * Writes every pixel as colors[coverage × 255] into `pixels` (width × height, row by row) and
   * clears the raster for the next frame. Blocks that no edge touched are filled at once.
   */
  paint(pixels: Uint32Array, colors: Uint32Array): void {
    const { w, acc, touched, blocksPerRow } = this;
    const stride = this.rowCells;
    for (let y = 0; y < this.h; y++) {
      const out = y * w;
      const line = y * stride;
      const blocks = y * blocksPerRow;
      let sum = 0;
      // Untouched blocks in a row share the colour of the running sum: they are filled together.
      let runFrom = out;
      let runColor = colors[0];
      for (let b = 0; b < blocksPerRow; b++) {
        const x0 = b << BLOCK_SHIFT;
        if (x0 >= w) {
          // Past the last pixel: only clear what edges left there.
          if (touched[blocks + b] === 1) {
            acc.fill(0, line + x0, line + Math.min(stride, x0 + BLOCK));
            touched[blocks + b] = 0;
          }
          continue;
        }
        if (touched[blocks + b] === 0) continue;
        touched[blocks + b] = 0;
        const x1 = x0 + BLOCK < w ? x0 + BLOCK : w;
        if (runFrom < out + x0) pixels.fill(runColor, runFrom, out + x0);
        let c = sum < 0 ? -sum : sum;
        let color = colors[c >= 1 ? 255 : (c * 255) | 0];
        for (let x = x0; x < x1; x++) {
          const a = acc[line + x];
          // Most cells of a touched block hold nothing: the colour stays that of the last sum.
          if (a !== 0) {
            sum += a;
            acc[line + x] = 0;
            c = sum < 0 ? -sum : sum;
            color = colors[c >= 1 ? 255 : (c * 255) | 0];
          }
          pixels[out + x] = color;
        }
        // Cells of this block past the last pixel (w and w + 1).
        for (let x = x1; x < x0 + BLOCK && x < stride; x++) acc[line + x] = 0;
        runFrom = out + x1;
        runColor = color;
      }
      if (runFrom < out + w) pixels.fill(runColor, runFrom, out + w);
    }
  }
}

/**
 * A raster of antialiased lines one pixel wide (Xiaolin Wu's algorithm), for outlines such as
 * the hex grid: each pixel gathers the ink of the lines crossing it, up to full.
 */
export class LineRaster extends BlockRaster {
  private ink = new Float32Array(0);

  constructor(w: number, h: number) {
    super(w, h);
    this.allocate();
  }

  protected get rowCells(): number {
    return this.w;
  }

  protected allocateCells(count: number): void {
    this.ink = new Float32Array(count);
  }

  private plot(x: number, y: number, c: number): void {
    if (x < 0 || y < 0 || x >= this.w || y >= this.h || c <= 0) return;
    this.ink[y * this.w + x] += c;
    this.touched[y * this.blocksPerRow + (x >> BLOCK_SHIFT)] = 1;
  }

  /** Ink (0..1) of one pixel so far, for tests. */
  inkAt(x: number, y: number): number {
    return Math.min(1, this.ink[y * this.w + x]);
  }

  /** Draws the line from (x0, y0) to (x1, y1), in pixel coordinates (pixel centres at .5). */
  addLine(x0: number, y0: number, x1: number, y1: number): void {
    // Pixel centres on integers.
    x0 -= 0.5;
    y0 -= 0.5;
    x1 -= 0.5;
    y1 -= 0.5;
    const steep = Math.abs(y1 - y0) > Math.abs(x1 - x0);
    if (steep) {
      [x0, y0] = [y0, x0];
      [x1, y1] = [y1, x1];
    }
    if (x0 > x1) {
      [x0, x1] = [x1, x0];
      [y0, y1] = [y1, y0];
    }
    // Only the part over the raster along the major axis.
    const limit = steep ? this.h : this.w;
    const dx = x1 - x0;
    const gradient = dx === 0 ? 0 : (y1 - y0) / dx;
    const from = Math.max(Math.ceil(x0), 0);
    const to = Math.min(Math.floor(x1), limit - 1);
    // Ends: the share of the end pixel that the line covers along the major axis.
    let y = y0 + gradient * (from - x0);
    for (let x = from; x <= to; x++) {
      const yi = Math.floor(y);
      const f = y - yi;
      if (steep) {
        this.plot(yi, x, 1 - f);
        this.plot(yi + 1, x, f);
      } else {
        this.plot(x, yi, 1 - f);
        this.plot(x, yi + 1, f);
      }
      y += gradient;
    }
  }

  /** Writes every pixel as colors[ink × 255] and clears the raster for the next frame. */
  paint(pixels: Uint32Array, colors: Uint32Array): void {
    const { w, ink, touched, blocksPerRow } = this;
    const empty = colors[0];
    for (let y = 0; y < this.h; y++) {
      const row = y * w;
      for (let b = 0; b < blocksPerRow; b++) {
        const x0 = b << BLOCK_SHIFT;
        const x1 = x0 + BLOCK < w ? x0 + BLOCK : w;
        if (touched[y * blocksPerRow + b] === 0) {
          pixels.fill(empty, row + x0, row + x1);
          continue;
        }
        touched[y * blocksPerRow + b] = 0;
        for (let x = row + x0; x < row + x1; x++) {
          const c = ink[x];
          ink[x] = 0;
          pixels[x] = colors[c >= 1 ? 255 : (c * 255) | 0];
        }
      }
    }
  }
}
