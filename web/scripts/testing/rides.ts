// Rides for the tests of what reads them, with plain figures unless told otherwise.
import { dayStart } from '../rides/days.ts';
import { localTime, type Ride, type TimedRide } from '../rides/ride.ts';

const PLAIN = {
  name: 'r', color: '#000000', distance: 0, movingTime: 0, movingDistance: 0, elevationGain: 0,
  maxSpeed: null, avgSpeed: null, startAt: null, endAt: null, probes: [], surfaceKm: null,
} as const;

/** A ride that starts at `start` (seconds since the epoch) and lasts `extra.movingTime` or an hour. */
export function timedRide(start: number, extra: Partial<Ride> = {}): TimedRide {
  return { ...PLAIN, id: `r${start}`, ...extra, start, when: localTime(start, extra.movingTime ?? 3600) };
}

/** A ride at noon of local day `day` (see dayNumber). */
export function rideOnDay(day: number, extra: Partial<Ride> = {}): TimedRide {
  return timedRide(dayStart(day) + 12 * 3600, { id: `r${day}`, ...extra });
}

/** A ride without times. */
export function untimedRide(extra: Partial<Ride> = {}): Ride {
  return { ...PLAIN, id: 'untimed', ...extra, start: null, when: null };
}
