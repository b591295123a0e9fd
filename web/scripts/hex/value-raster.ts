// Hexes each filled with a colour of their own, for maps that colour cells by a value. Two coverage
// rasters (raster.ts) are filled from the same edges: one with the hexes' coverage, the other with
// their coverage times their value (0..1). A pixel's value is the second over the first: inside a
// hex its own value, on an edge shared by two hexes the mean of both by how much of the pixel each
// covers, so neighbouring colours blend along their edge and a patch of cells shows no seams. The
// pixel's colour is then looked up by value and coverage in one table. Pure: typed arrays, no DOM.
import { CoverageRaster, rgba } from './raster';
import type { HexSink } from './draw';

// Coverage and value leave their rasters as bytes, 0..255.
const IDENTITY = Uint32Array.from({ length: 256 }, (_, q) => q);

/**
 * The colour table of paint(): by (coverage << 8 | value × coverage), both bytes, the colour of the
 * ramp at that value with `alpha` scaled by the coverage. `ramp` gives [r, g, b] at a value in 0..1.
 */
export function valueColors(ramp: (value: number) => readonly [number, number, number], alpha: number): Uint32Array {
  const lut = new Uint32Array(256 * 256);
  for (let c = 1; c < 256; c++) {
    const a = Math.round(alpha * c);
    for (let v = 0; v <= c; v++) {
      const [r, g, b] = ramp(v / c);
      lut[(c << 8) | v] = rgba(r, g, b, a);
    }
    // Rounding may leave the value's byte a little above the coverage's.
    for (let v = c + 1; v < 256; v++) lut[(c << 8) | v] = lut[(c << 8) | c];
  }
  return lut;
}

export class ValueRaster implements HexSink {
  private readonly coverage: CoverageRaster;
  private readonly weighted: CoverageRaster;
  private coverageBytes = new Uint32Array(0);
  private weightedBytes = new Uint32Array(0);
  // Value (0..1) by cell id, and that of the hex whose edges are being added.
  private values: Float32Array = new Float32Array(0);
  private value = 0;

  constructor(w: number, h: number) {
    this.coverage = new CoverageRaster(w, h);
    this.weighted = new CoverageRaster(w, h);
  }

  get width(): number {
    return this.coverage.width;
  }

  get height(): number {
    return this.coverage.height;
  }

  /** Changes the size; what was drawn is dropped. */
  resize(w: number, h: number): void {
    this.coverage.resize(w, h);
    this.weighted.resize(w, h);
  }

  /** The value (0..1) of each cell, by id, for the hexes added next. */
  useValues(values: Float32Array): void {
    this.values = values;
  }

  beginCell(id: number): void {
    this.value = this.values[id] ?? 0;
  }

  addEdge(x0: number, y0: number, x1: number, y1: number): void {
    this.coverage.addEdge(x0, y0, x1, y1);
    if (this.value > 0) this.weighted.addEdge(x0, y0, x1, y1, this.value);
  }

  addDot(x: number, y: number, area: number): void {
    this.coverage.addDot(x, y, area);
    if (this.value > 0) this.weighted.addDot(x, y, area * this.value);
  }

  /** Writes every pixel through `colors` (see valueColors) and clears the raster for the next frame. */
  paint(pixels: Uint32Array, colors: Uint32Array): void {
    const n = this.width * this.height;
    if (this.coverageBytes.length !== n) {
      this.coverageBytes = new Uint32Array(n);
      this.weightedBytes = new Uint32Array(n);
    }
    const c = this.coverageBytes;
    const v = this.weightedBytes;
    this.coverage.paint(c, IDENTITY);
    this.weighted.paint(v, IDENTITY);
    for (let i = 0; i < n; i++) pixels[i] = colors[(c[i] << 8) | v[i]];
  }
}
