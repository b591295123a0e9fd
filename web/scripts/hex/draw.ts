// Drawing hexes of a cell table into a coverage raster for one map frame: only the buckets and
// hexes in the frame are looked at, and hexes smaller than a pixel or two are added as dots of
// their area instead of outlines (at low zoom a hex covers a fraction of a pixel, and its share of
// that pixel is what shows). Pure: no DOM, so node benchmarks it.
import { grown, kmPerMercatorUnit, type CellTable } from './cells';

/** What hexes are drawn into: a coverage raster, or one that also takes each hex's value. */
export interface HexSink {
  addEdge(x0: number, y0: number, x1: number, y1: number): void;
  addDot(x: number, y: number, area: number): void;
  /** Told which hex the edges or the dot that follow belong to. */
  beginCell?(id: number): void;
}

/** Where a frame's pixels lie on the Mercator plane. */
export interface FrameGeometry {
  readonly width: number; // pixels
  readonly height: number;
  readonly scale: number; // pixels per Mercator unit
  readonly left: number; // Mercator x of the frame's left edge
  readonly top: number; // Mercator y of its top edge
}

// Below this many pixels across, a hex is drawn as a dot.
const DOT_BELOW_PX = 1.5;

// Draws hexes into rasters frame after frame, keeping its buffers from one frame to the next (no
// allocation per frame once they have grown).
export class CellRasterizer {
  // Per cell id, the number of the last frame that outlines it; an edge is left out only when the
  // hex beyond it is outlined in the same frame.
  private outlinedIn = new Uint32Array(0);
  private frameNumber = 0;
  // The hexes to outline in the frame being drawn, and the world copy each is drawn in.
  private outlined = new Int32Array(1024);
  private outlinedCopy = new Int32Array(1024);
  private readonly xs = new Float64Array(16);
  private readonly ys = new Float64Array(16);

  /**
   * Adds every cell flagged 1 in `flags` (by id) that lies in the frame to the raster. Edges between
   * two hexes outlined in the frame, where `across` (by vertex slot, see HexDiscovery) names the hex
   * beyond, are left out: the two would cancel each other. Returns the number of hexes added.
   */
  rasterize(
    raster: HexSink,
    table: CellTable,
    flags: Uint8Array,
    frame: FrameGeometry,
    across: Int32Array = new Int32Array(0),
  ): number {
    const { xs, ys } = this;
    const { width, height, scale, left, top } = frame;
    const right = left + width / scale;
    const bottom = top + height / scale;
    const { vx, vy, vertexStart, vertexCount, centerX, centerY, areaKm2 } = table;
    if (this.outlinedIn.length < table.size) this.outlinedIn = new Uint32Array(Math.max(table.size, this.outlinedIn.length * 2));
    this.frameNumber = (this.frameNumber + 1) >>> 0 || 1;
    let count = 0;
    let drawn = 0;
    // A frame may show several copies of the world side by side (zoomed out, or across the antimeridian).
    for (let copy = Math.floor(left) - 1; copy <= Math.floor(right); copy++) {
      for (const bucket of table.buckets) {
        if (bucket.maxX + copy < left || bucket.minX + copy > right || bucket.maxY < top || bucket.minY > bottom) continue;
        const midY = (bucket.minY + bucket.maxY) / 2;
        // A hex's width on the Mercator plane grows with 1/cos(latitude) = cosh of the Mercator height.
        const hexUnits = 2 * table.edgeUnits * Math.cosh((0.5 - midY) * 2 * Math.PI);
        const ids = bucket.ids;
        if (hexUnits * scale < DOT_BELOW_PX) {
          const pxPerKm = scale / kmPerMercatorUnit(midY);
          const pxAreaPerKm2 = pxPerKm * pxPerKm;
          for (let k = 0; k < ids.length; k++) {
            const id = ids[k];
            if (flags[id] !== 1) continue;
            raster.beginCell?.(id);
            raster.addDot((centerX[id] + copy - left) * scale, (centerY[id] - top) * scale, Math.min(1, areaKm2[id] * pxAreaPerKm2));
            drawn++;
          }
          continue;
        }
        const minX = left - hexUnits - copy;
        const maxX = right + hexUnits - copy;
        const minY = top - hexUnits;
        const maxY = bottom + hexUnits;
        for (let k = 0; k < ids.length; k++) {
          const id = ids[k];
          if (flags[id] !== 1) continue;
          const cx = centerX[id];
          const cy = centerY[id];
          if (cx < minX || cx > maxX || cy < minY || cy > maxY) continue;
          this.outlinedIn[id] = this.frameNumber;
          if (count === this.outlined.length) {
            this.outlined = grown(this.outlined, count + 1);
            this.outlinedCopy = grown(this.outlinedCopy, count + 1);
          }
          this.outlined[count] = id;
          this.outlinedCopy[count] = copy;
          count++;
        }
      }
    }
    for (let i = 0; i < count; i++) {
      const id = this.outlined[i];
      const copy = this.outlinedCopy[i];
      const start = vertexStart[id];
      const n = vertexCount[id];
      raster.beginCell?.(id);
      for (let v = 0; v < n; v++) {
        xs[v] = (vx[start + v] + copy - left) * scale;
        ys[v] = (vy[start + v] - top) * scale;
      }
      for (let k = 0; k < n; k++) {
        const beyond = start + k < across.length ? across[start + k] : -1;
        if (beyond >= 0 && this.outlinedIn[beyond] === this.frameNumber) continue;
        const j = k + 1 === n ? 0 : k + 1;
        raster.addEdge(xs[k], ys[k], xs[j], ys[j]);
      }
    }
    return drawn + count;
  }
}
