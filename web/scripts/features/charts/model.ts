// The charts preview's model: the columns of each range, the period a card's metric covers and
// the one before it, trends, and the activity patterns (start hour, weekday, ride length).
// Pure: no DOM; days are local calendar days (rides/rides), so node tests it.
import { dateOfDay, dayOfDate, weekdayOf } from '../../rides/days';
import type { TimedRide } from '../../rides/ride';
import { addRide, emptyTotals, type Totals } from '../../rides/totals';
import { MONTHS, short } from '../../rides/format';

export const RANGES = ['week', 'month', 'year'] as const;
export type Range = (typeof RANGES)[number];

export function isRange(value: string): value is Range {
  return (RANGES as readonly string[]).includes(value);
}

// Days from `start` up to, not including, `end` (day numbers).
export interface Period {
  readonly start: number;
  readonly end: number;
}

export interface Column extends Period {
  readonly label: string; // under the column
  readonly title: string; // the tooltip's head
}

// Columns per range: the last 12 weeks (Monday to Sunday) and the last 12 months, each up to the
// one holding today, or every year from the first with rides to this one.
export const COLUMN_COUNT = { week: 12, month: 12 } as const;

const weekStart = (day: number): number => day - weekdayOf(day);

function weekColumn(start: number): Column {
  const d = dateOfDay(start);
  return { start, end: start + 7, label: `${d.date} ${short(MONTHS[d.month]!)}`, title: `Week of ${d.date} ${short(MONTHS[d.month]!)} ${d.year}` };
}

function monthColumn(year: number, month: number): Column {
  const start = dayOfDate(year, month, 1);
  const d = dateOfDay(start);
  return { start, end: dayOfDate(d.year, d.month + 1, 1), label: short(MONTHS[d.month]!), title: `${MONTHS[d.month]} ${d.year}` };
}

function yearColumn(year: number): Column {
  return { start: dayOfDate(year, 0, 1), end: dayOfDate(year + 1, 0, 1), label: String(year), title: String(year) };
}

/**
 * The columns of the range at `today`, oldest first, and the column before the first (which the
 * first column's tooltip compares against). `firstYear` is the first year with rides.
 */
export function chartColumns(range: Range, today: number, firstYear: number | undefined): { columns: Column[]; before: Column } {
  const { year, month } = dateOfDay(today);
  let all: Column[];
  switch (range) {
    case 'week':
      all = Array.from({ length: COLUMN_COUNT.week + 1 }, (_, i) => weekColumn(weekStart(today) - 7 * (COLUMN_COUNT.week - i)));
      break;
    case 'month':
      all = Array.from({ length: COLUMN_COUNT.month + 1 }, (_, i) => monthColumn(year, month - COLUMN_COUNT.month + i));
      break;
    case 'year': {
      const first = Math.min(firstYear ?? year, year);
      all = Array.from({ length: year - first + 2 }, (_, i) => yearColumn(first - 1 + i));
      break;
    }
  }
  return { columns: all.slice(1), before: all[0]! };
}

/**
 * The period a card's metric covers at `today` and the previous period of the same length: the
 * chart's 12 weeks or 12 months up to today and the as many days before them; in the year range,
 * this year up to today and the same days of last year.
 */
export function metricPeriods(range: Range, today: number): { current: Period; previous: Period } {
  const end = today + 1;
  if (range === 'year') {
    const start = dayOfDate(dateOfDay(today).year, 0, 1);
    const lastYear = dayOfDate(dateOfDay(today).year - 1, 0, 1);
    return { current: { start, end }, previous: { start: lastYear, end: lastYear + (end - start) } };
  }
  const start = chartColumns(range, today, undefined).columns[0]!.start;
  return { current: { start, end }, previous: { start: start - (end - start), end: start } };
}


const dayText = (day: number): string => {
  const d = dateOfDay(day);
  return `${d.date} ${short(MONTHS[d.month]!)} ${d.year}`;
};

/**
 * The day the charts count back from: today, or the day of the latest ride when every ride is
 * older than the range's period up to today (the last 12 weeks or months, this year), so that a
 * library of past seasons shows its own last weeks rather than empty ones.
 */
export function chartDay(range: Range, rides: readonly TimedRide[], today: number): number {
  let latest = -Infinity;
  for (const ride of rides) latest = Math.max(latest, ride.when.day);
  if (!Number.isFinite(latest) || latest >= metricPeriods(range, today).current.start) return today;
  return Math.min(today, latest);
}

