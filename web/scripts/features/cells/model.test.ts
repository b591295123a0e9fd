// The cell maps' values and figures over walks made the way the fog makes them (the engine's
// resampling and motion series, the hex walk), on small synthetic rides each kept inside one hex
// whose index h3-js gives directly.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h3 from 'h3-js';
import { CellTable, type FogResolution } from '../../hex/cells.ts';
import { HexWalk, type HexWalks, type TrackHexes } from '../../hex/walk.ts';
import { loadNodeEngine } from '../../testing/node-engine.ts';
import { computeCellMap, quantile, tracksThrough, type CellMap } from './model.ts';
import { figureTexts, legendEnds } from './format.ts';

const engine = await loadNodeEngine();
const RES: FogResolution = 9;
const T0 = Date.UTC(2024, 4, 1, 8) / 1000;

interface WalkedRide {
  id: string;
  cell: string; // the hex the ride stays in
  timed?: boolean;
  elevations?: boolean;
}

// 21 points over 100 m northwards through the centre of the hex, 5 m and 1 s apart (18 km/h),
// rising 5 % (0.25 m a point).
function rideColumns(cell: string, timed: boolean, elevations: boolean) {
  const [lat0, lon0] = h3.h3ToGeo(cell);
  const n = 21;
  const metresPerDegree = (6371008.8 * Math.PI) / 180;
  return {
    lat: Float64Array.from({ length: n }, (_, i) => lat0 + (i * 5 - 50) / metresPerDegree),
    lon: new Float64Array(n).fill(lon0),
    ele: Float32Array.from({ length: n }, (_, i) => (elevations ? 100 + 0.25 * i : Number.NaN)),
    time: Float64Array.from({ length: n }, (_, i) => (timed ? T0 + i : Number.NaN)),
  };
}

function walkRides(rides: readonly WalkedRide[]): HexWalks {
  const table = new CellTable(RES, h3);
  const walk = new HexWalk(table, h3);
  const walks = new Map<string, TrackHexes>();
  for (const ride of rides) {
    const segment = rideColumns(ride.cell, ride.timed ?? true, ride.elevations ?? true);
    const path = engine.resamplePath(segment, 20, 1000);
    walk.addPoints(path.lat, path.lon, path.time, 0, path.lat.length, engine.motionAlongPath(segment, path));
    walks.set(ride.id, walk.finish());
  }
  return { table, walks };
}

// Hexes far enough apart not to touch: the centres of cells a few rings out from one another.
const origin = h3.geoToH3(48.2, 16.37, RES);
const [A, B, C] = [origin, h3.kRing(origin, 4).at(-1)!, h3.kRing(origin, 8).at(-1)!];
assert.ok(A !== B && B !== C && A !== C);

function rides(cell: string, count: number, prefix: string, extra: Partial<WalkedRide> = {}): WalkedRide[] {
  return Array.from({ length: count }, (_, i) => ({ id: `${prefix}${i}`, cell, ...extra }));
}

function idOf(source: HexWalks, cell: string): number {
  const id = source.table.idOf(cell);
  assert.ok(id !== undefined, `cell ${cell} was walked`);
  return id;
}

describe('HeatMap', () => {
  // Ten rides through A, nine through B, one through C.
  const source = walkRides([...rides(A, 10, 'a'), ...rides(B, 9, 'b'), ...rides(C, 1, 'c')]);
  const all = [...source.walks.keys()];

  test('counts rides, not points, and its figures follow from the counts', () => {
    const map = computeCellMap('freq', source, all);
    assert.deepEqual(
      [map.values[idOf(source, A)], map.values[idOf(source, B)], map.values[idOf(source, C)]],
      [10, 9, 1],
    );
    assert.deepEqual(figureTexts(map.figures, 'freq'), {
      'fstat-cells': '3',
      'fstat-max': '10',
      'fstat-avg': '6.7',
      'fstat-once': '1',
      'fstat-ten': '1',
    });
  });

  test('leaves out the tracks not named (hidden ones), and names the rides through a cell', () => {
    const shown = all.filter((id) => id !== 'a0' && id !== 'c0');
    const map = computeCellMap('freq', source, shown);
    assert.equal(map.values[idOf(source, A)], 9);
    assert.equal(map.flags[idOf(source, C)], 0);
    assert.deepEqual(figureTexts(map.figures, 'freq'), {
      'fstat-cells': '2',
      'fstat-max': '9',
      'fstat-avg': '9.0',
      'fstat-once': '0',
      'fstat-ten': '0',
    });
    assert.deepEqual(tracksThrough(source, shown, idOf(source, B)), ['b0', 'b1', 'b2', 'b3', 'b4', 'b5', 'b6', 'b7', 'b8']);
    assert.deepEqual(tracksThrough(source, shown, idOf(source, C)), []);
  });
});

