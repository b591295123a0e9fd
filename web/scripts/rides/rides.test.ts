// Rides placed on local calendar days: the day of a start around midnight and around changes of
// summer time in several zones, the start of a day, years and their limits, totals by month.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dateOfDay, dayNumber, dayOfDate, dayStart, daysInYear, weekdayOf } from './days.ts';
import { isEarly, isWeekend, isWinter, rideOf, timedRides, type Ride, type TimedRide } from './ride.ts';
import { monthTotals, stepYear, topRide, yearSpan } from './totals.ts';
import { rideOnDay } from '../testing/rides.ts';
import type { Track, TrackMeasures } from '../core/track.ts';

// Runs `body` with the machine's time zone set to `zone` (node reads TZ afresh when it changes).
function inZone<T>(zone: string, body: () => T): T {
  const before = process.env['TZ'];
  process.env['TZ'] = zone;
  try {
    return body();
  } finally {
    if (before === undefined) delete process.env['TZ'];
    else process.env['TZ'] = before;
  }
}

const iso = (day: number): string => {
  const d = dateOfDay(day);
  return `${d.year}-${String(d.month + 1).padStart(2, '0')}-${String(d.date).padStart(2, '0')}`;
};
const at = (text: string): number => Date.parse(text) / 1000;

describe('the local day of an instant', () => {
  const cases: [zone: string, instant: string, day: string, why: string][] = [
    ['Europe/Berlin', '2024-05-10T21:59:59Z', '2024-05-10', 'a second before local midnight'],
    ['Europe/Berlin', '2024-05-10T22:00:00Z', '2024-05-11', 'local midnight, still the 10th in UTC'],
    ['Europe/Berlin', '2023-12-31T23:30:00Z', '2024-01-01', 'new year locally, the old year in UTC'],
    ['Europe/Berlin', '2024-03-31T00:59:59Z', '2024-03-31', 'just before summer time starts'],
    ['Europe/Berlin', '2024-03-31T21:59:59Z', '2024-03-31', 'last second of the 23-hour day'],
    ['Europe/Berlin', '2024-03-31T22:00:00Z', '2024-04-01', 'first second after the 23-hour day'],
    ['Europe/Berlin', '2024-10-27T00:30:00Z', '2024-10-27', 'the hour that happens twice, first time'],
    ['Europe/Berlin', '2024-10-27T01:30:00Z', '2024-10-27', 'the hour that happens twice, second time'],
    ['Europe/Berlin', '2024-10-27T22:59:59Z', '2024-10-27', 'last second of the 25-hour day'],
    ['Europe/Berlin', '2024-10-27T23:00:00Z', '2024-10-28', 'first second after the 25-hour day'],
    ['America/New_York', '2024-05-11T03:30:00Z', '2024-05-10', 'evening ride, the next day in UTC'],
    ['America/New_York', '2024-03-10T06:59:59Z', '2024-03-10', 'summer time starts at 02:00'],
    ['Pacific/Auckland', '2024-04-06T13:30:00Z', '2024-04-07', 'southern summer time ends in April'],
    ['America/Sao_Paulo', '2018-11-04T03:00:00Z', '2018-11-04', 'summer time began at midnight: 01:00 is the first hour'],
    ['America/Sao_Paulo', '2018-11-04T02:59:59Z', '2018-11-03', 'the second before that'],
    ['UTC', '2024-02-29T23:59:59Z', '2024-02-29', 'leap day'],
  ];
  for (const [zone, instant, day, why] of cases) {
    test(`${zone} ${instant}: ${why}`, () => {
      assert.equal(inZone(zone, () => iso(dayNumber(at(instant)))), day);
    });
  }

  test('a day starts at its local midnight, or at the first hour that exists', () => {
    const starts: [zone: string, day: number, instant: string][] = [
      ['Europe/Berlin', dayOfDate(2024, 2, 31), '2024-03-30T23:00:00Z'],
      ['Europe/Berlin', dayOfDate(2024, 3, 1), '2024-03-31T22:00:00Z'],
      ['America/Sao_Paulo', dayOfDate(2018, 10, 4), '2018-11-04T03:00:00Z'],
      ['UTC', dayOfDate(5, 0, 1), '0005-01-01T00:00:00Z'],
    ];
    for (const [zone, day, instant] of starts) assert.equal(inZone(zone, () => dayStart(day)), at(instant), `${zone} ${iso(day)}`);
  });

  test('weekdays run from Monday (0) to Sunday (6); dates roll over', () => {
    assert.equal(weekdayOf(dayOfDate(2024, 0, 1)), 0);
    assert.equal(weekdayOf(dayOfDate(2023, 0, 1)), 6);
    assert.equal(weekdayOf(dayOfDate(1969, 11, 31)), 2);
    assert.equal(iso(dayOfDate(2024, 12, 1)), '2025-01-01');
    assert.deepEqual([2023, 2024, 1900, 2000].map(daysInYear), [365, 366, 365, 366]);
  });
});

const NO_MEASURES: TrackMeasures = {
  pointCount: 2, startTime: null, duration: null, distance: 0, movingTime: null, movingDistance: null, avgSpeed: null,
  maxSpeed: null, elevationGain: null, elevationLoss: null, minElevation: null, maxElevation: null,
};

function track(id: string, measures: Partial<TrackMeasures>): Track {
  return {
    id, name: `Ride ${id}`, fileName: `${id}.gpx`, fingerprint: id, loadIndex: 0, color: '#123456', individualColor: '#123456',
    visible: true, measures: { ...NO_MEASURES, ...measures },
    points: { lat: new Float64Array(), lon: new Float64Array(), ele: new Float32Array(), time: new Float64Array(), segmentStarts: new Uint32Array([0]) },
  };
}

