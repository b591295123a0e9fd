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

export class CoverageRaster {
  private acc: Float32Array;
  private stride: number;
  // Per row, the span of accumulator cells touched (rowMin > rowMax: none).
  private rowMin: Int32Array;
  private rowMax: Int32Array;

  constructor(
    private w: number,
    private h: number,
  ) {
    this.stride = w + 2;
    this.acc = new Float32Array(this.stride * h);
    this.rowMin = new Int32Array(h).fill(w + 2);
    this.rowMax = new Int32Array(h).fill(-1);
  }

  get width(): number {
    return this.w;
  }

  get height(): number {
    return this.h;
  }

  /** Changes the size; what was accumulated is dropped. */
  resize(w: number, h: number): void {
    if (w === this.w && h === this.h) return;
    this.w = w;
    this.h = h;
    this.stride = w + 2;
    this.acc = new Float32Array(this.stride * h);
    this.rowMin = new Int32Array(h).fill(w + 2);
    this.rowMax = new Int32Array(h).fill(-1);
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
    const at = yi * this.stride + xi;
    this.acc[at] += area;
    this.acc[at + 1] -= area;
    if (xi < this.rowMin[yi]) this.rowMin[yi] = xi;
    if (xi + 1 > this.rowMax[yi]) this.rowMax[yi] = xi + 1;
  }

  /** Adds one directed edge of a polygon (font-rs line accumulation, clipped to the raster). */
  addEdge(x0: number, y0: number, x1: number, y1: number): void {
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
    const acc = this.acc;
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
      const d = dy * dir;
      // Coverage left of the raster counts at its left edge; right of it, nowhere visible.
      let xa = x < xnext ? x : xnext;
      let xb = x < xnext ? xnext : x;
      if (xa < 0) xa = 0;
      else if (xa > w) xa = w;
      if (xb < 0) xb = 0;
      else if (xb > w) xb = w;
      const line = y * this.stride;
      const xaFloor = Math.floor(xa);
      const xbCeil = Math.ceil(xb);
      if (xaFloor < this.rowMin[y]) this.rowMin[y] = xaFloor;
      if (xbCeil + 1 > this.rowMax[y]) this.rowMax[y] = xbCeil + 1;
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
      x = xnext;
    }
  }

  /** Coverage (0..1) of one pixel so far, for tests; does not change the raster. */
  coverageAt(x: number, y: number): number {
    let sum = 0;
    const line = y * this.stride;
    for (let i = 0; i <= x; i++) sum += this.acc[line + i];
    return Math.min(1, Math.abs(sum));
  }

  /**
   * Writes every pixel as colors[coverage × 255] into `pixels` (width × height, row by row) and
   * clears the raster for the next frame. Rows and stretches no polygon touched are filled at once.
   */
  paint(pixels: Uint32Array, colors: Uint32Array): void {
    const w = this.w;
    const acc = this.acc;
    const empty = colors[0];
    for (let y = 0; y < this.h; y++) {
      const out = y * w;
      const from = this.rowMin[y];
      const to = Math.min(w - 1, this.rowMax[y]);
      if (from > to) {
        pixels.fill(empty, out, out + w);
      } else {
        pixels.fill(empty, out, out + from);
        const line = y * this.stride;
        let sum = 0;
        for (let x = from; x <= to; x++) {
          sum += acc[line + x];
          const c = sum < 0 ? -sum : sum;
          pixels[out + x] = colors[c >= 1 ? 255 : (c * 255) | 0];
        }
        pixels.fill(empty, out + to + 1, out + w);
      }
      if (this.rowMax[y] >= 0) {
        const line = y * this.stride;
        acc.fill(0, line + Math.max(0, from), line + Math.min(this.stride, this.rowMax[y] + 1));
      }
      this.rowMin[y] = w + 2;
      this.rowMax[y] = -1;
    }
  }
}
