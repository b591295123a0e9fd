// The engine's WebAssembly boundary as the page sees it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadNodeEngine } from './testing/node-engine.ts';

test('polyline length crosses the boundary as typed arrays', async () => {
  const engine = await loadNodeEngine();
  assert.equal(engine.polylineLength(new Float64Array([]), new Float64Array([])), 0);
  const metres = engine.polylineLength(new Float64Array([0, 1, 1]), new Float64Array([0, 0, 1]));
  assert.ok(Math.abs(metres - 2 * 111195.1) < 20, `got ${metres}`);
  assert.throws(() => engine.polylineLength(new Float64Array([0]), new Float64Array([])), RangeError);
});
