// The rider's traits, each scored 0–100 from the rides with a one-line reason. Each score is a
// plain linear scale between a floor (0) and a ceiling (100), stated beside its formula. Pure: no DOM.
import { EARLY_BEFORE_HOUR, isEarly, isWeekend, surfaceGroups, type Ride } from '../../rides/ride';

export type ScoreKey = 'distance' | 'climbing' | 'speed' | 'consistency' | 'exploration' | 'gravel' | 'earlyBird' | 'weekend';

export interface Score {
  readonly key: ScoreKey;
  readonly name: string;
  readonly value: number; // 0..100, whole
  readonly why: string;
}

export type ScoreVector = Readonly<Record<ScoreKey, number>>;

// What the fog of war has uncovered for the rides scored (see the page event `hex-discovery`).
export interface Ground {
  readonly hexes: number;
  readonly areaKm2: number;
}

export const SCORE_NAMES: Readonly<Record<ScoreKey, string>> = {
  distance: 'Distance endurance',
  climbing: 'Climbing',
  speed: 'Speed',
  consistency: 'Consistency',
  exploration: 'Exploration',
  gravel: 'Gravel affinity',
  earlyBird: 'Early bird',
  weekend: 'Weekend warrior',
};
export const SCORE_KEYS = Object.keys(SCORE_NAMES) as ScoreKey[];


/** `x` placed on a 0–100 scale from `floor` to `ceiling`, whole and clamped. */
export function scale(x: number, floor: number, ceiling: number): number {
  if (!Number.isFinite(x)) return 0;
  return Math.round(Math.min(100, Math.max(0, (100 * (x - floor)) / (ceiling - floor))));
}

const km = (v: number) => `${v < 10 ? v.toFixed(1) : Math.round(v).toLocaleString('en-US')} km`;
const pct = (share: number) => `${Math.round(share * 100)}%`;

/**
 * Kilometres across one hex of the fog: a straight ride crosses about one hex per this distance.
 * A regular hexagon of area A has edge e = sqrt(2A / (3√3)) and is √3·e across its flats.
 */
export function hexCrossingKm(ground: Ground): number {
  const area = ground.areaKm2 / ground.hexes;
  return Math.sqrt(3) * Math.sqrt((2 * area) / (3 * Math.sqrt(3)));
}

/** The share (0..1) of the kilometres ridden that crossed ground not ridden before; null without figures. */
export function newGroundShare(totalKm: number, ground: Ground | undefined): number | null {
  if (!ground || totalKm <= 0) return null;
  if (ground.hexes === 0) return 0;
  return Math.min(1, (ground.hexes * hexCrossingKm(ground)) / totalKm);
}

/**
 * The average moving speed of the rides with times, in km/h: each ride's moving speed weighted by
 * its moving time (null without any). Every view of the profile names this one figure.
 */
export function movingKmh(rides: readonly Ride[]): number | null {
  const speeds = rides.filter((r) => r.avgSpeed !== null && r.movingTime > 0);
  const seconds = speeds.reduce((s, r) => s + r.movingTime, 0);
  return seconds > 0 ? (speeds.reduce((s, r) => s + r.avgSpeed! * r.movingTime, 0) / seconds) * 3.6 : null;
}

export function scoreRides(rides: readonly Ride[], ground: Ground | undefined): Score[] {
  const n = rides.length;
  const totalKm = rides.reduce((s, r) => s + r.distance, 0) / 1000;
  const avgKm = totalKm / n;
  const longest = Math.max(...rides.map((r) => r.distance)) / 1000;
  const climbed = rides.filter((r) => r.elevationGain > 0);
  const climbPerKm = climbed.reduce((s, r) => s + r.elevationGain, 0) / Math.max(1e-9, climbed.reduce((s, r) => s + r.distance, 0) / 1000);
  const avgKmh = movingKmh(rides);
  const timed = rides.filter((r) => r.when !== null);
  const weeks = new Set(timed.map((r) => r.when!.week));
  const spanWeeks = timed.length ? Math.max(...timed.map((r) => r.when!.week)) - Math.min(...timed.map((r) => r.when!.week)) + 1 : 0;
  const early = timed.filter((r) => isEarly(r.when!)).length;
  const weekend = timed.filter((r) => isWeekend(r.when!)).length;
  const analysed = rides.filter((r) => r.surfaceKm !== null);
  let analysedKm = 0;
  let roughKm = 0;
  for (const r of analysed) {
    const g = surfaceGroups(r.surfaceKm!);
    analysedKm += g.paved + g.unpaved + g.trail + g.unknown;
    roughKm += g.unpaved + g.trail;
  }
  const novelty = newGroundShare(totalKm, ground);

  const scores: Record<ScoreKey, [number, string]> = {
    // Average ride 10 → 80 km counts 70%, longest ride 20 → 200 km counts 30%.
    distance: [0.7 * scale(avgKm, 10, 80) + 0.3 * scale(longest, 20, 200), `Average ride ${km(avgKm)}, longest ${km(longest)}`],
    // 2 → 20 m of climbing per km.
    climbing: climbed.length
      ? [scale(climbPerKm, 2, 20), `${climbPerKm.toFixed(1)} m of climbing per km`]
      : [0, 'No elevations in the tracks'],
    // 14 → 32 km/h average moving speed.
    speed: avgKmh !== null ? [scale(avgKmh, 14, 32), `Average moving speed ${avgKmh.toFixed(1)} km/h`] : [0, 'No times in the tracks'],
    // Share of the weeks from the first ride to the last with a ride, trusted fully from 8 weeks on.
    consistency: timed.length
      ? [scale(weeks.size / spanWeeks, 0, 1) * Math.min(1, spanWeeks / 8), `Rode in ${weeks.size} of ${spanWeeks} ${spanWeeks === 1 ? 'week' : 'weeks'}`]
      : [0, 'No dates in the tracks'],
    // Share of the kilometres on new ground, 0 → 80%.
    exploration: novelty === null ? [0, 'Waiting for the fog of war\'s hexes'] : [scale(novelty, 0, 0.8), `${pct(novelty)} of your kilometres were on new ground`],
    // Unpaved and trail share of the analysed distance, 0 → 60%.
    gravel: analysedKm > 0
      ? [scale(roughKm / analysedKm, 0, 0.6), `${pct(roughKm / analysedKm)} unpaved over ${analysed.length} analysed ${analysed.length === 1 ? 'ride' : 'rides'}`]
      : [0, 'No surface analysis yet'],
    // Share of early rides, 0 → 60%.
    earlyBird: timed.length ? [scale(early / timed.length, 0, 0.6), `${early} of ${timed.length} rides started before ${EARLY_BEFORE_HOUR}:00`] : [0, 'No times in the tracks'],
    // Share of rides on a Saturday or Sunday, 2 in 7 (no preference) → 80%.
    weekend: timed.length ? [scale(weekend / timed.length, 2 / 7, 0.8), `${pct(weekend / timed.length)} of rides on weekends`] : [0, 'No dates in the tracks'],
  };
  return SCORE_KEYS.map((key) => ({ key, name: SCORE_NAMES[key], value: Math.round(scores[key][0]), why: scores[key][1] }));
}

export function vectorOf(scores: readonly Score[]): ScoreVector {
  return Object.fromEntries(scores.map((s) => [s.key, s.value])) as Record<ScoreKey, number>;
}
