// Discovery of hexes from tracks (engine resampling, the hex walk, merging, time ranges) on
// synthetic tracks whose hexes are known from h3-js directly.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h3 from 'h3-js';
import { FogModel, type Resampler } from './model.ts';
import type { FogResolution } from '../../hex/cells.ts';
import { Library } from '../../core/library.ts';
import { joinSegments, type NewTrack, type TrackMeasures } from '../../core/track.ts';
import { loadNodeEngine } from '../../testing/node-engine.ts';

const engine = await loadNodeEngine();
const T0 = Date.UTC(2024, 4, 1, 8) / 1000;
const DAY = 86400;

interface Counted {
  resampler: Resampler;
  calls: number;
}

function countedResampler(): Counted {
  const counted: Counted = {
    calls: 0,
    resampler: (points, spacing, gap) => {
      counted.calls++;
      return engine.resamplePath(points, spacing, gap);
    },
  };
  return counted;
}

function model(library: Library, resampler: Resampler = countedResampler().resampler, now = new Date((T0 + 10 * DAY) * 1000)): FogModel {
  return new FogModel(library, { h3, resampler, now: () => now });
}

const UNMEASURED: TrackMeasures = {
  pointCount: 0, startTime: null, duration: null, distance: 0, movingTime: null, movingDistance: null, avgSpeed: null,
  maxSpeed: null, elevationGain: null, elevationLoss: null, minElevation: null, maxElevation: null,
};

// A track through the points [lat, lon], one point every `step` seconds from `start` (NaN: no times).
function track(name: string, points: Array<[number, number]>, start = T0, step = 10): NewTrack {
  const lat = Float64Array.from(points, (p) => p[0]);
  const lon = Float64Array.from(points, (p) => p[1]);
  const time = Float64Array.from(points, (_, i) => start + i * step);
  return {
    fileName: `${name}.gpx`,
    name,
    points: joinSegments([{ lat, lon, time, ele: new Float32Array(points.length).fill(Number.NaN) }]),
    measures: { ...UNMEASURED, pointCount: points.length },
    fingerprint: name,
  };
}

// Points from a to b, `metres` apart (about).
function straight(a: [number, number], b: [number, number], metres: number): Array<[number, number]> {
  const length = h3.pointDist(a, b, 'm');
  const n = Math.max(1, Math.ceil(length / metres));
  return Array.from({ length: n + 1 }, (_, i) => [a[0] + ((b[0] - a[0]) * i) / n, a[1] + ((b[1] - a[1]) * i) / n]);
}

// The hexes of the straight line a–b, sampled every few centimetres.
function hexesOfLine(a: [number, number], b: [number, number], resolution: number): Set<string> {
  const n = Math.ceil(h3.pointDist(a, b, 'm') / 0.05);
  const cells = new Set<string>();
  for (let i = 0; i <= n; i++) cells.add(h3.geoToH3(a[0] + ((b[0] - a[0]) * i) / n, a[1] + ((b[1] - a[1]) * i) / n, resolution));
  return cells;
}

async function discovered(fog: FogModel): Promise<Map<string, number>> {
  await fog.whenIdle();
  const level = fog.shown!;
  return new Map(level.discoveredIds.map((id) => [level.table.cellOf(id), level.discoveryTime[id]]));
}