describe('rides of the tracks', () => {
  test('tracks without a start are left out; the rest are ordered by start; missing figures count as 0', () => {
    const rides = inZone('UTC', () =>
      timedRides([
        track('late', { startTime: at('2024-06-02T08:00:00Z'), distance: 30_000, duration: 7200, elevationGain: 300 }),
        track('untimed', { distance: 10_000 }),
        track('early', { startTime: at('2024-06-01T08:00:00Z'), distance: 20_000, duration: 4000, movingTime: 3600, movingDistance: 19_000 }),
      ]),
    );
    assert.deepEqual(
      rides.map((r) => [r.id, iso(r.when.day), r.distance, r.movingTime, r.movingDistance, r.elevationGain]),
      [
        ['early', '2024-06-01', 20_000, 3600, 19_000, 0],
        ['late', '2024-06-02', 30_000, 7200, 30_000, 300],
      ],
    );
  });
});

const ride = (day: number, distance: number, extra: Partial<Ride> = {}): TimedRide => rideOnDay(day, { id: `r${day}-${distance}`, distance, ...extra });

describe('years', () => {
  test('the year buttons stop at the first and last years with rides', () => {
    const span = yearSpan([ride(dayOfDate(2021, 4, 1), 1), ride(dayOfDate(2022, 0, 1), 1), ride(dayOfDate(2024, 11, 31), 1)]);
    assert.deepEqual(span, { first: 2021, last: 2024 });
    const steps: [year: number, delta: number, to: number][] = [
      [2024, +1, 2024], [2021, -1, 2021], [2022, +1, 2023], [2023, -1, 2022], [2030, -1, 2024], [2010, +1, 2021], [2024, 0, 2024],
    ];
    for (const [year, delta, to] of steps) assert.equal(stepYear(year, delta, span), to, `${year} ${delta}`);
    assert.equal(yearSpan([]), undefined);
    assert.equal(stepYear(2026, -1, undefined), 2026, 'without rides the year stays');
  });

  test('months add up the rides of their year only; the top ride is the earliest of the highest', () => {
    const rides = [
      ride(dayOfDate(2023, 11, 31), 5), ride(dayOfDate(2024, 0, 1), 7), ride(dayOfDate(2024, 0, 31), 3),
      ride(dayOfDate(2024, 11, 31), 9), ride(dayOfDate(2025, 0, 1), 11),
    ];
    const months = monthTotals(rides, 2024);
    assert.deepEqual(months.map((m) => m.distance), [10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9]);
    assert.deepEqual(months.map((m) => m.rides), [2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]);
    const tied = [ride(1, 4), ride(2, 9), ride(3, 9)];
    assert.equal(topRide(tied, (r) => r.distance), tied[1]);
    assert.equal(topRide([ride(1, 0)], (r) => r.distance), undefined);
  });
});

describe('what kind of ride it is', () => {
  const when = (month: number, hour: number, weekday = 0) => ({ year: 2024, month, day: 0, week: 0, weekday, hour, endHour: hour + 1 });
  const NORTH = { lat: 47.3, lon: 11.4 };
  const SOUTH = { lat: -33.9, lon: 18.4 };

  test('early: started before 7:00', () => {
    const rows: [hour: number, early: boolean][] = [[0, true], [6.99, true], [7, false], [7.5, false], [23.9, false]];
    for (const [hour, early] of rows) assert.equal(isEarly(when(5, hour)), early, `hour ${hour}`);
  });

  test('weekend: Saturday and Sunday only', () => {
    const rows: [weekday: number, weekend: boolean][] = [[0, false], [4, false], [5, true], [6, true]];
    for (const [weekday, weekend] of rows) assert.equal(isWeekend(when(5, 10, weekday)), weekend, `weekday ${weekday}`);
  });

  test('winter: December to February in the north, June to August in the south', () => {
    const winter = (start: typeof NORTH | null) => Array.from({ length: 12 }, (_, month) => isWinter(when(month, 10), start));
    const north = [true, true, false, false, false, false, false, false, false, false, false, true];
    const south = [false, false, false, false, false, true, true, true, false, false, false, false];
    assert.deepEqual(winter(NORTH), north);
    assert.deepEqual(winter(SOUTH), south);
    assert.deepEqual(winter(null), north, 'a ride without points counts as northern');
    assert.deepEqual(winter({ lat: 0, lon: 0 }), north, 'the equator counts as northern');
  });

  test('a track becomes one ride: figures in metres and seconds, moving figures only when both are known', () => {
    const base = { startTime: at('2024-06-01T05:30:00Z'), distance: 20_000, duration: 4000, elevationGain: null, maxSpeed: 12, avgSpeed: Number.NaN };
    const rows: [why: string, measures: Partial<TrackMeasures>, moving: [number, number]][] = [
      ['both moving figures', { movingTime: 3600, movingDistance: 19_000 }, [3600, 19_000]],
      ['moving time alone', { movingTime: 3600 }, [4000, 20_000]],
      ['no moving figures', {}, [4000, 20_000]],
      ['no times at all', { duration: null, startTime: null }, [0, 0]],
    ];
    for (const [why, measures, [movingTime, movingDistance]] of rows) {
      const ride = inZone('UTC', () => rideOf(track('t', { ...base, ...measures })));
      assert.deepEqual([ride.movingTime, ride.movingDistance], [movingTime, movingDistance], why);
    }
    const ride = inZone('UTC', () => rideOf(track('t', base)));
    assert.deepEqual([ride.distance, ride.elevationGain, ride.maxSpeed, ride.avgSpeed, ride.when?.hour, isEarly(ride.when!)], [20_000, 0, 12, null, 5.5, true]);
  });
});
