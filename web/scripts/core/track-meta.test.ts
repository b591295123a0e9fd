// The details line of a track row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatDate, trackMeta, type TrackFigures } from './track-meta.ts';

test('the details line names what the track has, in order', () => {
  const start = new Date(2024, 4, 9, 7, 30).getTime() / 1000; // local time, as shown
  const cases: Array<[TrackFigures, string]> = [
    [{ startTime: start, duration: 5025, distance: 42_195, avgSpeed: 8.4 }, '2024-05-09 · 42.2 km · 1:23:45 · 30.2 km/h'],
    [{ startTime: null, duration: null, distance: 950, avgSpeed: null }, '0.9 km'],
    [{ startTime: start, duration: 59.6, distance: 123_456, avgSpeed: null }, '2024-05-09 · 123 km · 1:00'],
    [{ startTime: null, duration: 0, distance: 0, avgSpeed: 0 }, '0.0 km · 0:00 · 0.0 km/h'],
  ];
  for (const [figures, line] of cases) assert.equal(trackMeta(figures), line);
  assert.equal(formatDate(start), '2024-05-09');
});
