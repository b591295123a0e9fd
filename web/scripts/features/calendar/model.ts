// The calendar heatmap's model: a year of rides by local day, the measure that colours a day, the
// colour steps from the quantiles of the year's ridden days, and the grid of weeks on the canvas.
// Pure: no DOM, so node tests it.
import { formatCount } from '../../core/format';
import { formatDay, formatHours, formatKm, formatMetres, plural } from '../../rides/format';
import { dayOfDate, daysInYear, weekdayOf } from '../../rides/days';
import type { TimedRide } from '../../rides/ride';
import { addRide, emptyTotals, ridesInYear, type Totals } from '../../rides/totals';

export const MODES = [
  { value: 'distance', label: 'Distance' },
  { value: 'time', label: 'Moving time' },
  { value: 'elevation', label: 'Elevation gain' },
  { value: 'rides', label: 'Rides' },
] as const;
export type Mode = (typeof MODES)[number]['value'];

export function isMode(value: string): value is Mode {
  return MODES.some((m) => m.value === value);
}

/** A day's figure in a mode: metres, seconds, metres or rides. */
export function modeFigure(mode: Mode, totals: Totals): number {
  switch (mode) {
    case 'distance':
      return totals.distance;
    case 'time':
      return totals.movingTime;
    case 'elevation':
      return totals.elevationGain;
    case 'rides':
      return totals.rides;
  }
}

/** A figure of a mode as the legend and the tooltip write it. */
export function formatModeFigure(mode: Mode, figure: number): string {
  switch (mode) {
    case 'distance':
      return formatKm(figure);
    case 'time':
      return formatHours(figure);
    case 'elevation':
      return formatMetres(figure);
    case 'rides':
      return formatCount(figure);
  }
}

export interface CalendarDay {
  readonly day: number;
  readonly rides: TimedRide[];
  readonly totals: Totals;
}

export interface CalendarYear {
  readonly year: number;
  readonly firstDay: number; // day number of 1 January
  readonly dayCount: number; // 365 or 366
  readonly days: ReadonlyMap<number, CalendarDay>; // the days with rides, in date order
  readonly totals: Totals;
  readonly longestStreak: number; // most days ridden in a row
}

/** The year's rides (in order of their start) grouped by the local day of their start. */
export function calendarYear(rides: readonly TimedRide[], year: number): CalendarYear {
  const days = new Map<number, CalendarDay>();
  const totals = emptyTotals();
  for (const ride of ridesInYear(rides, year)) {
    let entry = days.get(ride.when.day);
    if (!entry) days.set(ride.when.day, (entry = { day: ride.when.day, rides: [], totals: emptyTotals() }));
    entry.rides.push(ride);
    addRide(entry.totals, ride);
    addRide(totals, ride);
  }
  let longestStreak = 0;
  for (const day of days.keys()) {
    if (days.has(day - 1)) continue;
    let length = 1;
    while (days.has(day + length)) length++;
    longestStreak = Math.max(longestStreak, length);
  }
  return { year, firstDay: dayOfDate(year, 0, 1), dayCount: daysInYear(year), days, totals, longestStreak };
}

/** The ridden day with the highest figure in the mode, the earliest among equals. */
export function busiestDay(calendar: CalendarYear, mode: Mode): CalendarDay | undefined {
  let best: CalendarDay | undefined;
  for (const entry of calendar.days.values()) {
    if (!best || modeFigure(mode, entry.totals) > modeFigure(mode, best.totals)) best = entry;
  }
  return best;
}

export interface SummaryItem {
  readonly label: string;
  readonly value: string;
}

/** The year's figures above the heatmap; the busiest day is the one with the highest figure in the mode. */
export function summaryItems(calendar: CalendarYear, mode: Mode): SummaryItem[] {
  const busiest = busiestDay(calendar, mode);
  return [
    { label: 'Rides', value: formatCount(calendar.totals.rides) },
    { label: 'Active days', value: formatCount(calendar.days.size) },
    { label: 'Distance', value: formatKm(calendar.totals.distance) },
    { label: 'Moving time', value: formatHours(calendar.totals.movingTime) },
    { label: 'Elevation gain', value: formatMetres(calendar.totals.elevationGain) },
    { label: 'Longest streak', value: plural(calendar.longestStreak, 'day') },
    {
      label: 'Busiest day',
      value: busiest ? `${formatDay(busiest.day)} (${formatModeFigure(mode, modeFigure(mode, busiest.totals))})` : '-',
    },
  ];
}

// ---- Colour steps --------------------------------------------------------------------------

export const STEP_COUNT = 4;

/**
 * The upper bounds of the colour steps: the quartiles of the figures of the ridden days (nearest
 * rank), equal bounds merged, in rising order; fewer distinct figures give fewer steps.
 */
