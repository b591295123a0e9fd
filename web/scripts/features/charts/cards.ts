// The cards of the charts preview for a range: five activity series in the stack (distance,
// moving time, climbing, rides, average speed) and three patterns in the grid (start hour,
// weekday, ride length), each with its metric, trend, columns, peak and footer. Pure: no DOM.
import { formatCount } from '../../core/format';
import { formatClock, formatHours, formatKm, formatMetres, formatSpeed, plural, WEEKDAYS, short } from '../../rides/format';
import { weekdayOf } from '../../rides/days';
import type { TimedRide } from '../../rides/ride';
import { averageSpeed, topRide, totalsOf, type Totals } from '../../rides/totals';
import {
  bandLabel, chartColumns, chartDay, columnTotals, DISTANCE_BANDS, distanceBands, metricPeriods, peakOf, PERIOD_WORDS, ridesIn, startHours,
  trendOf, trendText, weekdayDistance, type Range, type Trend,
} from './model';

export interface CardColumn {
  readonly label: string;
  readonly value: number; // the bar's height; 0 draws no bar
  readonly head: string; // the tooltip's head
  readonly valueText: string;
  readonly diff: { readonly trend: Trend; readonly text: string };
}

export interface Card {
  readonly key: string;
  readonly arrangement: 'stack' | 'grid';
  readonly icon: string;
  readonly color: string; // the icon tile and the bars
  readonly title: string;
  readonly subtitle: string;
  readonly metric: { label: string; value: string; trend: Trend; trendText: string; compare: string };
  readonly columns: readonly CardColumn[];
  readonly tick: (value: number) => string; // the chart's scale
  readonly peak: { index: number; label: string; value: string; sub: string } | undefined;
  readonly footer: { icon: string; text: string };
}

// One activity series: a figure of a set of rides.
interface Series {
  key: string;
  icon: string;
  color: string;
  title: string;
  subtitle: string;
  figure: (totals: Totals) => number | null;
  format: (value: number | null) => string;
  tick: (value: number) => string;
  footer: (rides: readonly TimedRide[], totals: Totals, columnCount: number, column: string) => { icon: string; text: string };
}

const km = (metres: number) => metres / 1000;
const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);
// Kilometres on a chart's scale: with a decimal while the scale is short, so that its steps differ.
const kmTick = (metres: number): string => (metres > 0 && metres < 10_000 ? `${+km(metres).toFixed(1)}` : formatCount(km(metres)));

const SERIES: readonly Series[] = [
  {
    key: 'distance', icon: '🚴', color: '#3b82f6', title: 'Distance', subtitle: 'Kilometres ridden',
    figure: (t) => t.distance,
    format: (v) => formatKm(v ?? 0),
    tick: kmTick,
    footer: (_, totals, count, column) => ({ icon: '📏', text: `${formatKm(totals.distance / count)} per ${column} on average` }),
  },
  {
    key: 'time', icon: '⏱️', color: '#8b5cf6', title: 'Moving time', subtitle: 'Time in the saddle',
    figure: (t) => t.movingTime,
    format: (v) => formatHours(v ?? 0),
    tick: (v) => (v < 3600 ? `${Math.round(v / 60)} min` : `${+(v / 3600).toFixed(1)} h`),
    footer: (_, totals) => ({
      icon: '🕐',
      text: totals.rides ? `${formatHours(totals.movingTime / totals.rides)} per ride on average` : 'No rides yet',
    }),
  },
  {
    key: 'elevation', icon: '⛰️', color: '#f59e0b', title: 'Elevation gain', subtitle: 'Metres climbed',
    figure: (t) => t.elevationGain,
    format: (v) => formatMetres(v ?? 0),
    tick: (v) => formatCount(v),
    footer: (_, totals) => ({
      icon: '📐',
      text: totals.distance > 0 ? `${formatMetres((totals.elevationGain / totals.distance) * 10_000)} climbed per 10 km` : 'No distance yet',
    }),
  },
  {
    key: 'rides', icon: '📅', color: '#22c55e', title: 'Rides', subtitle: 'Rides started',
    figure: (t) => t.rides,
    format: (v) => formatCount(v ?? 0),
    tick: (v) => (Number.isInteger(v) ? formatCount(v) : ''),
    footer: (rides) => ({ icon: '✅', text: `${plural(new Set(rides.map((r) => r.when.day)).size, 'day')} with a ride` }),
  },
  {
    key: 'speed', icon: '⚡', color: '#ec4899', title: 'Average speed', subtitle: 'Moving speed',
    figure: averageSpeed,
    format: formatSpeed,
    tick: (v) => `${Math.round(v * 3.6)}`,
    footer: (rides) => {
      const fastest = topRide(rides, (r) => (r.movingTime > 0 ? r.movingDistance / r.movingTime : 0));
      return {
        icon: '🏁',
        text: fastest ? `Fastest: ${formatSpeed(fastest.movingDistance / fastest.movingTime)}, ${fastest.name}` : 'No timed rides yet',
      };
    },
  },
];

