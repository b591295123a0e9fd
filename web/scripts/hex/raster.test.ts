// The coverage rasterizer: exact area coverage at edges, no seams between polygons that share an
// edge, clipping at the raster's edges, and painting through a colour table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CoverageRaster, coverageColors, LineRaster, rgba } from './raster.ts';

type Point = [number, number];

function add(raster: CoverageRaster, polygon: Point[]): void {
  raster.addPolygon(Float64Array.from(polygon, (p) => p[0]), Float64Array.from(polygon, (p) => p[1]), polygon.length);
}

function coverage(raster: CoverageRaster): number[][] {
  return Array.from({ length: raster.height }, (_, y) => Array.from({ length: raster.width }, (_, x) => Math.round(raster.coverageAt(x, y) * 1000) / 1000));
}

function shoelace(polygon: Point[]): number {
  let twice = 0;
  polygon.forEach(([x0, y0], k) => {
    const [x1, y1] = polygon[(k + 1) % polygon.length]!;
    twice += x0 * y1 - x1 * y0;
  });
  return Math.abs(twice) / 2;
}

const total = (grid: number[][]) => grid.flat().reduce((a, b) => a + b, 0);

test('a square on pixel edges covers its pixels fully and nothing else', () => {
  const r = new CoverageRaster(4, 3);
  add(r, [[1, 1], [3, 1], [3, 2], [1, 2]]);
  assert.deepEqual(coverage(r), [
    [0, 0, 0, 0],
    [0, 1, 1, 0],
    [0, 0, 0, 0],
  ]);
});

test('edges through pixels give the covered share of each pixel', () => {
  const r = new CoverageRaster(4, 4);
  add(r, [[0.5, 0.5], [2.5, 0.5], [2.5, 2.5], [0.5, 2.5]]);
  assert.deepEqual(coverage(r).slice(0, 3), [
    [0.25, 0.5, 0.25, 0],
    [0.5, 1, 0.5, 0],
    [0.25, 0.5, 0.25, 0],
  ]);
});

const shapes: Array<{ what: string; polygon: Point[] }> = [
  { what: 'a hexagon', polygon: [[5, 2], [9.3, 3.1], [9.6, 7.4], [5.2, 9.9], [1.4, 7.1], [1.7, 3.3]] },
  { what: 'a thin sliver', polygon: [[1.1, 1.2], [9.7, 8.3], [9.9, 8.35]] },
  { what: 'a hexagon smaller than a pixel', polygon: [[3.3, 3.3], [3.6, 3.35], [3.7, 3.6], [3.5, 3.8], [3.2, 3.7], [3.15, 3.5]] },
];
for (const { what, polygon } of shapes) {
  test(`the coverage of ${what} adds up to its area, in either orientation`, () => {
    for (const shape of [polygon, [...polygon].reverse()]) {
      const r = new CoverageRaster(12, 12);
      add(r, shape);
      assert.ok(Math.abs(total(coverage(r)) - shoelace(shape)) < 0.01);
    }
  });
}

test('polygons sharing edges leave no seam: a hexagon cut into triangles covers as the whole does', () => {
  const hexagon: Point[] = [[5, 2], [9.3, 3.1], [9.6, 7.4], [5.2, 9.9], [1.4, 7.1], [1.7, 3.3]];
  const centre: Point = [5.3, 5.6];
  const whole = new CoverageRaster(12, 12);
  add(whole, hexagon);
  const cut = new CoverageRaster(12, 12);
  hexagon.forEach((p, k) => add(cut, [centre, p, hexagon[(k + 1) % hexagon.length]!]));
  assert.deepEqual(coverage(cut), coverage(whole));
});

test('a polygon reaching past every edge of the raster is clipped to it', () => {
  const r = new CoverageRaster(3, 3);
  add(r, [[-5, -5], [8, -5], [8, 1.5], [-5, 1.5]]);
  assert.deepEqual(coverage(r), [
    [1, 1, 1],
    [0.5, 0.5, 0.5],
    [0, 0, 0],
  ]);
});

test('paint writes each pixel through the colour table and leaves the raster empty', () => {
  const r = new CoverageRaster(3, 1);
  add(r, [[1, 0], [2, 0], [2, 1], [1, 1]]);
  r.addDot(2.5, 0.5, 0.5);
  const fog = coverageColors(10, 20, 30, 0.6, 'clears');
  const pixels = new Uint32Array(3);
  r.paint(pixels, fog);
  assert.deepEqual([...pixels], [rgba(10, 20, 30, 153), rgba(10, 20, 30, 0), fog[127]]);
  r.paint(pixels, fog);
  assert.deepEqual([...pixels], [fog[0], fog[0], fog[0]]);
});

test('a line leaves one pixel of ink per pixel along its longer axis, split across the shorter', () => {
  const lines: Array<[number, number, number, number]> = [
    [0.5, 2.5, 9.5, 2.5], // along a row of pixel centres: full pixels
    [0.5, 2.0, 9.5, 2.0], // between two rows: half in each
    [1.5, 0.5, 6.5, 9.5], // steep
  ];
  for (const [x0, y0, x1, y1] of lines) {
    const r = new LineRaster(12, 12);
    r.addLine(x0, y0, x1, y1);
    let ink = 0;
    for (let y = 0; y < 12; y++) for (let x = 0; x < 12; x++) ink += r.inkAt(x, y);
    assert.ok(Math.abs(ink - (Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)) + 1)) < 1e-6, `${ink}`);
  }
  const between = new LineRaster(12, 12);
  between.addLine(0.5, 2.0, 9.5, 2.0);
  assert.deepEqual([between.inkAt(4, 1), between.inkAt(4, 2), between.inkAt(4, 3)], [0.5, 0.5, 0]);
});
