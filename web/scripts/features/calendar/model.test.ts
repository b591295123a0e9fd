// The calendar's year: rides grouped by local day (also across a change of summer time), colour
// steps from quartiles, the grid of weeks and the exported image's size.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  busiestDay, calendarYear, cellOrigin, dayAt, exportSize, gridSize, GRID, modeFigure, monthColumns, stepBounds, stepColor,
  stepOf, summaryItems, weekCount,
} from './model.ts';
import { dayOfDate } from '../../rides/days.ts';
import { timedRides, type Ride, type TimedRide } from '../../rides/ride.ts';
import { rideOnDay } from '../../testing/rides.ts';
import type { Track, TrackMeasures } from '../../core/track.ts';

process.env['TZ'] = 'Europe/Berlin';

function ride(day: number, distance: number, extra: Partial<Ride> = {}): TimedRide {
  return rideOnDay(day, { id: `r${day}-${distance}`, distance, ...extra });
}

function timedTrack(id: string, startIso: string, distance: number): Track {
  const measures: TrackMeasures = {
    pointCount: 2, startTime: Date.parse(startIso) / 1000, duration: 3600, distance, movingTime: 3000, movingDistance: distance,
    avgSpeed: null, maxSpeed: null, elevationGain: 100, elevationLoss: null, minElevation: null, maxElevation: null,
  };
  return {
    id, name: id, fileName: id, fingerprint: id, loadIndex: 0, color: '#000000', individualColor: '#000000', visible: true, measures,
    points: { lat: new Float64Array(), lon: new Float64Array(), ele: new Float32Array(), time: new Float64Array(), segmentStarts: new Uint32Array([0]) },
  };
}

describe('a year of days', () => {
  test('rides are grouped by their local day, across midnight and the 25-hour day of October', () => {
    const rides = timedRides([
      timedTrack('a', '2024-10-26T21:30:00Z', 10_000), // 23:30 summer time, the 26th
      timedTrack('b', '2024-10-26T22:30:00Z', 20_000), // 00:30 summer time, the 27th
      timedTrack('c', '2024-10-27T22:30:00Z', 30_000), // 23:30 winter time, still the 27th
      timedTrack('d', '2024-10-27T23:00:00Z', 40_000), // midnight, the 28th
      timedTrack('e', '2023-12-31T23:30:00Z', 50_000), // 00:30 on New Year's Day 2024
    ]);
    const year = calendarYear(rides, 2024);
    const byDate = [...year.days.values()].map((d) => [d.day - year.firstDay, d.rides.map((r) => r.id)]);
    const ordinal = (month: number, date: number) => dayOfDate(2024, month, date) - year.firstDay;
    assert.deepEqual(byDate, [
      [0, ['e']],
      [ordinal(9, 26), ['a']],
      [ordinal(9, 27), ['b', 'c']],
      [ordinal(9, 28), ['d']],
    ]);
    assert.equal(year.days.get(dayOfDate(2024, 9, 27))!.totals.distance, 50_000);
    assert.equal(year.totals.rides, 5);
    assert.equal(year.longestStreak, 3);
    assert.equal(calendarYear(rides, 2023).totals.rides, 0);
  });

  test('the busiest day in each mode, the earliest among equals', () => {
    const rides = [
      ride(dayOfDate(2024, 0, 5), 50, { elevationGain: 10 }),
      ride(dayOfDate(2024, 0, 6), 30, { elevationGain: 900, movingTime: 10 }),
      ride(dayOfDate(2024, 0, 6), 30, { movingTime: 10 }),
      ride(dayOfDate(2024, 0, 7), 61, { movingTime: 20 }),
    ];
    const year = calendarYear(rides, 2024);
    const busiest = (mode: Parameters<typeof busiestDay>[1]) => busiestDay(year, mode)!.day - year.firstDay;
    // 6 January: two rides of 30, 900 m, 20 s; 7 January: 61 m, 20 s (as long as the 6th, but later).
    assert.deepEqual([busiest('distance'), busiest('time'), busiest('elevation'), busiest('rides')], [6, 5, 5, 5]);
    assert.equal(modeFigure('rides', year.days.get(dayOfDate(2024, 0, 6))!.totals), 2);
  });

  test('the summary adds up the year: distance, not the distance covered while moving', () => {
    const rides = [ride(dayOfDate(2024, 0, 5), 50_000, { movingDistance: 40_000, movingTime: 7200 }), ride(dayOfDate(2024, 3, 1), 20_000, { movingDistance: 20_000 })];
    const items = Object.fromEntries(summaryItems(calendarYear(rides, 2024), 'distance').map((i) => [i.label, i.value]));
    assert.deepEqual([items['Rides'], items['Active days'], items['Distance']], ['2', '2', '70.0 km']);
  });
});

