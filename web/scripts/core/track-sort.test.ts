import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sortTracks, type SortKey, type SortDirection, type Sortable } from './track-sort.ts';
import { trackColor } from './palette.ts';

const tracks: (Sortable & { name: string })[] = [
  { name: 'a', loadIndex: 0, startTime: 300, duration: 50, distance: 10, avgSpeed: 5, maxSpeed: 9 },
  { name: 'b', loadIndex: 1, distance: 30 },
  { name: 'c', loadIndex: 2, startTime: 100, duration: 70, distance: 20, avgSpeed: 7, maxSpeed: 8 },
  { name: 'd', loadIndex: 3, startTime: 200, duration: 50, distance: 10, avgSpeed: 6, maxSpeed: NaN },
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
