// Drawing a table's hexes into a frame: leaving out the edges between outlined hexes changes no
// pixel, even where the frame cuts the patch; hexes too small to outline keep their area; tiles
// side by side draw what one frame over them draws.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as h3 from 'h3-js';
import { mercatorX, mercatorY } from '../core/mercator.ts';
import { CellTable } from './cells.ts';
import { HexDiscovery } from './discovery.ts';
import { CellRasterizer, type FrameGeometry } from './draw.ts';
import { CoverageRaster } from './raster.ts';

// The sums of how a walk was ridden, all zero: drawing does not read them.
function unridden(n: number) {
  return { speedMetres: new Float32Array(n), speedSum: new Float32Array(n), gradeMetres: new Float32Array(n), gradeSum: new Float32Array(n) };
}

// A patch of discovered hexes: three rings around a hex, minus a few, so that it has holes.
function patch(): HexDiscovery {
  const table = new CellTable(9, h3);
  const cells = h3.kRing(h3.geoToH3(46.5, 8.0, 9), 3).filter((_, i) => i % 7 !== 3);
  const ids = Uint32Array.from(cells, (c) => table.add(c));
  const level = new HexDiscovery(table);
  const none = new Float64Array(0);
  level.setTrack('t', { cells: ids, firstTime: new Float64Array(ids.length).fill(Number.NaN), visitCell: new Uint32Array(0), visitFirst: none, visitLast: none, ...unridden(ids.length) });
  level.sync(['t']);
  assert.equal(level.linkClusters(), true);
  return level;
}

function draw(level: HexDiscovery, frame: FrameGeometry, across?: Int32Array): CoverageRaster {
  const raster = new CoverageRaster(frame.width, frame.height);
  new CellRasterizer().rasterize(raster, level.table, level.discovered, frame, across);
  return raster;
}

test('leaving out shared edges draws the same coverage, also where the frame cuts the patch', () => {
  const level = patch();
  const scale = 256 * 2 ** 15;
  // The frame's left edge runs through the patch, so hexes beyond it are not outlined.
  const frame = { width: 160, height: 120, scale, left: mercatorX(8.0) - 20 / scale, top: mercatorY(46.5) - 60 / scale };
  const all = draw(level, frame);
  const lean = draw(level, frame, level.across);
  let covered = 0;
  for (let y = 0; y < frame.height; y++) {
    for (let x = 0; x < frame.width; x++) {
      assert.ok(Math.abs(all.coverageAt(x, y) - lean.coverageAt(x, y)) < 1e-3, `pixel ${x},${y}`);
      covered += lean.coverageAt(x, y);
    }
  }
  assert.ok(covered > 1000 && covered < frame.width * frame.height);
});

test('hexes too small to outline add their area as dots', () => {
  // Hexes 2 km apart, a few pixels from each other at zoom 8.
  const table = new CellTable(9, h3);
  const cells: number[] = [];
  for (let i = 0; i < 5; i++) for (let j = 0; j < 5; j++) cells.push(table.add(h3.geoToH3(46.5 + i * 0.018, 8.0 + j * 0.026, 9)));
  const level = new HexDiscovery(table);
  const none = new Float64Array(0);
  level.setTrack('t', { cells: Uint32Array.from(cells), firstTime: new Float64Array(cells.length), visitCell: new Uint32Array(0), visitFirst: none, visitLast: none, ...unridden(cells.length) });
  level.sync(['t']);
  const scale = 256 * 2 ** 8; // a resolution-9 hex is under a pixel across
  const frame = { width: 40, height: 40, scale, left: mercatorX(7.98), top: mercatorY(46.6) };
  const raster = draw(level, frame, level.across);
  let covered = 0;
  for (let y = 0; y < 40; y++) for (let x = 0; x < 40; x++) covered += raster.coverageAt(x, y);
  const kmPerPixel = (40075.016 * Math.cos((46.54 * Math.PI) / 180)) / scale;
  const expected = level.areaKm2 / kmPerPixel ** 2;
  assert.ok(Math.abs(covered - expected) / expected < 0.02, `${covered} against ${expected}`);
});

test('map tiles side by side draw what one frame over them draws: no seam where a hex crosses their edges', () => {
  const level = patch();
  for (const zoom of [16, 13, 8]) {
    // The four 256-pixel tiles around the tile corner nearest the patch's centre, and one frame over them.
    const tiles = 2 ** zoom;
    const cornerX = Math.round(mercatorX(8.0) * tiles);
    const cornerY = Math.round(mercatorY(46.5) * tiles);
    const scale = 256 * tiles;
    const whole = draw(level, { width: 512, height: 512, scale, left: (cornerX - 1) / tiles, top: (cornerY - 1) / tiles }, level.across);
    let covered = 0;
    for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]] as const) {
      const tile = draw(level, { width: 256, height: 256, scale, left: (cornerX - 1 + dx) / tiles, top: (cornerY - 1 + dy) / tiles }, level.across);
      for (let y = 0; y < 256; y++) {
        for (let x = 0; x < 256; x++) {
          const expected = whole.coverageAt(x + 256 * dx, y + 256 * dy);
          assert.ok(Math.abs(tile.coverageAt(x, y) - expected) < 1e-3, `zoom ${zoom}, tile ${dx},${dy}, pixel ${x},${y}`);
          covered += expected;
        }
      }
    }
    assert.ok(covered > 0.5, `zoom ${zoom}: the patch is in the frame`);
  }
});