describe('colour steps', () => {
  const cases: [figures: number[], bounds: number[]][] = [
    [[], []],
    [[0, 0], []],
    [[5], [5]],
    [[4, 1, 3, 2], [1, 2, 3, 4]],
    [[1, 2, 3, 4, 5, 6, 7, 8], [2, 4, 6, 8]],
    [[3, 3, 3, 3, 10], [3, 10]],
    [[7, 0, 7, 7], [7]],
    [[1, 100, 2, 3, 4, 5, 6, 7, 8, 9, 10], [3, 6, 9, 100]],
  ];
  for (const [figures, bounds] of cases) {
    test(`quartile bounds of [${figures.join(', ')}]`, () => assert.deepEqual(stepBounds(figures), bounds));
  }

  test('a figure takes the first step whose bound reaches it; the highest step the strongest colour', () => {
    const bounds = [2, 4, 6, 8];
    assert.deepEqual([0, -1, NaN, 1, 2, 2.5, 4, 7.9, 8].map((f) => stepOf(f, bounds)), [0, 0, 0, 1, 1, 2, 2, 4, 4]);
    const palette = ['empty', 'faint', 'light', 'strong', 'strongest'];
    assert.deepEqual([0, 1, 2, 3, 4].map((s) => stepColor(s, 4, palette)), palette);
    assert.deepEqual([0, 1, 2].map((s) => stepColor(s, 2, palette)), ['empty', 'strong', 'strongest']);
    assert.equal(stepColor(1, 1, palette), 'strongest');
  });
});

describe('the grid of weeks', () => {
  const years: [year: number, firstWeekday: string, weeks: number][] = [
    [2024, 'Monday', 53],
    [2023, 'Sunday', 53],
    [2012, 'Sunday, leap year', 54],
    [2021, 'Friday', 53],
  ];
  for (const [year, first, weeks] of years) {
    test(`${year} (starts on ${first}) has ${weeks} week columns; every cell and its gap lead back to its day`, () => {
      const calendar = calendarYear([], year);
      assert.equal(weekCount(calendar), weeks);
      for (let day = calendar.firstDay; day < calendar.firstDay + calendar.dayCount; day++) {
        const { x, y } = cellOrigin(calendar, day);
        assert.equal(dayAt(calendar, x, y), day);
        assert.equal(dayAt(calendar, x + GRID.cell + GRID.gap - 0.01, y + GRID.cell + GRID.gap - 0.01), day);
      }
      const size = gridSize(calendar);
      assert.equal(dayAt(calendar, GRID.left - 1, GRID.top + 1), undefined, 'weekday labels');
      assert.equal(dayAt(calendar, GRID.left + 1, GRID.top - 1), undefined, 'month labels');
      assert.equal(dayAt(calendar, size.width + GRID.gap + 1, GRID.top + 1), undefined, 'right of the grid');
      assert.equal(dayAt(calendar, GRID.left + 1, size.height + GRID.gap + 1), undefined, 'under the grid');
    });
  }

  test('days outside the year in the first and last columns are no days', () => {
    const calendar = calendarYear([], 2023); // 1 January 2023 is a Sunday: row 6 of column 0
    assert.equal(dayAt(calendar, GRID.left + 1, GRID.top + 1), undefined);
    assert.equal(dayAt(calendar, GRID.left + 1, GRID.top + 6 * (GRID.cell + GRID.gap) + 1), calendar.firstDay);
    assert.deepEqual(monthColumns(calendar), [0, 5, 9, 13, 18, 22, 26, 31, 35, 39, 44, 48]);
  });

  test('the exported image: grid, title, summary rows and legend at twice the size', () => {
    const sizes: [year: number, items: number, width: number, height: number][] = [
      [2024, 7, 1846, 582],
      [2024, 4, 1846, 542],
      [2012, 7, 1878, 582],
    ];
    for (const [year, items, width, height] of sizes) assert.deepEqual(exportSize(calendarYear([], year), items), { width, height }, `${year}`);
  });
});
