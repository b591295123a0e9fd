// The engine's resampling as the page sees it: columns out of the module's memory, run starts,
// unknown times and refused arguments. The resampling rules are tested natively
// (engine/tests/resample_test.cpp).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadNodeEngine } from '../testing/node-engine.ts';
import type { TrackPoints } from '../core/track.ts';

const f64 = (...values: number[]) => Float64Array.from(values);

// Points in segments of the given sizes (no elevations).
function points(lat: Float64Array, lon: Float64Array, time: Float64Array, segmentSizes = [lat.length]): TrackPoints {
  const segmentStarts = Uint32Array.from([0, ...segmentSizes]);
  for (let i = 1; i < segmentStarts.length; i++) segmentStarts[i] += segmentStarts[i - 1]!;
  return { lat, lon, time, ele: new Float32Array(lat.length).fill(Number.NaN), segmentStarts };
}

test('resamplePath returns equal columns, interpolated times and the runs cut at long gaps and segments', async () => {
  const engine = await loadNodeEngine();
  // 111 m north, then a jump of 111 km.
  const r = engine.resamplePath(points(f64(45, 45.001, 46), f64(10, 10, 10), f64(0, 10, Number.NaN)), 30);
  assert.equal(r.lat.length, 6);
  assert.equal(r.lon.length, 6);
  assert.deepEqual([...r.runStarts], [0, 5]);
  assert.deepEqual([...r.time], [0, 2.5, 5, 7.5, 10, Number.NaN]);
  assert.deepEqual([...r.lat.subarray(4)], [45.001, 46]);
  // The same 111 m as two segments: not joined.
  const split = engine.resamplePath(points(f64(45, 45.001), f64(10, 10), f64(0, 10), [1, 1]), 30);
  assert.deepEqual([...split.runStarts], [0, 1]);
  assert.equal(split.lat.length, 2);
});

test('resamplePath of no points is empty', async () => {
  const engine = await loadNodeEngine();
  const r = engine.resamplePath(points(f64(), f64(), f64(), []), 10);
  assert.deepEqual([r.lat.length, r.runStarts.length], [0, 0]);
});

test('resamplePath refuses arguments the engine refuses, with its reason', async () => {
  const engine = await loadNodeEngine();
  const one = points(f64(1), f64(1), f64(1));
  assert.throws(() => engine.resamplePath(one, 0), { name: 'RangeError', message: /spacing/ });
  assert.throws(() => engine.resamplePath({ ...one, lon: f64(1, 2) }, 10), { name: 'RangeError', message: /columns/ });
  assert.throws(() => engine.resamplePath({ ...one, segmentStarts: Uint32Array.of(0, 2) }, 10), RangeError);
  assert.throws(() => engine.resamplePath(one, 1e-4, 1000), { message: /too fine/ });
});
