// The cell maps' values: per hex of the fog's walks, how many rides passed it (HeatMap), the speed
// ridden in it (SpeedMap) and its grade (ElevationMap), with the figures and the colour scale of
// each. Pure: no DOM.
//
// The cells are the hexes at the fog panel's resolution, taken from the walks the fog keeps for
// every loaded track, so no track is walked twice. One visit is one ride passing through the cell,
// however many of its points lie in it. The speed of a cell is the mean of the moving speed over
// the metres ridden in it, by every ride (stops left out); its grade is the mean absolute grade over
// the metres ridden in it. A ride without times adds nothing to the speeds, one without elevations
// nothing to the grades; a cell that no ride gives a value has no data and is not drawn. Only the
// tracks asked for count (the page asks for the visible ones).
import type { CellTable } from '../../hex/cells';
import type { HexWalks, TrackHexes } from '../../hex/walk';

export type CellMapKind = 'freq' | 'speed' | 'elev';
export const CELL_MAP_KINDS: readonly CellMapKind[] = ['freq', 'speed', 'elev'];

// The scale's ends cut off this share of the values at each end, so one outlier does not wash
// the map out.
export const SCALE_CUT = 0.05;

export interface FreqFigures {
  readonly kind: 'freq';
  readonly cells: number;
  readonly max: number; // NaN without cells
  readonly avg: number;
  readonly once: number;
  readonly tenOrMore: number;
}

/** Speeds in m/s, grades as fractions. */
export interface MeanFigures {
  readonly kind: 'speed' | 'elev';
  readonly cells: number;
  readonly avg: number; // mean over the cells with data, each counting once; NaN without cells
  readonly max: number;
}

export type CellFigures = FreqFigures | MeanFigures;

export interface CellMap {
  readonly kind: CellMapKind;
  readonly table: CellTable;
  /** Value by cell id: visits, speed (m/s) or grade (fraction); NaN where a cell has no data. */
  readonly values: Float32Array;
  /** 1 where a cell has data, by cell id. */
  readonly flags: Uint8Array;
  /** Place of each cell's value on the colour scale, 0 (low end) to 1 (high end), by cell id. */
  readonly positions: Float32Array;
  /** The scale's two ends: the 5th and the 95th percentile of the values (NaN without cells). */
  readonly low: number;
  readonly high: number;
  readonly figures: CellFigures;
}

/** The value at quantile q (0..1) of ascending values, by nearest rank. */
export function quantile(sorted: ArrayLike<number>, q: number): number {
  if (sorted.length === 0) return Number.NaN;
  return sorted[Math.round(q * (sorted.length - 1))]!;
}

// Per cell id, what the rides give: visits, or metres and the sum of value × metres.
function gather(kind: CellMapKind, size: number, walks: readonly TrackHexes[]): Float32Array {
  const values = new Float32Array(size).fill(Number.NaN);
  if (kind === 'freq') {
    const visits = new Uint32Array(size);
    for (const walk of walks) for (const id of walk.cells) visits[id]++;
    for (let id = 0; id < size; id++) if (visits[id] > 0) values[id] = visits[id];
    return values;
  }
  const metres = new Float64Array(size);
  const sums = new Float64Array(size);
  for (const walk of walks) {
    const walkMetres = kind === 'speed' ? walk.speedMetres : walk.gradeMetres;
    const walkSums = kind === 'speed' ? walk.speedSum : walk.gradeSum;
    for (let k = 0; k < walk.cells.length; k++) {
      const id = walk.cells[k];
      metres[id] += walkMetres[k];
      sums[id] += walkSums[k];
    }
  }
  for (let id = 0; id < size; id++) if (metres[id] > 0) values[id] = sums[id] / metres[id];
  return values;
}

function figuresOf(kind: CellMapKind, withData: Float32Array): CellFigures {
  const cells = withData.length;
  let sum = 0;
  let max = Number.NaN;
  let once = 0;
  let tenOrMore = 0;
  for (const v of withData) {
    sum += v;
    if (!(v <= max)) max = v;
    if (v === 1) once++;
    if (v >= 10) tenOrMore++;
  }
  const avg = cells > 0 ? sum / cells : Number.NaN;
  if (kind === 'freq') return { kind, cells, max, avg, once, tenOrMore };
  return { kind, cells, avg, max };
}

/** The map of one kind over the walks of the tracks named (the others are left out). */
export function computeCellMap(kind: CellMapKind, source: HexWalks, trackIds: readonly string[]): CellMap {
  const { table } = source;
  const size = table.size;
  const walks = trackIds.map((id) => source.walks.get(id)).filter((w): w is TrackHexes => w !== undefined);
  const values = gather(kind, size, walks);
  const flags = new Uint8Array(size);
  const withData: number[] = [];
  for (let id = 0; id < size; id++) {
    if (Number.isNaN(values[id])) continue;
    flags[id] = 1;
    withData.push(values[id]);
  }
  const sorted = Float32Array.from(withData).sort();
  const low = quantile(sorted, SCALE_CUT);
  const high = quantile(sorted, 1 - SCALE_CUT);
  const positions = new Float32Array(size);
  const span = high - low;
  for (let id = 0; id < size; id++) {
    if (flags[id] === 0 || !(span > 0)) continue;
    positions[id] = Math.min(1, Math.max(0, (values[id] - low) / span));
  }
  return { kind, table, values, flags, positions, low, high, figures: figuresOf(kind, sorted) };
}

/** The ids of the tracks named whose walks pass the cell, in the order named. */
export function tracksThrough(source: HexWalks, trackIds: readonly string[], cellId: number): string[] {
  return trackIds.filter((id) => source.walks.get(id)?.cells.includes(cellId));
}
