// Local calendar days: a day is numbered by the days from 1970-01-01 to its date in the local
// calendar; the number names a date, not an instant, so a day is one step whatever its length in
// hours. Pure: no DOM, so node tests it.

export const DAY_MS = 86_400_000;

export interface CalendarDate {
  readonly year: number;
  readonly month: number; // 0 = January
  readonly date: number; // 1 to 31
  readonly weekday: number; // 0 = Monday … 6 = Sunday
}

/** The local calendar day of an instant (seconds since the Unix epoch). */
export function dayNumber(seconds: number): number {
  const local = new Date(seconds * 1000);
  return dayOfDate(local.getFullYear(), local.getMonth(), local.getDate());
}

/** The day of a calendar date; months and dates out of range roll over (month 12 is next January). */
export function dayOfDate(year: number, month: number, date: number): number {
  const utc = new Date(0);
  utc.setUTCFullYear(year, month, date);
  return Math.round(utc.getTime() / DAY_MS);
}

export function dateOfDay(day: number): CalendarDate {
  const utc = new Date(day * DAY_MS);
  return { year: utc.getUTCFullYear(), month: utc.getUTCMonth(), date: utc.getUTCDate(), weekday: weekdayOf(day) };
}

/** 0 = Monday … 6 = Sunday (day 0, 1970-01-01, was a Thursday). */
export function weekdayOf(day: number): number {
  return (((day + 3) % 7) + 7) % 7;
}

/** The instant at which the local day begins, in seconds (its midnight, or the first hour after). */
export function dayStart(day: number): number {
  const { year, month, date } = dateOfDay(day);
  const local = new Date(2000, 0, 1);
  local.setFullYear(year, month, date);
  local.setHours(0, 0, 0, 0);
  return local.getTime() / 1000;
}

export function daysInYear(year: number): number {
  return dayOfDate(year + 1, 0, 1) - dayOfDate(year, 0, 1);
}
