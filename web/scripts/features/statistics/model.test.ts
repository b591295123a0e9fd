// The statistics' figures on a small set of rides, with and without times and elevations.
process.env['TZ'] = 'Europe/Prague';

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { SURFACE_KEYS, type SurfaceKey } from '../../core/surface-types.ts';
import type { TrackMeasures } from '../../core/track.ts';
import {
  activitySeries,
  countedRides,
  filterRides,
  monthlyColumns,
  patterns,
  summarize,
  surfaceAggregate,
  weeklyColumns,
  type BarFilter,
  type StatisticsTrack,
} from './model.ts';

const local = (y: number, mo: number, d: number, h = 0): number => new Date(y, mo - 1, d, h).getTime() / 1000;
const NOW = new Date(2024, 4, 15, 14, 30); // Wednesday 15 May 2024

const NONE: TrackMeasures = {
  pointCount: 10,
  startTime: null,
  duration: null,
  distance: 0,
  movingTime: null,
  movingDistance: null,
  avgSpeed: null,
  maxSpeed: null,
  elevationGain: null,
  elevationLoss: null,
  minElevation: null,
  maxElevation: null,
};

function ride(id: string, m: Partial<TrackMeasures>, extra: Partial<StatisticsTrack> = {}): StatisticsTrack {
  return { id, name: `Ride ${id}`, measures: { ...NONE, ...m }, visible: true, ...extra };
}

// a: Monday morning, 40 km in 2 h, 500 m up; b: the same Monday evening, 20 km in 1 h, flat;
// c: a year earlier, 110 km, no elevation; d: no times at all, 5 km, 50 m up.
const a = ride('a', { startTime: local(2024, 5, 13, 8), distance: 40000, movingTime: 7200, movingDistance: 39000, avgSpeed: 39000 / 7200, maxSpeed: 12, elevationGain: 500 });
const b = ride('b', { startTime: local(2024, 5, 13, 18), distance: 20000, movingTime: 3600, movingDistance: 20000, avgSpeed: 20000 / 3600, maxSpeed: 15, elevationGain: 0 });
const c = ride('c', { startTime: local(2023, 5, 1, 9), distance: 110000, movingTime: 14400, movingDistance: 108000, avgSpeed: 7.5, maxSpeed: 14 });
const d = ride('d', { distance: 5000, elevationGain: 50 });

