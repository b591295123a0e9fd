// The year in review's figures: totals and highlights of the year's rides, the hexes first
// reached in the local year, and the mini map's projection.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { emptyBounds, extendBounds, fitMercator, newHexesIn, yearReview } from './model.ts';
import type { TimedRide } from '../../rides/ride.ts';
import { timedRide } from '../../testing/rides.ts';
import type { HexDiscoverySummary } from '../../core/events.ts';

process.env['TZ'] = 'Europe/Berlin';

const at = (iso: string): number => Date.parse(iso) / 1000;

function ride(id: string, startIso: string, distanceKm: number, elevationGain = 0): TimedRide {
  return timedRide(at(startIso), { id, name: id, distance: distanceKm * 1000, movingTime: 3600, movingDistance: distanceKm * 1000, elevationGain });
}

function discovery(firstSeen: number[], areaKm2 = firstSeen.length * 0.1): HexDiscoverySummary {
  return { resolution: 9, hexes: firstSeen.length, areaKm2, firstSeen: Float64Array.from(firstSeen) };
}

describe('a year reviewed', () => {
  const rides = [
    ride('new-year', '2023-12-31T23:30:00Z', 20, 100), // 00:30 on 1 January 2024 in Berlin
    ride('march', '2024-03-10T08:00:00Z', 60, 900),
    ride('june-a', '2024-06-01T08:00:00Z', 40, 200),
    ride('june-b', '2024-06-01T16:00:00Z', 45, 900),
    ride('silvester', '2024-12-31T23:30:00Z', 500, 5000), // 00:30 on 1 January 2025
  ];

  test('totals, the longest ride, the biggest climb (the earliest of equals) and the busiest month', () => {
    const review = yearReview(rides, 2024, undefined);
    assert.deepEqual(review.rides.map((r) => r.id), ['new-year', 'march', 'june-a', 'june-b']);
    assert.equal(review.totals.distance, 165_000);
    assert.equal(review.activeDays, 3);
    assert.equal(review.longestRide?.id, 'march');
    assert.equal(review.biggestClimb?.id, 'march');
    assert.equal(review.busiestMonth, 5);
    assert.deepEqual(review.months.map((m) => m.rides), [1, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0]);
    assert.equal(review.newHexes, undefined, 'nothing from the fog yet');
  });

  test('the busiest month is the one with the most distance, not the most rides; the earlier of equals', () => {
    const cases: [why: string, rides: TimedRide[], busiest: number][] = [
      ['three short rides against one long', [
        ride('a1', '2024-04-02T08:00:00Z', 10), ride('a2', '2024-04-03T08:00:00Z', 10), ride('a3', '2024-04-04T08:00:00Z', 10),
        ride('m1', '2024-05-02T08:00:00Z', 31),
      ], 4],
      ['equal distance', [ride('a1', '2024-04-02T08:00:00Z', 30), ride('m1', '2024-05-02T08:00:00Z', 30)], 3],
    ];
    for (const [why, monthRides, busiest] of cases) assert.equal(yearReview(monthRides, 2024, undefined).busiestMonth, busiest, why);
  });

  test('a year without rides has no highlights', () => {
    const review = yearReview(rides, 2022, discovery([]));
    assert.deepEqual(
      [review.rides.length, review.longestRide, review.biggestClimb, review.busiestMonth, review.newHexes],
      [0, undefined, undefined, undefined, { count: 0, areaKm2: 0 }],
    );
  });

  test('new hexes are those first reached within the local year; untimed hexes count in none', () => {
    const seen = discovery([
      at('2023-12-31T22:59:59Z'), // 23:59:59 on 31 December 2023
      at('2023-12-31T23:00:00Z'), // midnight: 2024
      at('2024-07-01T12:00:00Z'),
      at('2024-12-31T22:59:59Z'), // last second of 2024
      at('2024-12-31T23:00:00Z'), // 2025
      NaN,
    ], 0.6);
    const cases: [year: number, count: number][] = [[2023, 1], [2024, 3], [2025, 1], [2026, 0]];
    for (const [year, count] of cases) {
      const hexes = newHexesIn(seen, year);
      assert.equal(hexes.count, count, `${year}`);
      assert.ok(Math.abs(hexes.areaKm2 - count * 0.1) < 1e-9);
    }
  });
});

describe('the mini map', () => {
  test('the tracks fit the box, centred, north up, with equal scales', () => {
    const bounds = extendBounds(emptyBounds(), [52.4, 52.6, 52.5], [13.2, 13.6, 13.4]);
    assert.deepEqual(bounds, { minLat: 52.4, maxLat: 52.6, minLon: 13.2, maxLon: 13.6 });
    const box = { x: 100, y: 50, width: 400, height: 400 };
    const project = fitMercator(bounds, box, 20);
    const [west, north] = project(52.6, 13.2);
    const [east, south] = project(52.4, 13.6);
    const [cx, cy] = project((52.4 + 52.6) / 2, 13.4);
    assert.ok(Math.abs(west - 120) < 1e-6 && Math.abs(east - 480) < 1e-6, 'the wider extent fills the width less padding');
    assert.ok(north < south, 'north is up');
    assert.ok(Math.abs((north + south) / 2 - 250) < 1e-6, 'centred down');
    assert.ok(Math.abs(cx - 300) < 1e-6 && Math.abs(cy - 250) < 0.5);
    // Equal scales: a degree of longitude at 52.5° is cos(52.5°) of a degree of latitude on the ground.
    const heightRatio = (south - north) / (east - west);
    const mercatorRatio = (Math.log(Math.tan(Math.PI / 4 + (52.6 * Math.PI) / 360)) - Math.log(Math.tan(Math.PI / 4 + (52.4 * Math.PI) / 360))) / ((0.4 * Math.PI) / 180);
    assert.ok(Math.abs(heightRatio - mercatorRatio) < 1e-9);
  });

  test('a single point sits in the middle of the box', () => {
    const project = fitMercator(extendBounds(emptyBounds(), [10], [20]), { x: 0, y: 0, width: 200, height: 100 }, 10);
    assert.deepEqual(project(10, 20).map((v) => Math.round(v * 1e6) / 1e6), [100, 50]);
  });
});
