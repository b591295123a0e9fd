import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sortTracks, type SortKey, type SortDirection, type Sortable } from './track-sort.ts';
import { trackColor } from './palette.ts';

const row = (name: string, loadIndex: number, startTime: number | null, duration: number | null, distance: number, avgSpeed: number | null, maxSpeed: number | null) =>
  ({ name, loadIndex, measures: { startTime, duration, distance, avgSpeed, maxSpeed } });
const tracks: (Sortable & { name: string })[] = [
  row('a', 0, 300, 50, 10, 5, 9),
  row('b', 1, null, null, 30, null, null),
  row('c', 2, 100, 70, 20, 7, 8),
  row('d', 3, 200, 50, 10, 6, NaN),
];

test('sorts by key and direction with missing values last both ways', () => {
  const cases: [SortKey, SortDirection, string][] = [
    ['manual', 'asc', 'abcd'],
    ['manual', 'desc', 'dcba'],
    ['date', 'asc', 'cdab'],
    ['date', 'desc', 'adcb'],
    ['time', 'asc', 'adcb'], // ties keep load order
    ['time', 'desc', 'cadb'],
    ['dist', 'asc', 'adcb'],
    ['dist', 'desc', 'bcad'],
    ['maxSpeed', 'asc', 'cabd'],
    ['maxSpeed', 'desc', 'acbd'],
  ];
  for (const [key, direction, expected] of cases) {
    assert.equal(sortTracks(tracks, key, direction).map((t) => t.name).join(''), expected, `${key} ${direction}`);
  }
});

test('switching to another key and back restores load order', () => {
  const byDate = sortTracks(tracks, 'date', 'asc');
  assert.deepEqual(sortTracks(byDate, 'manual', 'asc').map((t) => t.name), ['a', 'b', 'c', 'd']);
});

test('individual colours are valid and distinct for neighbours', () => {
  const colors = Array.from({ length: 50 }, (_, i) => trackColor(i));
  for (const c of colors) assert.match(c, /^#[0-9a-f]{6}$/);
  for (let i = 1; i < colors.length; i++) assert.notEqual(colors[i], colors[i - 1]);
  assert.equal(new Set(colors.slice(0, 12)).size, 12);
});
