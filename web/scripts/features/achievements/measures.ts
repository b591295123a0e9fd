// The measures that achievements set goals on. Each measure reads the rides in the order they were
// ridden (or the explored hexes in the order they were first reached) and gives its progression:
// its value after each step, which never falls, and when that step happened. A goal is reached at
// the first step whose value meets it, so an unlock is dated by the ride that reached the goal.
// Pure: no DOM.
import { distanceKm, isEarly, isWeekend, isWinter, surfaceGroups, type LatLon, type LocalTime, type Ride } from '../../rides/ride';

// What the fog of war has discovered (see the page event `hex-discovery`).
export interface Exploration {
  readonly hexes: number;
  readonly areaKm2: number;
  readonly firstSeen: Float64Array; // seconds since the epoch; NaN where unknown
}

export interface Progression {
  readonly values: ArrayLike<number>; // non-decreasing
  readonly times: ArrayLike<number>; // seconds since the epoch; NaN where unknown
}

export type MeasureSource = 'rides' | 'exploration';

// A stateful step: takes the next ride in time order and returns the measure's value so far.
type Tally = (ride: Ride) => number;

export interface Measure {
  readonly unit: string;
  readonly decimals: number;
  readonly source: MeasureSource;
  // A fresh tally for one pass over the rides (rides measures only).
  readonly tally?: () => Tally;
}

// Rides of at least this length count for average-speed goals: short dashes say little.
export const AVG_SPEED_MIN_KM = 20;
const NIGHT_FROM_HOUR = 21;
const NIGHT_UNTIL_HOUR = 4;
// A surface type counts as ridden once this much of it has been ridden.
const SURFACE_TYPE_MIN_KM = 1;

const km = (r: Ride): number => r.distance / 1000;
const kmh = (metresPerSecond: number | null): number | null => (metresPerSecond === null ? null : metresPerSecond * 3.6);

const sum = (value: (r: Ride) => number) => (): Tally => {
  let total = 0;
  return (r) => (total += value(r));
};
const most = (value: (r: Ride) => number | null) => (): Tally => {
  let best = 0;
  return (r) => (best = Math.max(best, value(r) ?? 0));
};
const count = (test: (r: Ride) => boolean) => sum((r) => (test(r) ? 1 : 0));
const timed = (test: (w: LocalTime, r: Ride) => boolean) => count((r) => r.when !== null && test(r.when, r));
const distinct = (key: (r: Ride) => string | number | null) => (): Tally => {
  const seen = new Set<string | number>();
  return (r) => {
    const k = key(r);
    if (k !== null) seen.add(k);
    return seen.size;
  };
};
// The longest run of consecutive calendar units (days, weeks) with a ride.
const longestRun = (unit: (w: LocalTime) => number) => (): Tally => {
  let last = NaN;
  let run = 0;
  let best = 0;
  return (r) => {
    if (!r.when) return best;
    const u = unit(r.when);
    if (u !== last) run = u === last + 1 ? run + 1 : 1;
    last = u;
    return (best = Math.max(best, run));
  };
};
// The most rides in one calendar unit.
const mostIn = (unit: (w: LocalTime) => number) => (): Tally => {
  const counts = new Map<number, number>();
  let best = 0;
  return (r) => {
    if (!r.when) return best;
    const u = unit(r.when);
    const n = (counts.get(u) ?? 0) + 1;
    counts.set(u, n);
    return (best = Math.max(best, n));
  };
};
// The farthest point from home, home being where the first ride started.
const farthestFromHome = (): Tally => {
  let home: LatLon | null = null;
  let best = 0;
  return (r) => {
    home ??= r.startAt;
    if (!home) return best;
    for (const p of r.endAt ? [...r.probes, r.endAt] : r.probes) best = Math.max(best, distanceKm(home, p));
    return best;
  };
};
const surfaceSum = (group: 'paved' | 'unpaved' | 'trail') => sum((r) => (r.surfaceKm ? surfaceGroups(r.surfaceKm)[group] : 0));
const surfaceTypes = (): Tally => {
  const km = new Map<string, number>();
  let types = 0;
  return (r) => {
    for (const [type, d] of Object.entries(r.surfaceKm ?? {})) {
      const before = km.get(type) ?? 0;
      km.set(type, before + d);
      if (before < SURFACE_TYPE_MIN_KM && before + d >= SURFACE_TYPE_MIN_KM) types++;
    }
    return types;
  };
};
const season = (w: LocalTime): number => Math.floor(((w.month + 1) % 12) / 3);
const isNight = (w: LocalTime): boolean =>
  w.hour >= NIGHT_FROM_HOUR || w.hour < NIGHT_UNTIL_HOUR || w.endHour >= NIGHT_FROM_HOUR || w.endHour < w.hour;

