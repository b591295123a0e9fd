// The figures of the statistics panel and the bottom stats bar, worked out from the loaded rides'
// measures (the per-point work was done by the engine when each ride was read). Pure: no DOM; the
// current time is passed in.
//
// Hidden rides count nowhere here: what the map does not show, the figures leave out too.
// A ride is placed in time by its start; rides without times count only where no time is asked
// (all rides, the totals), never in a time window, an hour or a weekday.
import { MONTHS, short, WEEKDAYS as WEEKDAY_NAMES } from '../../rides/format';
import { sumSurfaceResults, type SurfaceResult } from '../../core/surface-types';
import { rangeHolds, timeRange } from '../../core/time-range';
import type { Track } from '../../core/track';

// The parts of a Track that the statistics read (they count Tracks, not the rides of rides/ride.ts).
export type StatisticsTrack = Pick<Track, 'id' | 'name' | 'measures' | 'visible' | 'surface'>;

/** The rides that the figures count: the visible ones. */
export function countedRides<T extends StatisticsTrack>(rides: readonly T[]): T[] {
  return rides.filter((r) => r.visible);
}

export interface RideRecord {
  readonly id: string;
  readonly name: string;
  readonly value: number;
}

export interface Summary {
  readonly rides: number;
  readonly distance: number; // m
  // Sums and extremes below are null when no ride can give them (no times, no elevations).
  readonly movingTime: number | null; // s
  readonly elevationGain: number | null; // m
  readonly avgSpeed: number | null; // m/s: all moving distance over all moving time
  readonly maxSpeed: number | null; // m/s
  // From the rides that recorded the channel; null when none did.
  readonly avgHeartRate: number | null; // bpm, each ride's mean weighted by its moving time
  readonly avgPower: number | null; // W: all work over the moving time of the rides with work
  readonly maxPower: number | null; // W
  readonly work: number | null; // J
  // Per ride: the sums above over all the rides counted; null where the sum is.
  readonly avgDistance: number | null; // m; null without rides
  readonly avgMovingTime: number | null; // s
  readonly avgElevationGain: number | null; // m
  readonly longest: RideRecord | null; // by distance
  readonly biggestClimb: RideRecord | null; // by elevation gain
  readonly longestTime: RideRecord | null; // by moving time
  readonly activeDays: number | null; // local calendar days on which a ride started
  readonly first: number | null; // start of the earliest ride, s since the epoch
  readonly last: number | null; // start of the latest ride
}

function sumOf(values: readonly (number | null)[]): number | null {
  const known = values.filter((v): v is number => v !== null);
  return known.length ? known.reduce((a, b) => a + b, 0) : null;
}

function best(rides: readonly StatisticsTrack[], value: (r: StatisticsTrack) => number | null): RideRecord | null {
  let top: RideRecord | null = null;
  for (const r of rides) {
    const v = value(r);
    if (v !== null && (top === null || v > top.value)) top = { id: r.id, name: r.name, value: v };
  }
  return top;
}

const dayKey = (seconds: number): number => {
  const d = new Date(seconds * 1000);
  return d.getFullYear() * 10000 + d.getMonth() * 100 + d.getDate();
};

export function summarize(rides: readonly StatisticsTrack[]): Summary {
  const m = rides.map((r) => r.measures);
  const movingTime = sumOf(m.map((x) => x.movingTime));
  const movingDistance = sumOf(m.map((x) => (x.movingTime === null ? null : x.movingDistance)));
  const starts = m.map((x) => x.startTime).filter((t): t is number => t !== null);
  const maxima = m.map((x) => x.maxSpeed).filter((v): v is number => v !== null);
  const distance = m.reduce((sum, x) => sum + x.distance, 0);
  const withHeartRate = m.filter((x) => x.heartRateMean != null && x.movingTime);
  const heartTime = withHeartRate.reduce((sum, x) => sum + x.movingTime!, 0);
  const withWork = m.filter((x) => x.work != null && x.movingTime);
  const work = sumOf(m.map((x) => x.work ?? null));
  const workTime = withWork.reduce((sum, x) => sum + x.movingTime!, 0);
  const powerMaxima = m.map((x) => x.powerMax ?? null).filter((v): v is number => v !== null);
  const elevationGain = sumOf(m.map((x) => x.elevationGain));
  const perRide = (sum: number | null) => (sum === null || rides.length === 0 ? null : sum / rides.length);
  return {
    rides: rides.length,
    distance,
    movingTime,
    elevationGain,
    avgSpeed: movingTime && movingDistance !== null ? movingDistance / movingTime : null,
    maxSpeed: maxima.length ? Math.max(...maxima) : null,
    avgHeartRate: heartTime ? withHeartRate.reduce((sum, x) => sum + x.heartRateMean! * x.movingTime!, 0) / heartTime : null,
    avgPower: workTime ? withWork.reduce((sum, x) => sum + x.work!, 0) / workTime : null,
    maxPower: powerMaxima.length ? Math.max(...powerMaxima) : null,
    work,
    avgDistance: perRide(distance),
    avgMovingTime: perRide(movingTime),
    avgElevationGain: perRide(elevationGain),
    longest: best(rides, (r) => r.measures.distance),
    biggestClimb: best(rides, (r) => r.measures.elevationGain),
    longestTime: best(rides, (r) => r.measures.movingTime),
    activeDays: starts.length ? new Set(starts.map(dayKey)).size : null,
    first: starts.length ? Math.min(...starts) : null,
    last: starts.length ? Math.max(...starts) : null,
  };
}

