// The charts preview: columns per range, the metric's period and the one before it, trends with
// their ±3 % flat band, the patterns, and the cards built from them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chartColumns, distanceBands, inPeriod, metricPeriods, peakOf, startHours, trendOf, trendText, weekdayDistance } from './model.ts';
import { buildCards } from './cards.ts';
import { dateOfDay, dayOfDate } from '../../rides/days.ts';
import type { Ride, TimedRide } from '../../rides/ride.ts';
import { timedRide } from '../../testing/rides.ts';

process.env['TZ'] = 'Europe/Berlin';

const iso = (day: number): string => {
  const d = dateOfDay(day);
  return `${d.year}-${String(d.month + 1).padStart(2, '0')}-${String(d.date).padStart(2, '0')}`;
};

function ride(startIso: string, km: number, extra: Partial<Ride> = {}): TimedRide {
  return timedRide(Date.parse(startIso) / 1000, { id: startIso, name: `ride ${startIso}`, distance: km * 1000, movingTime: 3600, movingDistance: km * 1000, ...extra });
}

// Wednesday 10 June 2026.
const TODAY = dayOfDate(2026, 5, 10);

describe('columns and periods', () => {
  test('weeks: the 12 weeks from Monday to Sunday up to this one, and the week before', () => {
    const { columns, before } = chartColumns('week', TODAY, 2020);
    assert.equal(columns.length, 12);
    assert.deepEqual([iso(columns[11]!.start), iso(columns[11]!.end)], ['2026-06-08', '2026-06-15']);
    assert.deepEqual([iso(columns[0]!.start), iso(before.start), iso(before.end)], ['2026-03-23', '2026-03-16', '2026-03-23']);
    assert.equal(columns[11]!.title, 'Week of 8 Jun 2026');
    assert.equal(columns[11]!.label, '8 Jun');
  });

  test('months: the 12 months up to this one across the turn of the year; years: from the first ride', () => {
    const months = chartColumns('month', TODAY, 2020);
    assert.deepEqual(months.columns.map((c) => c.label), ['Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec', 'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun']);
    assert.deepEqual([iso(months.columns[5]!.start), iso(months.columns[5]!.end), months.columns[5]!.title], ['2025-12-01', '2026-01-01', 'December 2025']);
    assert.equal(months.before.title, 'June 2025');
    const years = chartColumns('year', TODAY, 2023);
    assert.deepEqual([years.columns.map((c) => c.label), years.before.label], [['2023', '2024', '2025', '2026'], '2022']);
    assert.deepEqual(chartColumns('year', TODAY, undefined).columns.map((c) => c.label), ['2026'], 'without rides: this year');
  });

  test('a metric covers the chart up to today and compares with as many days before it', () => {
    const cases: [range: 'week' | 'month' | 'year', current: [string, string], previous: [string, string]][] = [
      ['week', ['2026-03-23', '2026-06-11'], ['2026-01-02', '2026-03-23']],
      ['month', ['2025-07-01', '2026-06-11'], ['2024-07-21', '2025-07-01']],
      ['year', ['2026-01-01', '2026-06-11'], ['2025-01-01', '2025-06-11']],
    ];
    for (const [range, current, previous] of cases) {
      const periods = metricPeriods(range, TODAY);
      assert.deepEqual([iso(periods.current.start), iso(periods.current.end)], current, range);
      assert.deepEqual([iso(periods.previous.start), iso(periods.previous.end)], previous, range);
      assert.equal(periods.current.end - periods.current.start, periods.previous.end - periods.previous.start, `${range}: same length`);
    }
  });
});

describe('trends', () => {
  const cases: [current: number | null, previous: number | null, trend: string, text: string][] = [
    [100, 100, 'flat', '● 0%'],
    [103, 100, 'flat', '● 3%'],
    [97, 100, 'flat', '● 3%'],
    [103.1, 100, 'up', '▲ 3%'],
    [96.9, 100, 'down', '▼ 3%'],
    [150, 100, 'up', '▲ 50%'],
    [0, 100, 'down', '▼ 100%'],
    [5, 0, 'up', '▲ new'],
    [0, 0, 'flat', '● no change'],
    [null, null, 'flat', '● no change'],
    [null, 10, 'down', '▼ 100%'],
  ];
  for (const [current, previous, trend, text] of cases) {
    test(`${current} after ${previous}: ${trend}`, () => {
      const result = trendOf(current, previous);
      assert.equal(result.trend, trend);
      assert.equal(trendText(result), text);
    });
  }
});

