// The hex walk's sums of how a line was ridden: the metres in each hex add up to the line's
// length, and each hex's mean speed and grade are those of the pieces inside it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as h3 from 'h3-js';
import { CellTable } from './cells.ts';
import { HexWalk } from './walk.ts';

const RES = 10;

// Points along a line of about 1.2 km eastwards, 10 m apart, across several hexes of resolution 10.
function line(n = 121) {
  const metresPerDegreeLon = ((6371008.8 * Math.PI) / 180) * Math.cos((47 * Math.PI) / 180);
  return {
    lat: new Float64Array(n).fill(47),
    lon: Float64Array.from({ length: n }, (_, i) => 8 + (i * 10) / metresPerDegreeLon),
    time: new Float64Array(n).fill(Number.NaN),
  };
}

function sum(values: Float32Array): number {
  return values.reduce((a, b) => a + b, 0);
}

test('metres, speeds and grades are summed per hex along the line', () => {
  const { lat, lon, time } = line();
  const n = lat.length;
  const cases: Array<{ what: string; speed: (i: number) => number; grade: (i: number) => number; speedMetres: number; gradeMetres: number; meanSpeed: number; meanGrade: number }> = [
    { what: 'steady', speed: () => 6, grade: () => -0.04, speedMetres: 1200, gradeMetres: 1200, meanSpeed: 6, meanGrade: 0.04 },
    // Stopped at the first half's points: the steps touching them add no speed.
    { what: 'stopped for the first half', speed: (i: number) => (i < 60 ? Number.NaN : 6), grade: () => 0.02, speedMetres: 600, gradeMetres: 1200, meanSpeed: 6, meanGrade: 0.02 },
    { what: 'nothing known', speed: () => Number.NaN, grade: () => Number.NaN, speedMetres: 0, gradeMetres: 0, meanSpeed: Number.NaN, meanGrade: Number.NaN },
  ];
  for (const c of cases) {
    const motion = { speed: Float32Array.from({ length: n }, (_, i) => c.speed(i)), grade: Float32Array.from({ length: n }, (_, i) => c.grade(i)) };
    const walk = new HexWalk(new CellTable(RES, h3), h3);
    walk.addPoints(lat, lon, time, 0, n, motion);
    const hexes = walk.finish();
    assert.ok(hexes.cells.length >= 8, `${c.what}: the line crosses several hexes`);
    assert.ok(Math.abs(sum(hexes.speedMetres) - c.speedMetres) < 1, `${c.what}: speed metres ${sum(hexes.speedMetres)}`);
    assert.ok(Math.abs(sum(hexes.gradeMetres) - c.gradeMetres) < 1, `${c.what}: grade metres ${sum(hexes.gradeMetres)}`);
    for (let k = 0; k < hexes.cells.length; k++) {
      if (hexes.speedMetres[k] > 0) assert.ok(Math.abs(hexes.speedSum[k] / hexes.speedMetres[k] - c.meanSpeed) < 1e-3, `${c.what}: speed in hex ${k}`);
      if (hexes.gradeMetres[k] > 0) assert.ok(Math.abs(hexes.gradeSum[k] / hexes.gradeMetres[k] - c.meanGrade) < 1e-4, `${c.what}: grade in hex ${k}`);
    }
  }
});

test('without a motion series the walk sums nothing, and finds the same hexes', () => {
  const { lat, lon, time } = line();
  const table = new CellTable(RES, h3);
  const walk = new HexWalk(table, h3);
  walk.addPoints(lat, lon, time, 0, lat.length);
  const plain = walk.finish();
  walk.addPoints(lat, lon, time, 0, lat.length, { speed: new Float32Array(lat.length).fill(5), grade: new Float32Array(lat.length) });
  const measured = walk.finish();
  assert.deepEqual(Array.from(plain.cells), Array.from(measured.cells));
  assert.equal(sum(plain.speedMetres) + sum(plain.gradeMetres), 0);
});