// The bottom bar's time filter.
export const BAR_FILTERS = ['all', 'last', 'week', 'month', 'year'] as const;
export type BarFilter = (typeof BAR_FILTERS)[number];

export function isBarFilter(value: string): value is BarFilter {
  return (BAR_FILTERS as readonly string[]).includes(value);
}

/**
 * The rides that pass the filter: `all` every one; `last` the one that started last (the last
 * loaded when none has a time); `week`, `month`, `year` those that started in the last 7, 30 or
 * 365 days.
 */
export function filterRides<T extends StatisticsTrack>(rides: readonly T[], filter: BarFilter, now: Date): T[] {
  switch (filter) {
    case 'all':
      return [...rides];
    case 'last': {
      let latest: T | undefined;
      for (const r of rides) {
        const t = r.measures.startTime;
        if (t !== null && (latest === undefined || t >= latest.measures.startTime!)) latest = r;
      }
      latest ??= rides[rides.length - 1];
      return latest ? [latest] : [];
    }
    default: {
      const range = timeRange(filter, now);
      return rides.filter((r) => r.measures.startTime !== null && rangeHolds(range, r.measures.startTime));
    }
  }
}

export interface SurfaceAggregate {
  readonly analysed: number; // rides with a surface result
  readonly result: SurfaceResult; // every type, summed over the analysed rides
}

/** The surface results of the rides summed per type; rides without a result add nothing. */
export function surfaceAggregate(rides: readonly StatisticsTrack[]): SurfaceAggregate {
  const analysed = rides.filter((r) => r.surface);
  return { analysed: analysed.length, result: sumSurfaceResults(analysed.map((r) => r.surface)) };
}

export interface Column {
  readonly start: number; // s since the epoch, local midnight that opens the column
  readonly label: string;
  readonly rides: number;
  readonly distance: number; // m
  readonly movingDistance: number; // m, of the rides with a moving time
  readonly movingTime: number; // s
}

const monthName = (d: Date): string => short(MONTHS[d.getMonth()]!);

// The furthest from the epoch a date can be, in seconds.
const MAX_DATE_SECONDS = 8.64e12;

// Adds each timed ride to the column it started in; `columnOf` gives its index or -1.
function fillColumns(rides: readonly StatisticsTrack[], starts: readonly Date[], label: (d: Date) => string, columnOf: (t: number) => number): Column[] {
  const columns = starts.map((d) => ({ start: d.getTime() / 1000, label: label(d), rides: 0, distance: 0, movingDistance: 0, movingTime: 0 }));
  for (const r of rides) {
    const t = r.measures.startTime;
    if (t === null) continue;
    const c = columns[columnOf(t)];
    if (!c) continue;
    c.rides++;
    c.distance += r.measures.distance;
    if (r.measures.movingTime !== null) {
      c.movingTime += r.measures.movingTime;
      c.movingDistance += r.measures.movingDistance ?? 0;
    }
  }
  return columns;
}

/** Distance per calendar month: the `count` months up to the one of the latest ride; none without times. */
export function monthlyColumns(rides: readonly StatisticsTrack[], count = 12): Column[] {
  // Only a time a date can hold names a month (a time beyond it falls in no column).
  const times = rides.map((r) => r.measures.startTime).filter((t): t is number => t !== null && Math.abs(t) <= MAX_DATE_SECONDS);
  const latest = Math.max(...times);
  if (!Number.isFinite(latest)) return [];
  const end = new Date(latest * 1000);
  const starts = Array.from({ length: count }, (_, i) => new Date(end.getFullYear(), end.getMonth() - (count - 1 - i), 1));
  const index = (t: number) => {
    const d = new Date(t * 1000);
    return (d.getFullYear() - starts[0]!.getFullYear()) * 12 + d.getMonth() - starts[0]!.getMonth();
  };
  return fillColumns(rides, starts, monthName, index);
}