describe('patterns', () => {
  test('start hours in local time, distance by weekday, rides by length band, the peak', () => {
    const rides = [
      ride('2026-06-06T21:30:00Z', 19.9), // Saturday 23:30 in Berlin
      ride('2026-06-06T22:30:00Z', 20), // Sunday 00:30
      ride('2026-06-08T06:00:00Z', 59.9), // Monday 08:00
      ride('2026-06-09T06:15:00Z', 100), // Tuesday 08:15
    ];
    const hours = startHours(rides);
    assert.deepEqual([hours[23], hours[0], hours[8], hours.reduce((a, b) => a + b)], [1, 1, 2, 4]);
    assert.deepEqual(weekdayDistance(rides), [59_900, 100_000, 0, 0, 0, 19_900, 20_000]);
    assert.deepEqual(distanceBands(rides), [1, 1, 1, 0, 1]);
    assert.equal(peakOf([0, 3, 1, 3]), 3, 'the latest of equal peaks');
    assert.equal(peakOf([0, 0]), undefined);
  });
});

describe('cards', () => {
  const rides = [
    ride('2026-06-09T06:00:00Z', 50, { elevationGain: 500 }), // this week
    ride('2026-06-02T06:00:00Z', 30), // last week
    ride('2026-01-15T10:00:00Z', 20), // the 12 weeks before
  ];

  test('series in the stack, patterns in the grid; the metric, its comparison, peak and tooltips', () => {
    const cards = buildCards('week', rides, TODAY, 2026);
    assert.deepEqual(cards.map((c) => [c.key, c.arrangement]), [
      ['distance', 'stack'], ['time', 'stack'], ['elevation', 'stack'], ['rides', 'stack'], ['speed', 'stack'],
      ['hours', 'grid'], ['weekdays', 'grid'], ['lengths', 'grid'],
    ]);
    const distance = cards[0]!;
    assert.deepEqual(distance.metric, { label: 'Last 12 weeks', value: '80.0 km', trend: 'up', trendText: '▲ 300%', compare: 'vs 20.0 km in the 12 weeks before' });
    assert.deepEqual(distance.peak, { index: 11, label: 'Peak week', value: '50.0 km', sub: 'Week of 8 Jun 2026' });
    assert.deepEqual(distance.columns[11], { label: '8 Jun', value: 50_000, head: 'Week of 8 Jun 2026', valueText: '50.0 km', diff: { trend: 'up', text: '▲ 67% vs previous week' } });
    assert.deepEqual(distance.columns[0]!.diff, { trend: 'flat', text: '● no change vs previous week' });
    assert.equal(distance.footer.text, '6.7 km per week on average');

    const lengths = cards[7]!;
    assert.deepEqual([lengths.metric.value, lengths.metric.compare], ['40.0 km', 'vs 20.0 km in the 12 weeks before']);
    assert.deepEqual(lengths.peak, { index: 2, label: 'Most common', value: '40–60 km', sub: '1 ride' });
  });

  test('a library whose rides all lie in past years counts back from its latest ride, not from today', () => {
    const old = [ride('2023-12-17T08:00:00Z', 56), ride('2023-11-03T08:00:00Z', 20), ride('2022-07-01T08:00:00Z', 30)];
    const week = buildCards('week', old, TODAY, 2022)[0]!;
    assert.equal(week.metric.label, '12 weeks to 17 Dec 2023');
    assert.deepEqual([week.columns[0]!.label, week.columns[11]!.label], ['25 Sep', '11 Dec']);
    assert.equal(week.metric.value, '76.0 km');
    const year = buildCards('year', old, TODAY, 2022)[0]!;
    assert.deepEqual(year.columns.map((c) => c.label), ['2022', '2023'], 'no empty years after the last ride');
    assert.equal(year.metric.label, '2023 to 17 Dec');
    assert.equal(year.footer.text, '53.0 km per year on average');
    assert.equal(buildCards('week', old, TODAY, 2022)[5]!.subtitle.endsWith(', 12 weeks to 17 Dec 2023'), true);
    // A ride within the period keeps today as the end, even when it was not today.
    assert.equal(buildCards('month', rides, TODAY, 2026)[0]!.metric.label, 'Last 12 months');
    assert.equal(buildCards('year', [ride('2026-01-02T08:00:00Z', 5)], TODAY, 2026)[0]!.metric.label, 'This year');
  });

  test('without rides every card reads nothing, flat, with no peak', () => {
    for (const card of buildCards('year', [], TODAY, undefined)) {
      assert.equal(card.metric.trend, 'flat', card.key);
      assert.equal(card.peak, undefined, card.key);
      assert.ok(card.columns.every((c) => c.value === 0), card.key);
    }
  });
});

test('a period holds its first day and not the day after its last', () => {
  const period = { start: dayOfDate(2024, 4, 6), end: dayOfDate(2024, 4, 13) };
  const rows: [date: number, inside: boolean][] = [[5, false], [6, true], [12, true], [13, false]];
  for (const [date, inside] of rows) assert.equal(inPeriod(timedRide(Date.UTC(2024, 4, date, 12) / 1000), period), inside, `May ${date}`);
});
