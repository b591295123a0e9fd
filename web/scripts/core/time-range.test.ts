// Bounds of the shared time ranges, at their edges, in a time zone with summer time.
process.env['TZ'] = 'Europe/Prague';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { normalizeDayText, parseDay, rangeCountsUntimed, rangeHolds, rangeMeets, timeRange, type CustomDays, type TimeRangeKind } from './time-range.ts';

// Local wall-clock time in Prague, as seconds since the epoch.
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0): number => new Date(y, mo - 1, d, h, mi, s).getTime() / 1000;

const NOW = new Date(2024, 4, 15, 14, 30, 0); // 15 May 2024, 14:30 CEST
const now = NOW.getTime() / 1000;
const DAY = 86400;

interface Case {
  what: string;
  kind: TimeRangeKind;
  custom?: CustomDays;
  at: number;
  holds: boolean;
}

const cases: Case[] = [
  { what: 'today: its first second', kind: 'today', at: local(2024, 5, 15), holds: true },
  { what: 'today: the last second of yesterday', kind: 'today', at: local(2024, 5, 14, 23, 59, 59), holds: false },
  { what: 'today: its last second, later than now', kind: 'today', at: local(2024, 5, 15, 23, 59, 59), holds: true },
  { what: 'today: midnight that ends it', kind: 'today', at: local(2024, 5, 16), holds: false },
  { what: 'week: exactly 7 days ago', kind: 'week', at: now - 7 * DAY, holds: true },
  { what: 'week: a second more than 7 days ago', kind: 'week', at: now - 7 * DAY - 1, holds: false },
  { what: 'week: a second ago', kind: 'week', at: now - 1, holds: true },
  { what: 'week: a second from now', kind: 'week', at: now + 1, holds: false },
  { what: 'month: exactly 30 days ago', kind: 'month', at: now - 30 * DAY, holds: true },
  { what: 'month: a second more than 30 days ago', kind: 'month', at: now - 30 * DAY - 1, holds: false },
  { what: 'year: 365 days ago, across 29 February', kind: 'year', at: local(2023, 5, 16, 14, 30), holds: true },
  { what: 'year: a second before that', kind: 'year', at: local(2023, 5, 16, 14, 29, 59), holds: false },
  { what: 'all: long ago', kind: 'all', at: local(1990, 1, 1), holds: true },
  { what: 'custom: the first second of the first day', kind: 'custom', custom: { from: '2024-05-01', to: '2024-05-03' }, at: local(2024, 5, 1), holds: true },
  { what: 'custom: the second before it', kind: 'custom', custom: { from: '2024-05-01', to: '2024-05-03' }, at: local(2024, 4, 30, 23, 59, 59), holds: false },
  { what: 'custom: the last second of the last day', kind: 'custom', custom: { from: '2024-05-01', to: '2024-05-03' }, at: local(2024, 5, 3, 23, 59, 59), holds: true },
  { what: 'custom: the midnight after the last day', kind: 'custom', custom: { from: '2024-05-01', to: '2024-05-03' }, at: local(2024, 5, 4), holds: false },
  { what: 'custom: one day from and to', kind: 'custom', custom: { from: '2024-05-02', to: '2024-05-02' }, at: local(2024, 5, 2, 12), holds: true },
  { what: 'custom: open start', kind: 'custom', custom: { from: '', to: '2024-05-03' }, at: local(1990, 1, 1), holds: true },
  { what: 'custom: open start, after the end', kind: 'custom', custom: { from: '', to: '2024-05-03' }, at: local(2024, 5, 4), holds: false },
  { what: 'custom: open end', kind: 'custom', custom: { from: '2024-05-01', to: '' }, at: local(2030, 1, 1), holds: true },
  { what: 'custom: both open', kind: 'custom', custom: { from: '', to: '' }, at: local(2024, 5, 1), holds: true },
  { what: 'custom: from after to holds nothing', kind: 'custom', custom: { from: '2024-05-03', to: '2024-05-01' }, at: local(2024, 5, 2), holds: false },
  { what: 'custom: a day that does not exist leaves that end open', kind: 'custom', custom: { from: '2024-02-30', to: '2024-05-03' }, at: local(1990, 1, 1), holds: true },
];

for (const c of cases) {
  test(`time range ${c.what}`, () => {
    assert.equal(rangeHolds(timeRange(c.kind, NOW, c.custom), c.at), c.holds);
  });
}

test('rolling ranges go back by calendar days, so a change to summer time keeps the wall-clock time', () => {
  const afterChange = new Date(2024, 3, 2, 12, 0, 0); // 2 April, CEST; 31 March was 23 hours long
  assert.equal(timeRange('week', afterChange).start, local(2024, 3, 26, 12));
});

test('points without a time are in no range; they count only in "all"', () => {
  for (const kind of ['today', 'week', 'month', 'year', 'all', 'custom'] as const) {
    const range = timeRange(kind, NOW);
    assert.equal(rangeHolds(range, Number.NaN), false, kind);
    assert.equal(rangeMeets(range, Number.NaN, Number.NaN), false, kind);
    assert.equal(rangeCountsUntimed(range), kind === 'all', kind);
  }
});

test('a stay meets the range when any instant of it is inside', () => {
  const range = timeRange('today', NOW);
  const cases: Array<[number, number, boolean]> = [
    [local(2024, 5, 14, 23), local(2024, 5, 15, 1), true], // over midnight into today
    [local(2024, 5, 14, 20), local(2024, 5, 14, 23), false],
    [local(2024, 5, 15, 23), local(2024, 5, 16, 2), true],
    [local(2024, 5, 16), local(2024, 5, 16, 2), false],
  ];
  for (const [first, last, meets] of cases) assert.equal(rangeMeets(range, first, last), meets, `${first}..${last}`);
});

test('parseDay reads date field values and refuses others', () => {
  assert.deepEqual(parseDay('2024-02-29'), { year: 2024, month: 2, day: 29 });
  for (const bad of ['', '2023-02-29', '2024-13-01', '15.05.2024', '2024-5-1']) assert.equal(parseDay(bad), undefined, bad);
});

test('normalizeDayText reads typed days in the date field form and refuses text that names no day', () => {
  const cases: [string, string | undefined][] = [
    ['', ''],
    ['   ', ''],
    ['2024-05-01', '2024-05-01'],
    [' 2024-5-1 ', '2024-05-01'],
    ['2024/05/01', '2024-05-01'],
    ['2024.5.1', '2024-05-01'],
    ['20240501', '2024-05-01'],
    ['2024-02-29', '2024-02-29'],
    ['2023-02-29', undefined],
    ['2024-13-01', undefined],
    ['2024-05-32', undefined],
    ['01.05.2024', undefined],
    ['2024-05', undefined],
    ['yesterday', undefined],
  ];
  for (const [typed, day] of cases) assert.equal(normalizeDayText(typed), day, typed);
});