// The activity charts' ranges: a number of weeks up to the current one, or all weeks since the
// first ride (at most ten years of them).
export const CHART_RANGES = ['12w', '26w', '52w', 'all'] as const;
export type ChartRange = (typeof CHART_RANGES)[number];
const RANGE_WEEKS: Readonly<{ [K in ChartRange]: number }> = { '12w': 12, '26w': 26, '52w': 52, all: 520 };

export function isChartRange(value: string): value is ChartRange {
  return (CHART_RANGES as readonly string[]).includes(value);
}

function mondayOf(seconds: number): Date {
  const d = new Date(seconds * 1000);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - ((d.getDay() + 6) % 7));
}

/** One column per week (Monday to Sunday, local time) of the range, up to the week of `now`. */
export function weeklyColumns(rides: readonly StatisticsTrack[], range: ChartRange, now: Date): Column[] {
  const last = mondayOf(now.getTime() / 1000);
  let count = RANGE_WEEKS[range];
  if (range === 'all') {
    const first = Math.min(...rides.map((r) => r.measures.startTime ?? Infinity));
    if (!Number.isFinite(first)) return [];
    const weeks = Math.round((last.getTime() - mondayOf(first).getTime()) / (7 * 86400000)) + 1;
    count = Math.min(count, Math.max(1, weeks));
  }
  const starts = Array.from({ length: count }, (_, i) => new Date(last.getFullYear(), last.getMonth(), last.getDate() - 7 * (count - 1 - i)));
  const firstStart = starts[0]!.getTime();
  // Whole days between Mondays, rounded: a change to or from summer time moves midnight by an hour.
  const index = (t: number) => Math.floor(Math.round((mondayOf(t).getTime() - firstStart) / 86400000) / 7);
  return fillColumns(rides, starts, (d) => `${d.getDate()} ${monthName(d)}`, index);
}

/** The series that the activity charts draw from the columns. */
export function activitySeries(columns: readonly Column[]): { distanceKm: number[]; speedKmh: number[]; cumulativeKm: number[]; hours: number[] } {
  let sum = 0;
  return {
    distanceKm: columns.map((c) => c.distance / 1000),
    speedKmh: columns.map((c) => (c.movingTime > 0 ? (3.6 * c.movingDistance) / c.movingTime : NaN)),
    cumulativeKm: columns.map((c) => (sum += c.distance / 1000)),
    hours: columns.map((c) => c.movingTime / 3600),
  };
}

// The activity patterns: rides by hour of the day, weekday, distance band and speed band.
export const WEEKDAYS = WEEKDAY_NAMES.map(short);
export const DISTANCE_BANDS = { edges: [10, 25, 50, 100], labels: ['<10', '10–25', '25–50', '50–100', '100+'] }; // km
export const SPEED_BANDS = { edges: [15, 20, 25, 30], labels: ['<15', '15–20', '20–25', '25–30', '30+'] }; // km/h

export interface Patterns {
  readonly hour: number[]; // 24 entries, by local hour of the start
  readonly weekday: number[]; // 7 entries, Monday first
  readonly distance: number[]; // one entry per distance band
  readonly speed: number[]; // one entry per speed band
}

const band = (value: number, edges: readonly number[]): number => {
  const i = edges.findIndex((edge) => value < edge);
  return i < 0 ? edges.length : i;
};

export function patterns(rides: readonly StatisticsTrack[]): Patterns {
  const p: Patterns = {
    hour: new Array<number>(24).fill(0),
    weekday: new Array<number>(7).fill(0),
    distance: new Array<number>(DISTANCE_BANDS.labels.length).fill(0),
    speed: new Array<number>(SPEED_BANDS.labels.length).fill(0),
  };
  for (const { measures } of rides) {
    if (measures.startTime !== null) {
      const d = new Date(measures.startTime * 1000);
      p.hour[d.getHours()]!++;
      p.weekday[(d.getDay() + 6) % 7]!++;
    }
    p.distance[band(measures.distance / 1000, DISTANCE_BANDS.edges)]!++;
    if (measures.avgSpeed !== null) p.speed[band(measures.avgSpeed * 3.6, SPEED_BANDS.edges)]!++;
  }
  return p;
}
