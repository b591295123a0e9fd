import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { boundsMeet, tileBounds, traceLine, worldX, worldY, type GeoBounds } from './line-tiles.ts';

describe('line tiles', () => {
  test('positions fall on the world pixels of Web Mercator', () => {
    const cases: [number, number, number, number][] = [
      // lat, lon, x, y at zoom 0
      [0, 0, 128, 128],
      [0, -180, 0, 128],
      [85.0511287798, 180, 256, 0],
      [-89, 0, 128, 256], // beyond the map's edge: at the edge
    ];
    for (const [lat, lon, x, y] of cases) {
      assert.ok(Math.abs(worldX(lon) - x) < 1e-6, `x of ${lon}`);
      assert.ok(Math.abs(worldY(lat) - y) < 1e-6, `y of ${lat}`);
    }
  });

  test('a tile shows the area of its pixels, tiles of the copies of the world repeat it', () => {
    const tile = tileBounds({ x: 1, y: 0, z: 1 }, 0);
    assert.deepEqual([tile.west, tile.east], [0, 180]);
    assert.ok(Math.abs(tile.north - 85.0511287798) < 1e-6 && Math.abs(tile.south) < 1e-9);
    assert.deepEqual(tileBounds({ x: 3, y: 0, z: 1 }, 0), tile);
    assert.deepEqual(tileBounds({ x: -1, y: 0, z: 1 }, 0), tile);
    // The margin grows it by pixels: a quarter of a tile at zoom 1 is 45°.
    assert.equal(tileBounds({ x: 1, y: 0, z: 1 }, 64).west, -45);
  });

  test('tracks meet a tile when their bounds overlap it', () => {
    const alps = { south: 46, west: 9, north: 47, east: 10 };
    const cases: [string, { x: number; y: number; z: number }, boolean][] = [
      ['a tile within them', { x: 269, y: 181, z: 9 }, true],
      ['a tile far away', { x: 100, y: 100, z: 9 }, false],
      ['the whole world', { x: 0, y: 0, z: 0 }, true],
    ];
    for (const [what, coords, meets] of cases) assert.equal(boundsMeet(alps, tileBounds(coords, 2)), meets, what);
  });

  describe('a line traced for an area', () => {
    // A wandering line of three segments, its points' levels at random (segment ends on level 0), boxed in runs of 8.
    const RUN = 8;
    const starts = Uint32Array.of(0, 45, 46, 130);
    const n = starts[starts.length - 1]!;
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    const lat = new Float64Array(n);
    const lon = new Float64Array(n);
    const level = new Uint8Array(n);
    for (let i = 0; i < n; i++) {
      lat[i] = i === 0 ? 47 : lat[i - 1]! + (random() - 0.5) * 0.02;
      lon[i] = i === 0 ? 11 : lon[i - 1]! + random() * 0.01;
      level[i] = starts.includes(i) || starts.includes(i + 1) ? 0 : random() < 0.1 ? 255 : Math.floor(random() * 16);
    }
    const runs = new Float64Array(4 * Math.ceil(n / RUN));
    for (let begin = 0, r = 0; begin < n; begin += RUN, r += 4) {
      const end = Math.min(n, begin + RUN + 1);
      const lats = [...lat.subarray(begin, end)];
      const lons = [...lon.subarray(begin, end)];
      runs.set([Math.min(...lats), Math.min(...lons), Math.max(...lats), Math.max(...lons)], r);
    }
    const segmentOf = (i: number) => starts.findLastIndex((s) => s <= i);
    const inside = (area: GeoBounds, i: number) => lat[i]! >= area.south && lat[i]! <= area.north && lon[i]! >= area.west && lon[i]! <= area.east;

    // The steps traced, checked as they come: each from the point before it on the level, in its segment.
    function trace(zoom: number, area: GeoBounds): Set<string> {
      const steps = new Set<string>();
      let pen = -1;
      traceLine(level, starts, runs, RUN, zoom, area, {
        moveTo(i) {
          assert.ok(level[i]! <= zoom, `moves to ${i}, a point of the level`);
          pen = i;
        },
        lineTo(i) {
          let before = i - 1;
          while (level[before]! > zoom) before--;
          assert.ok(pen === before && segmentOf(pen) === segmentOf(i), `a step to ${i} from ${pen}, not from ${before} or across segments`);
          steps.add(`${pen}-${i}`);
          pen = i;
        },
      });
      return steps;
    }

    const whole = { south: -90, west: -180, north: 90, east: 180 };
    const cases: [string, number, GeoBounds][] = [
      ['the whole world', 15, whole],
      ['the whole world, a coarse level', 3, whole],
      ['around the middle of the line', 12, { south: lat[60]! - 0.01, west: lon[60]! - 0.01, north: lat[60]! + 0.01, east: lon[60]! + 0.01 }],
      ['around its first point', 8, { south: 46.99, west: 10.99, north: 47.01, east: 11.01 }],
      ['around its last point, a coarse level', 2, { south: lat[n - 1]! - 0.005, west: lon[n - 1]! - 0.005, north: lat[n - 1]! + 0.005, east: lon[n - 1]! + 0.005 }],
      ['around the last point of a run, a coarse level', 4, { south: lat[39]! - 0.001, west: lon[39]! - 0.001, north: lat[39]! + 0.001, east: lon[39]! + 0.001 }],
      ['far away', 12, { south: 10, west: 10, north: 11, east: 11 }],
    ];
    for (const [what, zoom, area] of cases) {
      test(`${what}: every step near the area is traced, steps far from it are not`, () => {
        const steps = trace(zoom, area);
        let all = 0;
        for (let a = 0; a < n; a++) {
          if (level[a]! > zoom) continue;
          let b = a + 1;
          while (b < n && level[b]! > zoom) b++;
          if (b === n || segmentOf(a) !== segmentOf(b)) continue;
          all++;
          const near = Array.from({ length: b - a + 1 }, (_, k) => a + k).some((i) => inside(area, i));
          if (near) assert.ok(steps.has(`${a}-${b}`), `the step ${a}-${b} is traced`);
        }
        if (area !== whole) assert.ok(steps.size < all / 2, `${steps.size} of ${all} steps traced`);
        else assert.equal(steps.size, all);
      });
    }
  });
});
