// Time ranges shared by the views that filter rides by time (the fog of war, the bottom stats bar,
// the charts). Pure: no DOM, the current time is passed in, so node tests it.
//
// Bounds, in the user's local time:
// - `today`: the local calendar day, from its midnight to the next;
// - `week`, `month`, `year`: the last 7, 30 and 365 days up to now (the same wall-clock time that
//   many calendar days ago, so a change to or from summer time does not shift the start);
// - `custom`: from the start of the first day to the end of the last, both days included; an
//   empty (or unreadable) date leaves that end open;
// - `all`: everything, and the only range in which points without a time count.
// A range holds the instants t with start <= t < end, in seconds since the Unix epoch.

export const TIME_RANGE_KINDS = ['today', 'week', 'month', 'year', 'all', 'custom'] as const;
export type TimeRangeKind = (typeof TIME_RANGE_KINDS)[number];

export interface TimeRange {
  readonly kind: TimeRangeKind;
  readonly start: number; // seconds, included; -Infinity when open
  readonly end: number; // seconds, excluded; Infinity when open
}

/** The days of a custom range as date fields give them ("YYYY-MM-DD"); "" leaves that end open. */
export interface CustomDays {
  readonly from: string;
  readonly to: string;
}

const ROLLING_DAYS: Readonly<Record<'week' | 'month' | 'year', number>> = { week: 7, month: 30, year: 365 };

export function isTimeRangeKind(value: string): value is TimeRangeKind {
  return (TIME_RANGE_KINDS as readonly string[]).includes(value);
}

const seconds = (date: Date): number => date.getTime() / 1000;

function localMidnight(year: number, monthIndex: number, day: number): Date {
  const date = new Date(year, monthIndex, day);
  // Years 0 to 99 would otherwise be read as 1900 to 1999.
  date.setFullYear(year, monthIndex, day);
  return date;
}

/** The calendar day of a date field's value ("2024-05-01"), or undefined when it names none. */
export function parseDay(text: string): { year: number; month: number; day: number } | undefined {
  const match = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return undefined;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = localMidnight(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return undefined;
  return { year, month, day };
}

/**
 * A day as typed into a date field, in the field's own form ("2024-05-01"): '' for a blank field,
 * the day for "2024-05-01", "2024-5-1", "2024/5/1", "2024.5.1" or "20240501", undefined for text
 * that names no day.
 */
export function normalizeDayText(text: string): string | undefined {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  const match = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(trimmed) ?? /^(\d{4})(\d{2})(\d{2})$/.exec(trimmed);
  if (!match) return undefined;
  const day = `${match[1]}-${match[2]!.padStart(2, '0')}-${match[3]!.padStart(2, '0')}`;
  return parseDay(day) ? day : undefined;
}

/** The bounds of the range `kind` at the instant `now`; `custom` reads the two days. */
export function timeRange(kind: TimeRangeKind, now: Date, custom: CustomDays = { from: '', to: '' }): TimeRange {
  switch (kind) {
    case 'all':
      return { kind, start: -Infinity, end: Infinity };
    case 'today': {
      const y = now.getFullYear(), m = now.getMonth(), d = now.getDate();
      return { kind, start: seconds(localMidnight(y, m, d)), end: seconds(localMidnight(y, m, d + 1)) };
    }
    case 'week':
    case 'month':
    case 'year': {
      const start = new Date(now.getTime());
      start.setDate(start.getDate() - ROLLING_DAYS[kind]);
      return { kind, start: seconds(start), end: seconds(now) };
    }
    case 'custom': {
      const from = parseDay(custom.from);
      const to = parseDay(custom.to);
      return {
        kind,
        start: from ? seconds(localMidnight(from.year, from.month - 1, from.day)) : -Infinity,
        end: to ? seconds(localMidnight(to.year, to.month - 1, to.day + 1)) : Infinity,
      };
    }
  }
}

/** Whether the range holds the instant `t` (seconds); an instant without a time (NaN) is in none. */
export function rangeHolds(range: TimeRange, t: number): boolean {
  return t >= range.start && t < range.end;
}

/**
 * Whether something that lasted from `first` to `last` (seconds, first <= last) was in the range
 * at some instant. NaN at either end: not in any range.
 */
export function rangeMeets(range: TimeRange, first: number, last: number): boolean {
  return last >= range.start && first < range.end;
}

/** Whether points without a time count in the range: only in `all`. */
export function rangeCountsUntimed(range: TimeRange): boolean {
  return range.kind === 'all';
}
