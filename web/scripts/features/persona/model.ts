// The persona profile ("Rider DNA") computed from the loaded rides: scores, personas, the summary paragraph, the
// Explorer Index and the Adventure Score, the rhythm, radius and efficiency figures, the surface
// mix of the analysed rides and the persona of each year. Pure: no DOM.
import { chronological, distanceKm, surfaceGroup, type LatLon, type Ride, type SurfaceGroup } from '../../rides/ride';
import { pickPersonas, rankPersonas, type PersonaCards } from './personas';
import { movingKmh, newGroundShare, scoreRides, vectorOf, type Ground, type Score } from './scores';

// Rides since this many days before the latest ride make up the recent rides of the emerging persona.
export const RECENT_DAYS = 90;
// Fewer recent rides than this say too little for an emerging persona.
const MIN_RECENT_RIDES = 3;
// A ride that ends this close to its start is a loop.
const LOOP_KM = 1;
const REACH_CEILING_KM = 200;

const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

// What the fog of war has uncovered, with the time each hex was first reached.
export interface Discovery {
  readonly hexes: number;
  readonly areaKm2: number;
  readonly firstSeen: Float64Array;
}

export interface Tile {
  readonly label: string;
  readonly value: number | null; // 0..100, null when it cannot be given
  readonly sub: string;
  readonly formula: string;
}

export interface KeyValue {
  readonly key: string;
  readonly value: string;
}

export interface SurfaceShareRow {
  readonly type: string;
  readonly group: SurfaceGroup;
  readonly km: number;
  readonly share: number; // 0..1
}

export interface YearStep {
  readonly year: number;
  readonly persona: string;
  readonly rides: number;
}

export interface PersonaProfile {
  readonly rides: number;
  readonly scores: readonly Score[];
  readonly personas: PersonaCards;
  readonly summary: string;
  readonly explorerIndex: Tile;
  readonly adventureScore: Tile;
  readonly rhythm: readonly KeyValue[];
  readonly radius: readonly KeyValue[];
  readonly efficiency: readonly KeyValue[];
  readonly surfaces: readonly SurfaceShareRow[];
  readonly analysedRides: number;
  readonly evolution: readonly YearStep[];
}

const median = (values: readonly number[]): number => {
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid]! : (s[mid - 1]! + s[mid]!) / 2;
};
const fmtKm = (v: number) => `${v < 10 ? v.toFixed(1) : Math.round(v).toLocaleString('en-US')} km`;
const fmtHours = (hours: number) => {
  const minutes = Math.round(hours * 60);
  return minutes < 60 ? `${minutes} min` : `${Math.floor(minutes / 60)} h ${String(minutes % 60).padStart(2, '0')} min`;
};

/** Home: the median of the rides' start points. */
export function homeOf(rides: readonly Ride[]): LatLon | null {
  const starts = rides.map((r) => r.startAt).filter((p): p is LatLon => p !== null);
  return starts.length ? { lat: median(starts.map((p) => p.lat)), lon: median(starts.map((p) => p.lon)) } : null;
}

function farthestOf(ride: Ride, home: LatLon): number {
  return Math.max(0, ...[...ride.probes, ...(ride.endAt ? [ride.endAt] : [])].map((p) => distanceKm(home, p)));
}

/** The explored ground of the rides between two instants (seconds), from the hexes' first-reached times. */
function groundBetween(discovery: Discovery, from: number, to: number): Ground {
  let hexes = 0;
  for (const t of discovery.firstSeen) if (t >= from && t < to) hexes++;
  return { hexes, areaKm2: (discovery.areaKm2 / Math.max(1, discovery.hexes)) * hexes };
}