describe('SpeedMap and ElevationMap', () => {
  // A: timed with elevations; B: no times; C: no elevations.
  const source = walkRides([
    { id: 'full', cell: A },
    { id: 'untimed', cell: B, timed: false },
    { id: 'flat', cell: C, elevations: false },
  ]);
  const all = [...source.walks.keys()];

  test('rides without times add no speed, rides without elevations no grade', () => {
    const cases: Array<{ kind: 'speed' | 'elev'; cells: string[]; value: number; texts: Record<string, string> }> = [
      { kind: 'speed', cells: [A, C], value: 5, texts: { 'sstat-avg': '18.0 km/h', 'sstat-max': '18.0 km/h', 'sstat-cells': '2' } },
      { kind: 'elev', cells: [A, B], value: 0.05, texts: { 'estat-avg': '5.0 %', 'estat-max': '5.0 %', 'estat-cells': '2' } },
    ];
    for (const c of cases) {
      const map = computeCellMap(c.kind, source, all);
      for (const cell of [A, B, C]) {
        const id = idOf(source, cell);
        if (c.cells.includes(cell)) assert.ok(Math.abs(map.values[id]! - c.value) < 1e-3, `${c.kind} in ${cell}: ${map.values[id]}`);
        else assert.equal(map.flags[id], 0, `${c.kind}: no data in ${cell}`);
      }
      assert.deepEqual(figureTexts(map.figures, c.kind), c.texts);
    }
  });

  test('figures read "-" until computed, and so do the end labels', () => {
    assert.deepEqual(figureTexts(undefined, 'speed'), { 'sstat-avg': '-', 'sstat-max': '-', 'sstat-cells': '-' });
    const empty = computeCellMap('elev', source, []);
    assert.deepEqual(legendEnds(empty), ['Flat', 'Steep']);
    assert.deepEqual(figureTexts(empty.figures, 'elev'), { 'estat-avg': '-', 'estat-max': '-', 'estat-cells': '0' });
  });
});

describe('the colour scale', () => {
  test('quantiles by nearest rank', () => {
    const sorted = Float32Array.from({ length: 100 }, (_, i) => i + 1);
    const cases: Array<[number, number]> = [[0, 1], [0.05, 6], [0.5, 51], [0.95, 95], [1, 100]];
    for (const [q, expected] of cases) assert.equal(quantile(sorted, q), expected, `q ${q}`);
    assert.ok(Number.isNaN(quantile(new Float32Array(0), 0.5)));
  });

  // A map made by hand: values by id, the scale's ends at the 5th and 95th percentile.
  function mapOf(kind: CellMap['kind'], values: number[]): CellMap {
    const table = new CellTable(RES, h3);
    const walks = new Map<string, TrackHexes>();
    const cells = h3.kRing(origin, 6).slice(0, values.length);
    cells.forEach((cell) => table.add(cell));
    // One ride per visit: value v is v rides through the cell.
    values.forEach((v, k) => {
      for (let r = 0; r < v; r++) {
        const id = `${k}-${r}`;
        const zero = new Float32Array(1);
        walks.set(id, { cells: Uint32Array.of(table.idOf(cells[k]!)!), firstTime: new Float64Array(1), visitCell: new Uint32Array(0), visitFirst: new Float64Array(0), visitLast: new Float64Array(0), speedMetres: zero, speedSum: zero, gradeMetres: zero, gradeSum: zero });
      }
    });
    return computeCellMap(kind, { table, walks }, [...walks.keys()]);
  }

  test('runs between the 5th and 95th percentile, so one outlier does not wash the map out', () => {
    // Twenty cells: 1 to 19 rides, and one with 500.
    const values = [...Array.from({ length: 19 }, (_, i) => i + 1), 500];
    const map = mapOf('freq', values);
    assert.deepEqual([map.low, map.high], [2, 19]);
    assert.deepEqual(legendEnds(map), ['2', '19 rides']);
    const position = (v: number) => map.positions[values.indexOf(v)]!;
    assert.equal(position(1), 0);
    assert.equal(position(500), 1, 'the outlier is at the high end, not beyond');
    assert.ok(Math.abs(position(10) - 8 / 17) < 1e-6);
  });

  test('end labels carry units, with a decimal only where whole numbers would read the same', () => {
    const base = mapOf('freq', [1]);
    const cases: Array<[CellMap['kind'], number, number, readonly [string, string]]> = [
      ['freq', 1, 1, ['1', '1 ride']],
      ['speed', 12 / 3.6, 34 / 3.6, ['12 km/h', '34 km/h']],
      ['elev', 0.001, 0.09, ['0 %', '9 %']],
      ['elev', 0.011, 0.014, ['1.1 %', '1.4 %']],
    ];
    for (const [kind, low, high, ends] of cases) assert.deepEqual(legendEnds({ ...base, kind, low, high }), ends, kind);
  });
});
