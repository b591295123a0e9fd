// How a segment was ridden, as the page sees it: one speed and one grade per point of the path
// made from it, as Float32Arrays, and the engine's refusal of a path not made from it. The rules
// are tested natively (engine/tests/motion_test.cpp).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadNodeEngine } from '../testing/node-engine.ts';

// 200 m northwards at 5 m/s, a point every 10 m, rising 5 %.
function segment() {
  const n = 21;
  const metresPerDegree = (6371008.8 * Math.PI) / 180;
  return {
    lat: Float64Array.from({ length: n }, (_, i) => 45 + (i * 10) / metresPerDegree),
    lon: new Float64Array(n).fill(10),
    ele: Float32Array.from({ length: n }, (_, i) => 100 + i * 0.5),
    time: Float64Array.from({ length: n }, (_, i) => 1714557600 + i * 2),
  };
}

test('motionAlongPath gives a speed and a grade for every point of the resampled path', async () => {
  const engine = await loadNodeEngine();
  const s = segment();
  const path = engine.resamplePath(s, 4);
  const motion = engine.motionAlongPath(s, path);
  assert.ok(path.lat.length > s.lat.length, 'points were inserted');
  assert.ok(motion.speed instanceof Float32Array && motion.grade instanceof Float32Array);
  assert.deepEqual([motion.speed.length, motion.grade.length], [path.lat.length, path.lat.length]);
  for (const v of motion.speed) assert.ok(Math.abs(v - 5) < 1e-3, `speed ${v}`);
  for (const g of motion.grade) assert.ok(Math.abs(g - 0.05) < 1e-4, `grade ${g}`);
});

test('motionAlongPath refuses a path that was not made from the segment', async () => {
  const engine = await loadNodeEngine();
  const s = segment();
  const other = engine.resamplePath({ ...s, lat: s.lat.map((v) => v + 0.01) }, 4);
  assert.throws(() => engine.motionAlongPath(s, other), { name: 'RangeError', message: /does not hold/ });
  assert.throws(() => engine.motionAlongPath(s, { lat: s.lat, lon: s.lon.subarray(1) }), RangeError);
});
