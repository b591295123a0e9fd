import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { boundsMeet, pointsAtZoom, tileBounds, worldX, worldY } from './line-tiles.ts';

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

  test('a zoom level draws the points of its level and every coarser one', () => {
    const level = Uint8Array.of(0, 12, 5, 255, 9, 0);
    assert.deepEqual([...pointsAtZoom(level, 0)], [0, 5]);
    assert.deepEqual([...pointsAtZoom(level, 9)], [0, 2, 4, 5]);
    assert.deepEqual([...pointsAtZoom(level, 22)], [0, 1, 2, 4, 5]);
  });
});
