// The ride: one Track as every insight reads it (statistics aside, which read Tracks), with its
// figures in metres and seconds, its place in the local calendar when it has times, where it
// starts and ends, a few points along it and its surface distances by surface type; and the rules
// that say what kind of ride it is (early, at the weekend, in winter). Per-track work is O(1): the
// points are only sampled. Pure: no DOM, so node tests it.
import type { Track } from '../core/track';
import { dayNumber, weekdayOf } from './days';

// How many points along a track are kept for distances from home.
const PROBES = 24;
const EARTH_RADIUS_KM = 6371.0088;

// The surface types that the surface analysis names, told apart by their names.
export type SurfaceGroup = 'paved' | 'unpaved' | 'trail' | 'unknown';

export interface Ride {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  // Seconds since the Unix epoch of the first timed point; null for a ride without times.
  readonly start: number | null;
  // The start in local wall-clock terms; null for a ride without times.
  readonly when: LocalTime | null;
  readonly distance: number; // metres
  // Seconds moving, with the distance covered in them (for average speeds); the whole duration
  // and distance when the Track has no moving figures, 0 without times.
  readonly movingTime: number;
  readonly movingDistance: number;
  readonly elevationGain: number; // metres; 0 where the track has no elevations
  readonly maxSpeed: number | null; // metres per second
  readonly avgSpeed: number | null;
  readonly startAt: LatLon | null;
  readonly endAt: LatLon | null;
  readonly probes: readonly LatLon[];
  // Kilometres per surface type name; null while the track is not analysed.
  readonly surfaceKm: Readonly<Record<string, number>> | null;
}

// A ride with times: the calendar, the year in review and the charts count only these.
export type TimedRide = Ride & { readonly start: number; readonly when: LocalTime };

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

export function rideOf(track: Track): Ride {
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
  const start = m.startTime !== null && Number.isFinite(m.startTime) ? m.startTime : null;
  const moving = m.movingTime !== null && m.movingDistance !== null;
  const speed = (v: number | null): number | null => (v === null || !Number.isFinite(v) ? null : v);
  return {
    id: track.id,
    name: track.name,
    color: track.color,
    start,
    when: start === null ? null : localTime(start, m.duration ?? 0),
    distance: m.distance,
    movingTime: (moving ? m.movingTime : m.duration) ?? 0,
    movingDistance: (moving ? m.movingDistance : m.duration !== null ? m.distance : 0) ?? 0,
    elevationGain: m.elevationGain ?? 0,
    maxSpeed: speed(m.maxSpeed),
    avgSpeed: speed(m.avgSpeed),
    startAt: count > 0 ? pointAt(track, 0) : null,
    endAt: count > 0 ? pointAt(track, count - 1) : null,
    probes,
    surfaceKm,
  };
}

const isTimed = (ride: Ride): ride is TimedRide => ride.start !== null;

/** The rides of the Tracks that have a start time, in order of their start. */
export function timedRides(tracks: readonly Track[]): TimedRide[] {
  return tracks
    .map(rideOf)
    .filter(isTimed)
    .sort((a, b) => a.start - b.start);
}

/** The rides in the order they were ridden; rides without times last, in the order given. */
export function chronological<R extends Ride>(rides: readonly R[]): R[] {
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

// ---- What kind of ride it is --------------------------------------------------------------

// A ride is early when it starts before this local hour.
export const EARLY_BEFORE_HOUR = 7;

export const isEarly = (when: LocalTime): boolean => when.hour < EARLY_BEFORE_HOUR;

/** Saturday or Sunday. */
export const isWeekend = (when: LocalTime): boolean => when.weekday >= 5;

/**
 * Winter by the hemisphere of the ride's start: December to February in the north, June to
 * August in the south (a ride without points counts as northern).
 */
export function isWinter(when: LocalTime, startAt: LatLon | null): boolean {
  return (startAt?.lat ?? 0) < 0 ? when.month >= 5 && when.month <= 7 : when.month === 11 || when.month <= 1;
}