describe('summary', () => {
  const cases = [
    {
      what: 'timed rides with elevations',
      rides: [a, b],
      expect: { rides: 2, distance: 60000, movingTime: 10800, elevationGain: 500, avgSpeed: 59000 / 10800, maxSpeed: 15, activeDays: 1, first: a.measures.startTime, last: b.measures.startTime, longest: 'a', biggestClimb: 'a',
        avgDistance: 30000, avgMovingTime: 5400, avgElevationGain: 250 },
    },
    {
      what: 'a ride without times or elevations among others',
      rides: [a, b, c, d],
      expect: { rides: 4, distance: 175000, movingTime: 25200, elevationGain: 550, avgSpeed: 167000 / 25200, maxSpeed: 15, activeDays: 2, first: c.measures.startTime, last: b.measures.startTime, longest: 'c', biggestClimb: 'a',
        // Per ride over all four rides, those without times or elevations among them.
        avgDistance: 43750, avgMovingTime: 6300, avgElevationGain: 137.5 },
    },
    {
      what: 'only a ride without times',
      rides: [d],
      expect: { rides: 1, distance: 5000, movingTime: null, elevationGain: 50, avgSpeed: null, maxSpeed: null, activeDays: null, first: null, last: null, longest: 'd', biggestClimb: 'd',
        avgDistance: 5000, avgMovingTime: null, avgElevationGain: 50 },
    },
    {
      what: 'no elevations anywhere',
      rides: [c],
      expect: { rides: 1, distance: 110000, movingTime: 14400, elevationGain: null, avgSpeed: 7.5, maxSpeed: 14, activeDays: 1, first: c.measures.startTime, last: c.measures.startTime, longest: 'c', biggestClimb: undefined,
        avgDistance: 110000, avgMovingTime: 14400, avgElevationGain: null },
    },
    {
      what: 'no rides',
      rides: [],
      expect: { rides: 0, distance: 0, movingTime: null, elevationGain: null, avgSpeed: null, maxSpeed: null, activeDays: null, first: null, last: null, longest: undefined, biggestClimb: undefined,
        avgDistance: null, avgMovingTime: null, avgElevationGain: null },
    },
  ];
  for (const { what, rides, expect } of cases) {
    test(what, () => {
      const s = summarize(rides);
      const { longest, biggestClimb, ...figures } = expect;
      for (const [key, value] of Object.entries(figures)) {
        const actual = s[key as keyof typeof s] as number | null;
        if (typeof value === 'number' && typeof actual === 'number') assert.ok(Math.abs(actual - value) < 1e-9, `${key}: ${actual} != ${value}`);
        else assert.equal(actual, value, key);
      }
      assert.equal(s.longest?.id, longest);
      assert.equal(s.biggestClimb?.id, biggestClimb);
    });
  }

  test('sensor totals come from the rides that recorded the channel', () => {
    // a: 2 h at 140 bpm and 200 W mean (1,440 kJ), b: 1 h at 110 bpm, no power meter; c and d record nothing
    const hr = ride('a', { ...a.measures, heartRateMean: 140, powerMean: 210, powerMax: 800, work: 1_440_000 });
    const other = ride('b', { ...b.measures, heartRateMean: 110 });
    const s = summarize([hr, other, c, d]);
    assert.deepEqual([s.avgHeartRate, s.avgPower, s.maxPower, s.work], [130, 200, 800, 1_440_000]);
    const none = summarize([a, b, c, d]);
    assert.deepEqual([none.avgHeartRate, none.avgPower, none.maxPower, none.work], [null, null, null, null]);
  });

  test('hidden rides are not counted', () => {
    const hidden = { ...c, visible: false };
    assert.deepEqual(countedRides([a, hidden, d]).map((r) => r.id), ['a', 'd']);
  });
});

describe('the bar filter', () => {
  const recent = ride('r', { startTime: local(2024, 4, 30, 10), distance: 1000 });
  const cases: { filter: BarFilter; rides: StatisticsTrack[]; expect: string[] }[] = [
    { filter: 'all', rides: [a, b, c, d], expect: ['a', 'b', 'c', 'd'] },
    { filter: 'last', rides: [b, a, c, d], expect: ['b'] },
    { filter: 'last', rides: [d], expect: ['d'] },
    { filter: 'last', rides: [], expect: [] },
    { filter: 'week', rides: [a, b, c, d, recent], expect: ['a', 'b'] },
    { filter: 'month', rides: [a, b, c, d, recent], expect: ['a', 'b', 'r'] },
    { filter: 'year', rides: [a, b, c, d, recent], expect: ['a', 'b', 'r'] },
  ];
  for (const { filter, rides, expect } of cases) {
    test(`${filter} of ${rides.map((r) => r.id).join('') || 'nothing'}`, () => {
      assert.deepEqual(filterRides(rides, filter, NOW).map((r) => r.id), expect);
    });
  }
});