describe('discovered hexes', () => {
  const lines: Array<{ what: string; a: [number, number]; b: [number, number]; resolution: FogResolution; spacing: number }> = [
    { what: 'res 11, points 50 m apart, north-east', a: [47.2601, 11.3902], b: [47.2672, 11.4013], resolution: 11, spacing: 50 },
    { what: 'res 11, points 50 m apart, due west', a: [52.0901, 5.1302], b: [52.0901, 5.1101], resolution: 11, spacing: 50 },
    { what: 'res 9, points 400 m apart', a: [41.9701, 2.8001], b: [41.9952, 2.8533], resolution: 9, spacing: 400 },
  ];
  for (const { what, a, b, resolution, spacing } of lines) {
    test(`a straight track discovers exactly the hexes of its line, in one piece (${what})`, async () => {
      const library = new Library();
      const fog = model(library);
      fog.setResolution(resolution);
      library.add([track('line', straight(a, b, spacing))]);
      const found = await discovered(fog);
      assert.deepEqual(new Set(found.keys()), hexesOfLine(a, b, resolution));
      // No hole: every hex joins the others through neighbours.
      await fog.whenIdle();
      assert.equal(fog.shown!.largestCluster, found.size);
    });
  }

  test('a line that clips a hex corner for about a metre discovers that hex', async () => {
    const home = h3.geoToH3(47.2692, 11.4041, 11);
    const corner = h3.h3ToGeoBoundary(home)[0] as [number, number];
    const clipped = h3.kRing(home, 1).find((c) => c !== home && h3.h3ToGeoBoundary(c).some((v) => h3.pointDist(v, corner, 'm') < 0.01))!;
    // Local metres east and north of the corner.
    const mx = 111320 * Math.cos((corner[0] * Math.PI) / 180);
    const my = 110574;
    const toGeo = (x: number, y: number): [number, number] => [corner[0] + y / my, corner[1] + x / mx];
    const [clat, clon] = h3.h3ToGeo(clipped);
    const cx = (clon! - corner[1]) * mx;
    const cy = (clat! - corner[0]) * my;
    const ux = cx / Math.hypot(cx, cy);
    const uy = cy / Math.hypot(cx, cy);
    // 30 cm inside the clipped hex's corner, 25 m each way across it: a chord of about 1 m.
    const a = toGeo(0.3 * ux - 25 * uy, 0.3 * uy + 25 * ux);
    const b = toGeo(0.3 * ux + 25 * uy, 0.3 * uy - 25 * ux);
    const library = new Library();
    const fog = model(library);
    fog.setResolution(11);
    library.add([track('corner', [a, b])]);
    const found = await discovered(fog);
    assert.ok(found.has(clipped), 'the clipped hex is discovered');
    assert.deepEqual(new Set(found.keys()), hexesOfLine(a, b, 11));
  });

  test('two points more than 1 km apart are not joined', async () => {
    const library = new Library();
    const fog = model(library);
    fog.setResolution(9);
    const a: [number, number] = [47.26, 11.39];
    const b: [number, number] = [47.26, 11.42]; // about 2.3 km east
    library.add([track('gap', [a, b])]);
    const found = await discovered(fog);
    assert.deepEqual(new Set(found.keys()), new Set([h3.geoToH3(...a, 9), h3.geoToH3(...b, 9)]));
  });

  test('each hex keeps the earliest time a track passed it, across tracks and their removal', async () => {
    const library = new Library();
    const fog = model(library);
    fog.setResolution(10);
    const path = straight([45.9, 6.12], [45.9, 6.14], 20);
    library.add([track('later', path, T0 + 5 * DAY)]);
    library.add([track('earlier, backwards', [...path].reverse(), T0)]);
    const both = await discovered(fog);
    const first = h3.geoToH3(...path[0]!, 10);
    const last = h3.geoToH3(...path[path.length - 1]!, 10);
    // The backwards ride reached the last hex at its start and the first hex at its end.
    assert.equal(both.get(last), T0);
    assert.ok(both.get(first)! > T0 && both.get(first)! < T0 + DAY);
    library.remove(library.tracks()[1]!.id);
    const alone = await discovered(fog);
    assert.equal(alone.get(first), T0 + 5 * DAY);
    assert.equal(alone.size, both.size);
  });

  test('hidden tracks count', async () => {
    const library = new Library();
    const fog = model(library);
    const [t] = library.add([track('hidden', straight([50, 14], [50.01, 14], 30))]);
    const before = (await discovered(fog)).size;
    library.setVisible(t!.id, false);
    assert.equal((await discovered(fog)).size, before);
    assert.ok(before > 0);
  });

  test('adding a track walks only that track, and switching back to a resolution walks nothing', async () => {
    const library = new Library();
    const counted = countedResampler();
    const fog = model(library, counted.resampler);
    library.add([track('one', straight([50, 14], [50.01, 14], 30)), track('two', straight([50, 14.1], [50.01, 14.1], 30))]);
    await fog.whenIdle();
    assert.equal(counted.calls, 2);
    library.add([track('three', straight([50, 14.2], [50.01, 14.2], 30))]);
    await fog.whenIdle();
    assert.equal(counted.calls, 3);
    const atNine = fog.shown!.count;
    fog.setResolution(10);
    await fog.whenIdle();
    assert.equal(counted.calls, 6);
    assert.ok(fog.shown!.count > atNine);
    fog.setResolution(9);
    await fog.whenIdle();
    assert.equal(counted.calls, 6);
    assert.equal(fog.shown!.count, atNine);
  });

  test('a loaded profile (the library replaced) lets go of every hex walked before', async () => {
    const one = track('one', straight([50, 14], [50.01, 14], 30));
    const library = new Library();
    const fog = model(library);
    library.add([one, track('two', straight([50, 14.1], [50.01, 14.1], 30))]);
    await fog.whenIdle();
    library.replace(library.tracks().slice(0, 1));
    const alone = new Library();
    const fresh = model(alone);
    alone.add([one]);
    await Promise.all([fog.whenIdle(), fresh.whenIdle()]);
    assert.equal(fog.shown!.table.size, fresh.shown!.table.size);
    assert.equal(fog.shown!.count, fresh.shown!.count);
  });
});