const PEAK_LABEL: Readonly<Record<Range, string>> = { week: 'Peak week', month: 'Best month', year: 'Best year' };

function seriesCard(series: Series, range: Range, rides: readonly TimedRide[], day: number, today: number, firstYear: number | undefined): Card {
  const { columns, before } = chartColumns(range, day, firstYear);
  const totals = columnTotals(rides, [before, ...columns]);
  const values = totals.map((t) => series.figure(t));
  const periods = metricPeriods(range, day);
  const current = series.figure(totalsOf(ridesIn(rides, periods.current)));
  const previous = series.figure(totalsOf(ridesIn(rides, periods.previous)));
  const trend = trendOf(current, previous);
  const words = PERIOD_WORDS[range];
  const shown = values.slice(1).map((v) => v ?? 0);
  const peak = peakOf(shown);
  const shownRides = ridesIn(rides, { start: columns[0]!.start, end: columns[columns.length - 1]!.end });
  return {
    key: series.key,
    arrangement: 'stack',
    icon: series.icon,
    color: series.color,
    title: series.title,
    subtitle: `${series.subtitle}, by ${words.column}`,
    metric: {
      label: words.current(day, today),
      value: series.format(current),
      trend: trend.trend,
      trendText: trendText(trend),
      compare: `vs ${series.format(previous)} ${words.previous(day)}`,
    },
    columns: columns.map((column, i) => {
      const diff = trendOf(values[i + 1]!, values[i]!);
      return {
        label: column.label,
        value: shown[i]!,
        head: column.title,
        valueText: series.format(values[i + 1]!),
        diff: { trend: diff.trend, text: `${trendText(diff)} vs previous ${words.column}` },
      };
    }),
    tick: series.tick,
    peak: peak === undefined ? undefined : { index: peak, label: PEAK_LABEL[range], value: series.format(shown[peak]!), sub: columns[peak]!.title },
    footer: series.footer(shownRides, totalsOf(shownRides), columns.length, words.column),
  };
}

// One pattern: rides of a period spread over fixed columns.
interface Pattern {
  key: string;
  icon: string;
  color: string;
  title: string;
  subtitle: string;
  labels: readonly string[];
  heads: readonly string[];
  spread: (rides: readonly TimedRide[]) => number[];
  format: (value: number) => string;
  tick: (value: number) => string;
  metricLabel: string;
  metric: (rides: readonly TimedRide[]) => number | null;
  formatMetric: (value: number | null) => string;
  peakLabel: string;
  footer: (rides: readonly TimedRide[]) => { icon: string; text: string };
}

const HOURS = Array.from({ length: 24 }, (_, h) => String(h).padStart(2, '0'));
const ridesText = (n: number) => plural(n, 'ride');
const share = (part: number, whole: number): number | null => (whole > 0 ? part / whole : null);
const percent = (value: number | null) => (value === null ? '-' : `${Math.round(value * 100)}%`);