test('surface results are summed per type, with every type kept at zero', () => {
  const paved = ride('p', {}, { surface: { paved: { km: 30, percent: 75 }, gravel: { km: 10, percent: 25 } } });
  const mixed = ride('o', {}, { surface: { gravel: { km: 20, percent: 80 }, sand: { km: 5, percent: 20 } } });
  const cases = [
    { rides: [a, b], analysed: 0, expect: { paved: [0, 0], gravel: [0, 0], sand: [0, 0], dirt: [0, 0] } },
    { rides: [paved, a], analysed: 1, expect: { paved: [30, 75], gravel: [10, 25], sand: [0, 0], dirt: [0, 0] } },
    { rides: [paved, mixed], analysed: 2, expect: { paved: [30, 46.15], gravel: [30, 46.15], sand: [5, 7.69], dirt: [0, 0] } },
  ];
  for (const { rides, analysed, expect } of cases) {
    const aggregate = surfaceAggregate(rides);
    assert.equal(aggregate.analysed, analysed);
    assert.equal(Object.keys(aggregate.result).length, SURFACE_KEYS.length);
    for (const [key, [km, percent]] of Object.entries(expect)) {
      const share = aggregate.result[key as SurfaceKey];
      assert.deepEqual([Math.round(share.km * 100) / 100, Math.round(share.percent * 100) / 100], [km, percent], key);
    }
  }
});

describe('columns', () => {
  test('weekly columns end with the current week and hold the rides that started in them', () => {
    const weeks = weeklyColumns([a, b, c, d], '12w', NOW);
    assert.equal(weeks.length, 12);
    assert.equal(weeks[11]!.start, local(2024, 5, 13));
    assert.equal(weeks[11]!.label, '13 May');
    assert.deepEqual([weeks[11]!.rides, weeks[11]!.distance, weeks[10]!.rides], [2, 60000, 0]);
    assert.equal(weeks.reduce((n, w) => n + w.rides, 0), 2, 'the ride a year ago and the untimed one are outside');
    // Weeks across the change to summer time (31 March 2024) stay seven days apart in local time.
    assert.ok(weeks.every((w, i) => i === 0 || new Date(w.start * 1000).getDay() === 1));
  });

  test('a longer range has more columns; "all" reaches back to the first ride', () => {
    const counts = (['12w', '26w', '52w', 'all'] as const).map((r) => weeklyColumns([a, c], r, NOW).length);
    assert.deepEqual(counts, [12, 26, 52, 55]);
    assert.deepEqual(weeklyColumns([d], 'all', NOW), []);
    assert.equal(weeklyColumns([a, c], 'all', NOW)[0]!.rides, 1);
  });

  test('the charts read distance, speed, cumulative distance and hours from the columns', () => {
    const s = activitySeries(weeklyColumns([a, b], '12w', NOW).slice(-2));
    assert.deepEqual(s.distanceKm, [0, 60]);
    assert.ok(Number.isNaN(s.speedKmh[0]!));
    assert.ok(Math.abs(s.speedKmh[1]! - (3.6 * 59000) / 10800) < 1e-9);
    assert.deepEqual(s.cumulativeKm, [0, 60]);
    assert.deepEqual(s.hours, [0, 3]);
  });

  test('monthly distance covers the twelve months up to the latest ride', () => {
    const months = monthlyColumns([a, c, d]);
    assert.equal(months.length, 12);
    assert.deepEqual([months[0]!.label, months[11]!.label], ['Jun', 'May']);
    assert.deepEqual(months.map((m) => m.distance / 1000), [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40]);
    assert.deepEqual(monthlyColumns([d]), []);
    // A time no date can hold names no month and falls in none.
    const beyond = ride('far', { startTime: 1e15, distance: 7000 });
    assert.deepEqual(monthlyColumns([a, c, d, beyond]), months);
    assert.deepEqual(monthlyColumns([beyond]), []);
  });
});

test('patterns count rides by start hour, weekday, distance band and speed band', () => {
  const p = patterns([a, b, c, d]);
  assert.equal(p.hour[8], 1);
  assert.equal(p.hour[18], 1);
  assert.equal(p.hour[9], 1);
  assert.equal(p.hour.reduce((x, y) => x + y), 3, 'the untimed ride has no hour');
  assert.deepEqual(p.weekday, [3, 0, 0, 0, 0, 0, 0]); // 1 May 2023 was a Monday too
  assert.deepEqual(p.distance, [1, 1, 1, 0, 1]);
  assert.deepEqual(p.speed, [0, 1, 1, 1, 0]); // 19.5 and 20 km/h fall in different bands; 27 km/h
});