// How each range names its metric period (up to `day`, which is today or the latest ride's day)
// and the one before it.
export const PERIOD_WORDS: Readonly<Record<Range, { current: (day: number, today: number) => string; previous: (day: number) => string; column: string }>> = {
  week: { current: (day, today) => (day === today ? 'Last 12 weeks' : `12 weeks to ${dayText(day)}`), previous: () => 'in the 12 weeks before', column: 'week' },
  month: { current: (day, today) => (day === today ? 'Last 12 months' : `12 months to ${dayText(day)}`), previous: () => 'in the 12 months before', column: 'month' },
  year: {
    current: (day, today) => (day === today ? 'This year' : `${dateOfDay(day).year} to ${dayText(day).replace(/ \d+$/, '')}`),
    previous: (day) => `by this day of ${dateOfDay(day).year - 1}`,
    column: 'year',
  },
};

export const inPeriod = (ride: TimedRide, period: Period): boolean => ride.when.day >= period.start && ride.when.day < period.end;

export function ridesIn(rides: readonly TimedRide[], period: Period): TimedRide[] {
  return rides.filter((r) => inPeriod(r, period));
}

/** The rides added up per column. */
export function columnTotals(rides: readonly TimedRide[], columns: readonly Period[]): Totals[] {
  const totals = columns.map(emptyTotals);
  for (const ride of rides) {
    const i = columns.findIndex((c) => inPeriod(ride, c));
    if (i >= 0) addRide(totals[i]!, ride);
  }
  return totals;
}

// ---- Trends --------------------------------------------------------------------------------

export type Trend = 'up' | 'down' | 'flat';

// A change within this share of the earlier figure counts as no change.
export const FLAT_WITHIN = 0.03;

/**
 * How a figure changed from an earlier one: the share of change (null when there was nothing
 * before to compare with) and its direction, flat within ±3 %. Null figures count as nothing.
 */
export function trendOf(current: number | null, previous: number | null): { trend: Trend; change: number | null } {
  const now = current ?? 0;
  const before = previous ?? 0;
  if (before <= 0) return { trend: now > 0 ? 'up' : 'flat', change: null };
  const change = (now - before) / before;
  return { trend: Math.abs(change) <= FLAT_WITHIN + 1e-12 ? 'flat' : change > 0 ? 'up' : 'down', change };
}

/** "▲ 12%", "▼ 4%", "● 2%", "▲ new" or "● no change" for a trend. */
export function trendText({ trend, change }: { trend: Trend; change: number | null }): string {
  const arrow = trend === 'up' ? '▲' : trend === 'down' ? '▼' : '●';
  if (change === null) return trend === 'up' ? `${arrow} new` : `${arrow} no change`;
  return `${arrow} ${Math.round(Math.abs(change) * 100)}%`;
}

// ---- Patterns ------------------------------------------------------------------------------

/** Rides by the local hour of their start, 0 to 23. */
export function startHours(rides: readonly TimedRide[]): number[] {
  const hours = new Array<number>(24).fill(0);
  for (const ride of rides) hours[new Date(ride.start * 1000).getHours()]!++;
  return hours;
}

/** Distance in metres by the weekday of the start, Monday first. */
export function weekdayDistance(rides: readonly TimedRide[]): number[] {
  const days = new Array<number>(7).fill(0);
  for (const ride of rides) days[weekdayOf(ride.when.day)]! += ride.distance;
  return days;
}

// Ride lengths in kilometres: each band holds the rides from its lower bound up to the next one.
export const DISTANCE_BANDS = [0, 20, 40, 60, 100] as const;

export function bandLabel(i: number): string {
  const low = DISTANCE_BANDS[i]!;
  const high = DISTANCE_BANDS[i + 1];
  return high === undefined ? `${low}+ km` : `${low}–${high} km`;
}

/** Rides by length band. */
export function distanceBands(rides: readonly TimedRide[]): number[] {
  const bands = new Array<number>(DISTANCE_BANDS.length).fill(0);
  for (const ride of rides) {
    const km = ride.distance / 1000;
    let i = DISTANCE_BANDS.length - 1;
    while (i > 0 && km < DISTANCE_BANDS[i]!) i--;
    bands[i]!++;
  }
  return bands;
}

/** The column with the highest value above 0 (the latest among equals), or undefined. */
export function peakOf(values: readonly number[]): number | undefined {
  let peak: number | undefined;
  values.forEach((v, i) => {
    if (v > 0 && (peak === undefined || v >= values[peak]!)) peak = i;
  });
  return peak;
}
