// The engine's resampling as the page sees it: columns out of the module's memory, run starts,
// unknown times and refused arguments. The resampling rules are tested natively
// (engine/tests/resample_test.cpp).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadNodeEngine } from '../testing/node-engine.ts';

const f64 = (...values: number[]) => Float64Array.from(values);

test('resamplePath returns equal columns, interpolated times and the runs cut at long gaps', async () => {
  const engine = await loadNodeEngine();
  // 111 m north, then a jump of 111 km.
  const r = engine.resamplePath(f64(45, 45.001, 46), f64(10, 10, 10), f64(0, 10, Number.NaN), 30);
  assert.equal(r.lat.length, 6);
  assert.equal(r.lon.length, 6);
  assert.deepEqual([...r.runStarts], [0, 5]);
  assert.deepEqual([...r.time], [0, 2.5, 5, 7.5, 10, Number.NaN]);
  assert.deepEqual([...r.lat.subarray(4)], [45.001, 46]);
});

test('resamplePath of no points is empty', async () => {
  const engine = await loadNodeEngine();
  const r = engine.resamplePath(f64(), f64(), f64(), 10);
  assert.deepEqual([r.lat.length, r.runStarts.length], [0, 0]);
});

test('resamplePath refuses arguments the engine refuses, with its reason', async () => {
  const engine = await loadNodeEngine();
  assert.throws(() => engine.resamplePath(f64(1), f64(1), f64(1), 0), { name: 'RangeError', message: /spacing/ });
  assert.throws(() => engine.resamplePath(f64(1, 2), f64(1), f64(1), 10), RangeError);
  assert.throws(() => engine.resamplePath(f64(1), f64(1), f64(1), 1e-4, 1000), { message: /too fine/ });
});
