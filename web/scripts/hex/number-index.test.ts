import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NumberIndex } from './number-index.ts';

test('a number index holds what a Map holds, through growth, removals and runs of entries that wrap around its end', () => {
  let seed = 11;
  const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
  // Keys across the whole range, many near one another (as neighbouring hexes' are), and 0.
  const pool = [0, 2 ** 53 - 1, ...Array.from({ length: 3000 }, (_, i) => (i % 2 ? Math.floor(random() * 2 ** 52) : 2 ** 40 + i * 1024))];
  const index = new NumberIndex();
  const expected = new Map<number, number>();
  // Random additions and removals: first among a few hundred keys (a table that stays small and
  // nearly half full), then among all of them (growth).
  for (const [steps, keys] of [[40_000, 500], [20_000, pool.length]]) {
    for (let step = 0; step < steps; step++) {
      const key = pool[Math.floor(random() * keys)]!;
      if (random() < 0.45) {
        index.delete(key);
        expected.delete(key);
      } else {
        index.set(key, step);
        expected.set(key, step);
      }
      if (step % 1000 === 0) for (const k of pool.slice(0, keys)) assert.equal(index.get(k), expected.get(k) ?? -1, `step ${step}: key ${k}`);
    }
  }
  assert.equal(index.size, expected.size);
  for (const key of pool) assert.equal(index.get(key), expected.get(key) ?? -1, `key ${key}`);
  index.delete(12345); // not held
  assert.equal(index.size, expected.size);
});
