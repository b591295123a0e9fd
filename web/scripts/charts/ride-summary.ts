// A ride as achievements and the rider profile read it: every Track, timed or not (unlike the
// calendar's rides in rides.ts), with its measures in the units people use (km, km/h, m, hours),
// its place in the local calendar, where it starts and ends, a few points along it, and its
// surface distances by surface type. Per-track work is O(1): the points
// are only sampled. Pure: no DOM.
import type { Track } from '../core/track';
import { dayNumber, weekdayOf } from './rides';

// How many points along a track are kept for distances from home.
const PROBES = 24;
const EARTH_RADIUS_KM = 6371.0088;

// The surface types that the surface analysis names, told apart by their names.
export type SurfaceGroup = 'paved' | 'unpaved' | 'trail' | 'unknown';

export interface RideSummary {
  readonly id: string;
  readonly name: string;
  // Seconds since the Unix epoch of the first timed point; null for a ride without times.
  readonly start: number | null;
  // The start in local wall-clock terms; null for a ride without times.
  readonly when: LocalTime | null;
  readonly km: number;
  readonly climbM: number; // 0 where the track has no elevations
  readonly maxKmh: number | null;
  readonly avgKmh: number | null;
  readonly movingHours: number; // moving time, else the whole duration, else 0
  readonly startAt: LatLon | null;
  readonly endAt: LatLon | null;
  readonly probes: readonly LatLon[];
  // Kilometres per surface type name; null while the track is not analysed.
  readonly surfaceKm: Readonly<Record<string, number>> | null;
}

export interface LatLon {
  readonly lat: number;
  readonly lon: number;
}

export interface LocalTime {
  readonly year: number;
  readonly month: number; // 0 = January
  readonly day: number; // local calendar day (see dayNumber)
  readonly week: number; // Monday-to-Sunday week, counted from the week of 1970-01-01
  readonly weekday: number; // 0 = Monday … 6 = Sunday
  readonly hour: number; // with its fraction: 6.5 is half past six
  readonly endHour: number; // local hour at which the ride ended, with its fraction
}

/** The local wall-clock place of an instant (seconds since the epoch) and of its end `duration` later. */
export function localTime(seconds: number, duration = 0): LocalTime {
  const date = new Date(seconds * 1000);
  const end = new Date((seconds + duration) * 1000);
  const day = dayNumber(seconds);
  return {
    year: date.getFullYear(),
    month: date.getMonth(),
    day,
    // Day 0 was a Thursday: weeks counted from the Monday before it.
    week: Math.floor((day + 3) / 7),
    weekday: weekdayOf(day),
    hour: date.getHours() + date.getMinutes() / 60,
    endHour: end.getHours() + end.getMinutes() / 60,
  };
}

/** Great-circle distance in kilometres (haversine). */
export function distanceKm(a: LatLon, b: LatLon): number {
  const rad = Math.PI / 180;
  const dLat = (b.lat - a.lat) * rad;
  const dLon = (b.lon - a.lon) * rad;
  const s = Math.sin(dLat / 2) ** 2 + Math.cos(a.lat * rad) * Math.cos(b.lat * rad) * Math.sin(dLon / 2) ** 2;
  return 2 * EARTH_RADIUS_KM * Math.asin(Math.min(1, Math.sqrt(s)));
}

/** The group of a surface type by its name: "Asphalt" is paved, "Gravel" unpaved, "Forest trail" a trail. */
export function surfaceGroup(name: string): SurfaceGroup {
  const n = name.toLowerCase();
  if (/trail|path|forest|single|mtb/.test(n)) return 'trail';
  if (/gravel|unpaved|dirt|ground|compacted|earth|grass|sand|mud|track/.test(n)) return 'unpaved';
  if (/paved|asphalt|concrete|road|sett|cobble|paving/.test(n)) return 'paved';
  return 'unknown';
}

function pointAt(track: Track, index: number): LatLon {
  return { lat: track.points.lat[index]!, lon: track.points.lon[index]! };
}

export function summarizeRide(track: Track): RideSummary {
  const m = track.measures;
  const count = track.points.lat.length;
  const probes: LatLon[] = [];
  if (count > 0) {
    const step = Math.max(1, Math.floor(count / PROBES));
    for (let i = 0; i < count; i += step) probes.push(pointAt(track, i));
  }
  let surfaceKm: Record<string, number> | null = null;
  if (track.surface) {
    surfaceKm = {};
    for (const [type, share] of Object.entries(track.surface)) {
      if (Number.isFinite(share.km) && share.km > 0) surfaceKm[type] = share.km;
    }
  }
  const kmh = (v: number | null): number | null => (v === null || !Number.isFinite(v) ? null : v * 3.6);
  return {
    id: track.id,
    name: track.name,
    start: m.startTime,
    when: m.startTime === null ? null : localTime(m.startTime, m.duration ?? 0),
    km: m.distance / 1000,
    climbM: m.elevationGain ?? 0,
    maxKmh: kmh(m.maxSpeed),
    avgKmh: kmh(m.avgSpeed),
    movingHours: (m.movingTime ?? m.duration ?? 0) / 3600,
    startAt: count > 0 ? pointAt(track, 0) : null,
    endAt: count > 0 ? pointAt(track, count - 1) : null,
    probes,
    surfaceKm,
  };
}

/** The rides in the order they were ridden; rides without times last, in the order given. */
export function chronological(rides: readonly RideSummary[]): RideSummary[] {
  return rides
    .map((ride, i) => ({ ride, i }))
    .sort((a, b) => (a.ride.start ?? Infinity) - (b.ride.start ?? Infinity) || a.i - b.i)
    .map((x) => x.ride);
}

/** Kilometres per surface group of an analysed ride. */
export function surfaceGroups(surfaceKm: Readonly<Record<string, number>>): Record<SurfaceGroup, number> {
  const out: Record<SurfaceGroup, number> = { paved: 0, unpaved: 0, trail: 0, unknown: 0 };
  for (const [type, km] of Object.entries(surfaceKm)) out[surfaceGroup(type)] += km;
  return out;
}