describe('visited and new hexes of a time range', () => {
  // Now: 11 May 2024. An old ride (1 May) and a recent one (10 May) partly on the same road, and
  // a ride without times.
  const now = new Date((T0 + 9 * DAY + 3600) * 1000);
  const shared = straight([48, 7.84], [48, 7.86], 25);
  const detour = straight([48, 7.86], [48.01, 7.87], 25);

  async function setUp() {
    const library = new Library();
    const fog = model(library, countedResampler().resampler, now);
    library.add([track('old', shared, T0), track('recent', [...shared, ...detour.slice(1)], T0 + 9 * DAY)]);
    library.add([track('untimed', straight([48.02, 7.9], [48.02, 7.91], 25), Number.NaN)]);
    await fog.whenIdle();
    return fog;
  }

  test('all time: every discovered hex is visited and new, untimed tracks included', async () => {
    const fog = await setUp();
    const r = fog.rangeHexes!;
    assert.equal(r.visitedCount, fog.shown!.count);
    assert.equal(r.freshCount, r.visitedCount);
    assert.deepEqual(r.fresh, r.visited);
    assert.equal(r.tracks, 3);
  });

  test('a range after the old ride: the shared road is visited but not new, the detour is new', async () => {
    const fog = await setUp();
    fog.setRange('week');
    const r = fog.rangeHexes!;
    const table = fog.shown!.table;
    const ids = (flags: Uint8Array) => new Set([...flags.keys()].filter((id) => flags[id] === 1).map((id) => table.cellOf(id)));
    const visited = ids(r.visited);
    const fresh = ids(r.fresh);
    assert.equal(r.tracks, 1);
    for (const cell of fresh) assert.ok(visited.has(cell), 'every new hex is visited');
    assert.ok(visited.has(h3.geoToH3(...shared[0]!, 9)));
    assert.ok(!fresh.has(h3.geoToH3(...shared[0]!, 9)));
    assert.ok(fresh.has(h3.geoToH3(...detour[detour.length - 1]!, 9)));
    assert.ok(!visited.has(h3.geoToH3(48.02, 7.905, 9)), 'untimed rides are in no range but all time');
    assert.equal(r.freshCount, fresh.size);
    assert.ok(r.freshAreaKm2 > 0 && r.freshAreaKm2 < fog.shown!.areaKm2);
  });

  test('custom days: the old ride alone, then nothing', async () => {
    const fog = await setUp();
    fog.setRange('custom', { from: '2024-05-01', to: '2024-05-01' });
    const r = fog.rangeHexes!;
    assert.equal(r.tracks, 1);
    assert.equal(r.freshCount, r.visitedCount, 'nothing was discovered before the first ride');
    fog.setRange('custom', { from: '2024-05-02', to: '2024-05-05' });
    assert.deepEqual([fog.rangeHexes!.visitedCount, fog.rangeHexes!.tracks], [0, 0]);
  });
});
