// The rides of a span of time added up: the years with rides, the rides of a year, totals by
// year and month, the ride with the highest figure. Pure: no DOM, so node tests it.
import { dateOfDay, dayOfDate } from './days';
import type { Ride, TimedRide } from './ride';

// ---- Years ---------------------------------------------------------------------------------

/** The first and last years with rides, or undefined without rides. */
export function yearSpan(rides: readonly TimedRide[]): { first: number; last: number } | undefined {
  if (rides.length === 0) return undefined;
  return { first: dateOfDay(rides[0]!.when.day).year, last: dateOfDay(rides[rides.length - 1]!.when.day).year };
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
export function ridesInYear<R extends TimedRide>(rides: readonly R[], year: number): R[] {
  const first = dayOfDate(year, 0, 1);
  const next = dayOfDate(year + 1, 0, 1);
  return rides.filter((r) => r.when.day >= first && r.when.day < next);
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
export function monthTotals(rides: readonly TimedRide[], year: number): Totals[] {
  const months = Array.from({ length: 12 }, emptyTotals);
  for (const ride of rides) {
    const date = dateOfDay(ride.when.day);
    if (date.year === year) addRide(months[date.month]!, ride);
  }
  return months;
}

/** The ride with the highest figure, the earliest among equals; undefined when no figure is above 0. */
export function topRide<R extends Ride>(rides: readonly R[], figure: (ride: R) => number): R | undefined {
  let best: R | undefined;
  for (const ride of rides) if (figure(ride) > 0 && (!best || figure(ride) > figure(best))) best = ride;
  return best;
}