const PATTERNS: readonly Pattern[] = [
  {
    key: 'hours', icon: '🕐', color: '#06b6d4', title: 'Start time', subtitle: 'Rides by hour of the day',
    labels: HOURS, heads: HOURS.map((h, i) => `${h}:00–${HOURS[(i + 1) % 24]}:00`),
    spread: startHours, format: ridesText, tick: (v) => (Number.isInteger(v) ? formatCount(v) : ''),
    metricLabel: 'Before noon',
    metric: (rides) => share(rides.filter((r) => new Date(r.start * 1000).getHours() < 12).length, rides.length),
    formatMetric: percent,
    peakLabel: 'Busiest hour',
    footer: (rides) => {
      if (rides.length === 0) return { icon: '🌅', text: 'No rides in this period' };
      const clocks = rides.map((r) => formatClock(r.start)).sort();
      return { icon: '🌅', text: `Earliest start ${clocks[0]}, latest ${clocks[clocks.length - 1]}` };
    },
  },
  {
    key: 'weekdays', icon: '📆', color: '#a78bfa', title: 'Weekdays', subtitle: 'Distance by day of the week',
    labels: WEEKDAYS.map(short), heads: WEEKDAYS,
    spread: weekdayDistance, format: formatKm, tick: kmTick,
    metricLabel: 'Weekend share',
    metric: (rides) => {
      const days = weekdayDistance(rides);
      return share(days[5]! + days[6]!, days.reduce((a, b) => a + b, 0));
    },
    formatMetric: percent,
    peakLabel: 'Top day',
    footer: (rides) => {
      const counts = new Array<number>(7).fill(0);
      for (const ride of rides) counts[weekdayOf(ride.when.day)]!++;
      const most = peakOf(counts);
      return { icon: '🗓️', text: most === undefined ? 'No rides in this period' : `Most rides on ${WEEKDAYS[most]}s` };
    },
  },
  {
    key: 'lengths', icon: '📏', color: '#f97316', title: 'Ride lengths', subtitle: 'Rides by distance',
    labels: DISTANCE_BANDS.map((_, i) => bandLabel(i).replace(' km', '')), heads: DISTANCE_BANDS.map((_, i) => bandLabel(i)),
    spread: distanceBands, format: ridesText, tick: (v) => (Number.isInteger(v) ? formatCount(v) : ''),
    metricLabel: 'Average ride',
    metric: (rides) => (rides.length ? totalsOf(rides).distance / rides.length : null),
    formatMetric: (v) => (v === null ? '-' : formatKm(v)),
    peakLabel: 'Most common',
    footer: (rides) => {
      const longest = topRide(rides, (r) => r.distance);
      return { icon: '🏔️', text: longest ? `Longest: ${formatKm(longest.distance)}, ${longest.name}` : 'No rides in this period' };
    },
  },
];

function patternCard(pattern: Pattern, range: Range, rides: readonly TimedRide[], day: number, today: number): Card {
  const periods = metricPeriods(range, day);
  const current = ridesIn(rides, periods.current);
  const previous = ridesIn(rides, periods.previous);
  const values = pattern.spread(current);
  const before = pattern.spread(previous);
  const trend = trendOf(pattern.metric(current), pattern.metric(previous));
  const words = PERIOD_WORDS[range];
  const peak = peakOf(values);
  return {
    key: pattern.key,
    arrangement: 'grid',
    icon: pattern.icon,
    color: pattern.color,
    title: pattern.title,
    subtitle: `${pattern.subtitle}, ${lowerFirst(words.current(day, today))}`,
    metric: {
      label: pattern.metricLabel,
      value: pattern.formatMetric(pattern.metric(current)),
      trend: trend.trend,
      trendText: trendText(trend),
      compare: `vs ${pattern.formatMetric(pattern.metric(previous))} ${words.previous(day)}`,
    },
    columns: values.map((value, i) => {
      const diff = trendOf(value, before[i]!);
      return {
        label: pattern.labels[i]!,
        value,
        head: pattern.heads[i]!,
        valueText: pattern.format(value),
        diff: { trend: diff.trend, text: `${trendText(diff)} vs ${pattern.format(before[i]!)} before` },
      };
    }),
    tick: pattern.tick,
    peak: peak === undefined ? undefined : { index: peak, label: pattern.peakLabel, value: pattern.heads[peak]!, sub: pattern.format(values[peak]!) },
    footer: pattern.footer(current),
  };
}

/**
 * Every card of the range, counting back from today (a day number) or from the latest ride when
 * all are older; `firstYear` is the first year with rides.
 */
export function buildCards(range: Range, rides: readonly TimedRide[], today: number, firstYear: number | undefined): Card[] {
  const day = chartDay(range, rides, today);
  return [
    ...SERIES.map((series) => seriesCard(series, range, rides, day, today, firstYear)),
    ...PATTERNS.map((pattern) => patternCard(pattern, range, rides, day, today)),
  ];
}