export function computePersonaProfile(all: readonly Ride[], discovery: Discovery | undefined): PersonaProfile | undefined {
  if (all.length === 0) return undefined;
  const rides = chronological(all);
  const ground = discovery && discovery.hexes > 0 ? { hexes: discovery.hexes, areaKm2: discovery.areaKm2 } : undefined;
  const scores = scoreRides(rides, ground);
  const vector = vectorOf(scores);
  const home = homeOf(rides);
  const totalKm = rides.reduce((s, r) => s + r.distance, 0) / 1000;

  const timed = rides.filter((r) => r.start !== null);
  const latest = timed.at(-1)?.start;
  let recentVector;
  if (latest !== undefined && latest !== null) {
    const since = latest - RECENT_DAYS * 86400;
    const recent = timed.filter((r) => r.start! >= since);
    // Only when the recent rides are a part, not the whole, do they tell of a change.
    if (recent.length >= MIN_RECENT_RIDES && recent.length < rides.length) {
      const recentGround = discovery ? groundBetween(discovery, since, Infinity) : undefined;
      recentVector = vectorOf(scoreRides(recent, recentGround));
    }
  }
  const personas = pickPersonas(vector, recentVector);

  const novelty = newGroundShare(totalKm, ground);
  const farthest = home ? Math.max(...rides.map((r) => farthestOf(r, home))) : 0;
  const reach = Math.min(1, Math.log10(1 + farthest) / Math.log10(1 + REACH_CEILING_KM));
  const explorerIndex: Tile = {
    label: 'Explorer Index',
    value: novelty === null ? null : Math.round(60 * novelty + 40 * reach),
    sub: ground ? `${ground.areaKm2.toFixed(1)} km² uncovered · farthest ${fmtKm(farthest)} from home` : 'Waiting for the fog of war\'s hexes',
    formula: `Explorer Index = 60 × share of kilometres on new ground + 40 × reach, where reach = log(1 + farthest km from home) / log(1 + ${REACH_CEILING_KM}), at most 1. Home is the median of your start points.`,
  };
  const adventure = Math.round(0.3 * vector.distance + 0.3 * vector.climbing + 0.2 * vector.gravel + 0.2 * vector.exploration);
  const adventureScore: Tile = {
    label: 'Adventure Score',
    value: adventure,
    sub: 'Long, hilly, rough and new: how much adventure your rides hold',
    formula: 'Adventure Score = 0.3 × distance endurance + 0.3 × climbing + 0.2 × gravel affinity + 0.2 × exploration.',
  };

  const surfaceKm = new Map<string, number>();
  const analysed = rides.filter((r) => r.surfaceKm !== null);
  for (const r of analysed) for (const [type, d] of Object.entries(r.surfaceKm!)) surfaceKm.set(type, (surfaceKm.get(type) ?? 0) + d);
  const surfaceTotal = [...surfaceKm.values()].reduce((a, b) => a + b, 0);
  const surfaces = [...surfaceKm]
    .map(([type, km]) => ({ type, group: surfaceGroup(type), km, share: surfaceTotal > 0 ? km / surfaceTotal : 0 }))
    .sort((a, b) => b.km - a.km);

  return {
    rides: rides.length,
    scores,
    personas,
    summary: summaryOf(rides, scores, personas, totalKm),
    explorerIndex,
    adventureScore,
    rhythm: rhythmOf(timed),
    radius: radiusOf(rides, home),
    efficiency: efficiencyOf(rides, totalKm),
    surfaces,
    analysedRides: analysed.length,
    evolution: evolutionOf(timed, discovery),
  };
}

function summaryOf(rides: readonly Ride[], scores: readonly Score[], personas: PersonaCards, totalKm: number): string {
  const sorted = [...scores].sort((a, b) => b.value - a.value);
  const strongest = sorted[0]!;
  const weakest = sorted.at(-1)!;
  const n = rides.length;
  const parts = [
    `${personas.primary.persona.name} at heart${personas.secondary ? `, with a streak of ${personas.secondary.persona.name}` : ''}.`,
    `Across ${n} ${n === 1 ? 'ride' : 'rides'} and ${fmtKm(totalKm)} your strongest trait is ${strongest.name.toLowerCase()} (${strongest.value}/100): ${lowerFirst(strongest.why)}.`,
  ];
  if (weakest.value < strongest.value) parts.push(`${weakest.name} is where you have the most room to grow (${weakest.value}/100).`);
  if (personas.emerging) parts.push(`Lately the ${personas.emerging.persona.name} in you is coming through.`);
  if (n < MIN_RECENT_RIDES) parts.push('Load more rides for a sharper picture.');
  return parts.join(' ');
}

const lowerFirst = (s: string) => s.charAt(0).toLowerCase() + s.slice(1);

/**
 * How often the rider rides, per week, or per month or year where fewer than one a week or a
 * month would read as "0.0".
 */
export function rideRate(rides: number, weeks: number): KeyValue {
  const perWeek = rides / Math.max(1, weeks);
  if (perWeek >= 0.95) return { key: 'Rides per week', value: perWeek.toFixed(1) };
  const perMonth = (perWeek * 365.25) / 7 / 12;
  if (perMonth >= 0.95) return { key: 'Rides per month', value: perMonth.toFixed(1) };
  return { key: 'Rides per year', value: ((perWeek * 365.25) / 7).toFixed(1) };
}