const rides = (unit: string, tally: () => Tally, decimals = 0): Measure => ({ unit, decimals, source: 'rides', tally });

export const MEASURES = {
  totalKm: rides('km', sum(km)),
  longestKm: rides('km', most(km)),
  centuryRides: rides('rides', count((r) => km(r) >= 100)),
  totalClimbM: rides('m', sum((r) => r.elevationGain)),
  biggestClimbM: rides('m', most((r) => r.elevationGain)),
  topSpeedKmh: rides('km/h', most((r) => kmh(r.maxSpeed)), 1),
  bestAvgKmh: rides('km/h', most((r) => (km(r) >= AVG_SPEED_MIN_KM ? kmh(r.avgSpeed) : null)), 1),
  dayStreak: rides('days', longestRun((w) => w.day)),
  weekStreak: rides('weeks', longestRun((w) => w.week)),
  busiestWeek: rides('rides', mostIn((w) => w.week)),
  activeMonths: rides('months', distinct((r) => (r.when ? r.when.month : null))),
  exploredKm2: { unit: 'km²', decimals: 1, source: 'exploration' } satisfies Measure,
  farthestKm: rides('km', farthestFromHome),
  analysedRides: rides('rides', count((r) => r.surfaceKm !== null)),
  unpavedKm: rides('km', surfaceSum('unpaved')),
  trailKm: rides('km', surfaceSum('trail')),
  pavedKm: rides('km', surfaceSum('paved')),
  surfaceTypes: rides('types', surfaceTypes),
  earlyRides: rides('rides', timed(isEarly)),
  nightRides: rides('rides', timed(isNight)),
  winterRides: rides('rides', timed((w, r) => isWinter(w, r.startAt))),
  seasons: rides('seasons', distinct((r) => (r.when ? season(r.when) : null))),
  weekendRides: rides('rides', timed(isWeekend)),
  rides: rides('rides', count(() => true)),
  movingHours: rides('h', sum((r) => r.movingTime / 3600)),
  years: rides('years', distinct((r) => (r.when ? r.when.year : null))),
} as const satisfies Record<string, Measure>;

export type MeasureKey = keyof typeof MEASURES;

/** The progression of every measure over `chronologicalRides` (see `chronological`) and the explored hexes. */
export function progressions(chronologicalRides: readonly Ride[], exploration: Exploration | undefined): Record<MeasureKey, Progression> {
  const out = {} as Record<MeasureKey, Progression>;
  const times = chronologicalRides.map((r) => r.start ?? NaN);
  for (const [key, measure] of Object.entries(MEASURES) as [MeasureKey, Measure][]) {
    if (measure.tally) {
      const step = measure.tally();
      out[key] = { values: chronologicalRides.map(step), times };
    } else {
      out[key] = explorationProgression(exploration);
    }
  }
  return out;
}

function explorationProgression(exploration: Exploration | undefined): Progression {
  if (!exploration || exploration.hexes === 0) return { values: [], times: [] };
  const perHex = exploration.areaKm2 / exploration.hexes;
  // A typed array sorts by number with NaN last: hexes first reached by untimed rides go last.
  const times = Float64Array.from(exploration.firstSeen).sort();
  return { values: times.map((_, i) => (i + 1) * perHex), times };
}

/** The value a progression has come to (0 with no steps). */
export function finalValue(p: Progression): number {
  return p.values.length ? p.values[p.values.length - 1]! : 0;
}

/**
 * Whether the progression meets `goal`, and when: the time of the first step that met it (NaN
 * when that step has no time). Binary search: the values never fall.
 */
export function reach(p: Progression, goal: number): { reached: false } | { reached: true; at: number } {
  let lo = 0;
  let hi = p.values.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (p.values[mid]! >= goal) hi = mid;
    else lo = mid + 1;
  }
  return lo < p.values.length ? { reached: true, at: p.times[lo]! } : { reached: false };
}