export function stepBounds(figures: readonly number[]): number[] {
  const sorted = figures.filter((f) => f > 0).sort((a, b) => a - b);
  const bounds: number[] = [];
  if (sorted.length === 0) return bounds;
  for (let k = 1; k <= STEP_COUNT; k++) {
    const bound = sorted[Math.ceil((k / STEP_COUNT) * sorted.length) - 1]!;
    if (bound !== bounds[bounds.length - 1]) bounds.push(bound);
  }
  return bounds;
}

/** 0 for a day without a figure, else the 1-based step whose bound first reaches the figure. */
export function stepOf(figure: number, bounds: readonly number[]): number {
  if (!(figure > 0)) return 0;
  const i = bounds.findIndex((bound) => figure <= bound);
  return i < 0 ? bounds.length : i + 1;
}

/**
 * The colour of a step out of `stepCount`, from `palette` (the empty day's colour first, then
 * STEP_COUNT colours from faint to strong): the highest step always takes the strongest colour.
 */
export function stepColor(step: number, stepCount: number, palette: readonly string[]): string {
  return step === 0 ? palette[0]! : palette[palette.length - 1 - (stepCount - step)]!;
}

/** The legend's text for each step: its upper bound. */
export function stepLabels(bounds: readonly number[], mode: Mode): string[] {
  return bounds.map((bound) => `≤ ${formatModeFigure(mode, bound)}`);
}

// ---- The grid of weeks ---------------------------------------------------------------------

// Weeks run down the columns, Monday at the top; month names above, weekday names at the left.
export const GRID = { cell: 13, gap: 3, left: 30, top: 18 } as const;
const PITCH = GRID.cell + GRID.gap;

/** The week column and weekday row of a day of the year. */
export function placeOf(calendar: CalendarYear, day: number): { column: number; row: number } {
  return { column: Math.floor((day - calendar.firstDay + weekdayOf(calendar.firstDay)) / 7), row: weekdayOf(day) };
}

export function weekCount(calendar: CalendarYear): number {
  return placeOf(calendar, calendar.firstDay + calendar.dayCount - 1).column + 1;
}

/** The grid's size in layout pixels. */
export function gridSize(calendar: CalendarYear): { width: number; height: number } {
  return { width: GRID.left + weekCount(calendar) * PITCH - GRID.gap, height: GRID.top + 7 * PITCH - GRID.gap };
}

/** The top-left corner of a day's cell. */
export function cellOrigin(calendar: CalendarYear, day: number): { x: number; y: number } {
  const { column, row } = placeOf(calendar, day);
  return { x: GRID.left + column * PITCH, y: GRID.top + row * PITCH };
}

/**
 * The day of the year at a point of the grid, or undefined outside the year's cells. The gap after
 * a cell counts as part of it, so the pointer moving from one day to the next never leaves the days.
 */
export function dayAt(calendar: CalendarYear, x: number, y: number): number | undefined {
  if (x < GRID.left || y < GRID.top) return undefined;
  const column = Math.floor((x - GRID.left) / PITCH);
  const row = Math.floor((y - GRID.top) / PITCH);
  if (row > 6 || column >= weekCount(calendar)) return undefined;
  const day = calendar.firstDay - weekdayOf(calendar.firstDay) + column * 7 + row;
  return day >= calendar.firstDay && day < calendar.firstDay + calendar.dayCount ? day : undefined;
}

/** The week column in which each month begins, January first. */
export function monthColumns(calendar: CalendarYear): number[] {
  return Array.from({ length: 12 }, (_, month) => placeOf(calendar, dayOfDate(calendar.year, month, 1)).column);
}

// ---- The exported image --------------------------------------------------------------------

// The image holds a title line, the summary in rows of four items, the grid and the legend, all
// drawn at twice the layout size.
export const EXPORT = { scale: 2, padding: 24, title: 30, summaryRow: 20, summaryColumns: 4, spacing: 14, legend: 18, minWidth: 600 } as const;

/** The exported image's size in pixels with a summary of `summaryItems` items. */
export function exportSize(calendar: CalendarYear, summaryItems: number): { width: number; height: number } {
  const grid = gridSize(calendar);
  const rows = Math.ceil(summaryItems / EXPORT.summaryColumns);
  const width = Math.max(EXPORT.minWidth, grid.width) + 2 * EXPORT.padding;
  const height = 2 * EXPORT.padding + EXPORT.title + rows * EXPORT.summaryRow + EXPORT.spacing + grid.height + EXPORT.spacing + EXPORT.legend;
  return { width: width * EXPORT.scale, height: height * EXPORT.scale };
}