function rhythmOf(timed: readonly Ride[]): KeyValue[] {
  if (timed.length === 0) return [{ key: 'Dated rides', value: '0' }];
  const weeks = timed.at(-1)!.when!.week - timed[0]!.when!.week + 1;
  const byWeekday = new Array<number>(7).fill(0);
  const byPart = { Morning: 0, Afternoon: 0, Evening: 0, Night: 0 };
  const days = new Set<number>();
  for (const r of timed) {
    const w = r.when!;
    byWeekday[w.weekday]!++;
    days.add(w.day);
    const part = w.hour < 5 ? 'Night' : w.hour < 12 ? 'Morning' : w.hour < 17 ? 'Afternoon' : w.hour < 22 ? 'Evening' : 'Night';
    byPart[part]++;
  }
  const sortedDays = [...days].sort((a, b) => a - b);
  let streak = 0;
  let run = 0;
  sortedDays.forEach((d, i) => {
    run = i > 0 && d === sortedDays[i - 1]! + 1 ? run + 1 : 1;
    streak = Math.max(streak, run);
  });
  const favourite = byWeekday.indexOf(Math.max(...byWeekday));
  const part = (Object.entries(byPart) as [string, number][]).sort((a, b) => b[1] - a[1])[0]![0];
  return [
    rideRate(timed.length, weeks),
    { key: 'Favourite day', value: WEEKDAYS[favourite]! },
    { key: 'Usual start', value: part },
    { key: 'Riding days', value: String(days.size) },
    { key: 'Longest streak', value: `${streak} ${streak === 1 ? 'day' : 'days'}` },
    { key: 'Span', value: `${weeks} ${weeks === 1 ? 'week' : 'weeks'}` },
  ];
}

function radiusOf(rides: readonly Ride[], home: LatLon | null): KeyValue[] {
  if (!home) return [];
  const reach = rides.filter((r) => r.startAt).map((r) => farthestOf(r, home));
  const loops = rides.filter((r) => r.startAt && r.endAt && distanceKm(r.startAt, r.endAt) <= LOOP_KM).length;
  // Start places told apart on a grid of about a kilometre.
  const places = new Set(rides.filter((r) => r.startAt).map((r) => `${Math.round(r.startAt!.lat * 100)},${Math.round(r.startAt!.lon * 100)}`));
  return [
    { key: 'Typical reach', value: fmtKm(median(reach)) },
    { key: 'Farthest from home', value: fmtKm(Math.max(...reach)) },
    { key: 'Start places', value: String(places.size) },
    { key: 'Loops', value: `${Math.round((100 * loops) / rides.length)}%` },
  ];
}

function efficiencyOf(rides: readonly Ride[], totalKm: number): KeyValue[] {
  const hours = rides.reduce((s, r) => s + r.movingTime, 0) / 3600;
  const climb = rides.reduce((s, r) => s + r.elevationGain, 0);
  const out: KeyValue[] = [
    { key: 'Average ride', value: fmtKm(totalKm / rides.length) },
    { key: 'Climbing per km', value: `${(climb / Math.max(1e-9, totalKm)).toFixed(1)} m` },
  ];
  const speed = movingKmh(rides);
  if (speed !== null) out.push({ key: 'Moving speed', value: `${speed.toFixed(1)} km/h` });
  if (hours > 0) {
    out.push({ key: 'Time in the saddle', value: fmtHours(hours) });
    out.push({ key: 'Average ride time', value: fmtHours(hours / rides.length) });
  }
  return out;
}

function evolutionOf(timed: readonly Ride[], discovery: Discovery | undefined): YearStep[] {
  const years = new Map<number, Ride[]>();
  for (const r of timed) {
    const list = years.get(r.when!.year) ?? [];
    list.push(r);
    years.set(r.when!.year, list);
  }
  return [...years]
    .sort((a, b) => a[0] - b[0])
    .map(([year, list]) => {
      const from = new Date(year, 0, 1).getTime() / 1000;
      const to = new Date(year + 1, 0, 1).getTime() / 1000;
      const ground = discovery ? groundBetween(discovery, from, to) : undefined;
      const vector = vectorOf(scoreRides(list, ground));
      return { year, persona: rankPersonas(vector)[0]!.persona.name, rides: list.length };
    });
}
