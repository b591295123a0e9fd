// The year in review's figures: the year's totals and highlights, the hexes it discovered and the
// projection of its tracks onto the mini map. Pure: no DOM, so node tests it.
import { mercatorX, mercatorY } from '../../core/mercator';
import type { HexDiscoverySummary } from '../../core/events';
import { dayOfDate, dayStart } from '../../rides/days';
import type { TimedRide } from '../../rides/ride';
import { monthTotals, ridesInYear, topRide, totalsOf, type Totals } from '../../rides/totals';

// The image's size in pixels, a portrait that social feeds show whole.
export const IMAGE = { width: 1080, height: 1350 } as const;

export interface NewHexes {
  readonly count: number;
  readonly areaKm2: number;
}

export interface YearReview {
  readonly year: number;
  readonly rides: readonly TimedRide[];
  readonly totals: Totals;
  readonly activeDays: number;
  readonly longestRide: TimedRide | undefined;
  readonly biggestClimb: TimedRide | undefined;
  readonly months: readonly Totals[]; // January first
  readonly busiestMonth: number | undefined; // 0 = January; the month with the most distance
  // Hexes first reached in the year; undefined while the fog of war has nothing to tell.
  readonly newHexes: NewHexes | undefined;
}

export function yearReview(allRides: readonly TimedRide[], year: number, discovery: HexDiscoverySummary | undefined): YearReview {
  const rides = ridesInYear(allRides, year);
  const months = monthTotals(rides, year);
  let busiestMonth: number | undefined;
  months.forEach((m, i) => {
    if (m.rides > 0 && (busiestMonth === undefined || m.distance > months[busiestMonth]!.distance)) busiestMonth = i;
  });
  return {
    year,
    rides,
    totals: totalsOf(rides),
    activeDays: new Set(rides.map((r) => r.when.day)).size,
    longestRide: topRide(rides, (r) => r.distance),
    biggestClimb: topRide(rides, (r) => r.elevationGain),
    months,
    busiestMonth,
    newHexes: discovery && newHexesIn(discovery, year),
  };
}

/** The hexes first reached during the local calendar year, and their area. */
export function newHexesIn(discovery: HexDiscoverySummary, year: number): NewHexes {
  const start = dayStart(dayOfDate(year, 0, 1));
  const end = dayStart(dayOfDate(year + 1, 0, 1));
  let count = 0;
  for (const seen of discovery.firstSeen) if (seen >= start && seen < end) count++;
  return { count, areaKm2: discovery.hexes > 0 ? (count * discovery.areaKm2) / discovery.hexes : 0 };
}

// ---- The mini map --------------------------------------------------------------------------

export interface Bounds {
  minLat: number;
  maxLat: number;
  minLon: number;
  maxLon: number;
}

export interface Rect {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

// The smallest span shown, in Mercator units (about 2 km at the equator): a single short ride is
// not blown up.
const MIN_SPAN = 2 / (2 * Math.PI * 6371);

/**
 * A Web Mercator projection that fits the bounds into the box with `padding` on every side,
 * centred and with north up and equal scales across and down.
 */
export function fitMercator(bounds: Bounds, box: Rect, padding: number): (lat: number, lon: number) => [number, number] {
  const west = mercatorX(bounds.minLon);
  const east = mercatorX(bounds.maxLon);
  const north = mercatorY(bounds.maxLat);
  const south = mercatorY(bounds.minLat);
  const spanX = Math.max(MIN_SPAN, east - west);
  const spanY = Math.max(MIN_SPAN, south - north);
  const scale = Math.min((box.width - 2 * padding) / spanX, (box.height - 2 * padding) / spanY);
  const centreX = (west + east) / 2;
  const centreY = (north + south) / 2;
  const midX = box.x + box.width / 2;
  const midY = box.y + box.height / 2;
  return (lat, lon) => [midX + (mercatorX(lon) - centreX) * scale, midY + (mercatorY(lat) - centreY) * scale];
}

/** Widens `bounds` to take in the points; returns it. */
export function extendBounds(bounds: Bounds, lat: ArrayLike<number>, lon: ArrayLike<number>): Bounds {
  for (let i = 0; i < lat.length; i++) {
    const a = lat[i]!;
    const o = lon[i]!;
    if (a < bounds.minLat) bounds.minLat = a;
    if (a > bounds.maxLat) bounds.maxLat = a;
    if (o < bounds.minLon) bounds.minLon = o;
    if (o > bounds.maxLon) bounds.maxLon = o;
  }
  return bounds;
}

export const emptyBounds = (): Bounds => ({ minLat: Infinity, maxLat: -Infinity, minLon: Infinity, maxLon: -Infinity });

/** The PNG's file name. */
export const imageFileName = (year: number): string => `talvenor-year-in-review-${year}.png`;
