// Rides as the calendar, the year in review and the charts count them: one per Track that has a
// start time, placed on the calendar day of that start in the machine's own time zone, with the
// figures that those views add up. Pure: no DOM, so node tests it.
import type { Track } from '../core/track';

export const DAY_MS = 86_400_000;

// One Track placed in time, with its figures in metres and seconds (0 where the Track has none).
export interface Ride {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  readonly start: number; // seconds since the Unix epoch
  readonly day: number; // local calendar day of the start (see dayNumber)
  readonly distance: number;
  readonly movingTime: number;
  // The distance covered in movingTime, for average speeds.
  readonly movingDistance: number;
  readonly elevationGain: number;
}

/**
 * The rides of the Tracks that have a start time, in order of their start. Moving time falls back
 * to the duration (and the moving distance to the distance) when the Track has no moving figures.
 */
export function ridesOf(tracks: readonly Track[]): Ride[] {
  const rides: Ride[] = [];
  for (const track of tracks) {
    const m = track.measures;
    if (m.startTime === null || !Number.isFinite(m.startTime)) continue;
    const moving = m.movingTime !== null && m.movingDistance !== null;
    rides.push({
      id: track.id,
      name: track.name,
      color: track.color,
      start: m.startTime,
      day: dayNumber(m.startTime),
      distance: m.distance,
      movingTime: (moving ? m.movingTime : m.duration) ?? 0,
      movingDistance: (moving ? m.movingDistance : m.duration !== null ? m.distance : 0) ?? 0,
      elevationGain: m.elevationGain ?? 0,
    });
  }
  return rides.sort((a, b) => a.start - b.start);
}

// ---- Local calendar days -------------------------------------------------------------------
// A day is numbered by the days from 1970-01-01 to its date in the local calendar; the number
// names a date, not an instant, so a day is one step whatever its length in hours.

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

// ---- Years ---------------------------------------------------------------------------------

/** The first and last years with rides, or undefined without rides. */
export function yearSpan(rides: readonly Ride[]): { first: number; last: number } | undefined {
  if (rides.length === 0) return undefined;
  return { first: dateOfDay(rides[0]!.day).year, last: dateOfDay(rides[rides.length - 1]!.day).year };
}

/**
 * The year `delta` years from `year`, kept within the years with rides; without rides the year
 * stays where it is.
 */
export function stepYear(year: number, delta: number, span: { first: number; last: number } | undefined): number {
  if (!span) return year;
  return Math.min(span.last, Math.max(span.first, year + delta));
}

/** The rides whose start falls on a day of `year`. */
export function ridesInYear(rides: readonly Ride[], year: number): Ride[] {
  const first = dayOfDate(year, 0, 1);
  const next = dayOfDate(year + 1, 0, 1);
  return rides.filter((r) => r.day >= first && r.day < next);
}

// ---- Totals --------------------------------------------------------------------------------

export interface Totals {
  rides: number;
  distance: number;
  movingTime: number;
  movingDistance: number;
  elevationGain: number;
}

export function emptyTotals(): Totals {
  return { rides: 0, distance: 0, movingTime: 0, movingDistance: 0, elevationGain: 0 };
}

export function addRide(totals: Totals, ride: Ride): Totals {
  totals.rides++;
  totals.distance += ride.distance;
  totals.movingTime += ride.movingTime;
  totals.movingDistance += ride.movingDistance;
  totals.elevationGain += ride.elevationGain;
  return totals;
}

export function totalsOf(rides: readonly Ride[]): Totals {
  return rides.reduce(addRide, emptyTotals());
}

/** Metres per second while moving, or null without moving time. */
export function averageSpeed(totals: Totals): number | null {
  return totals.movingTime > 0 ? totals.movingDistance / totals.movingTime : null;
}

/** The year's rides added up by month, January first. */
export function monthTotals(rides: readonly Ride[], year: number): Totals[] {
  const months = Array.from({ length: 12 }, emptyTotals);
  for (const ride of rides) {
    const date = dateOfDay(ride.day);
    if (date.year === year) addRide(months[date.month]!, ride);
  }
  return months;
}

/** The ride with the highest figure, the earliest among equals; undefined when no figure is above 0. */
export function topRide(rides: readonly Ride[], figure: (ride: Ride) => number): Ride | undefined {
  let best: Ride | undefined;
  for (const ride of rides) if (figure(ride) > 0 && (!best || figure(ride) > figure(best))) best = ride;
  return best;
}
