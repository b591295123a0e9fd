// Achievements measured against the loaded rides, the unlock record, and which achievements a
// round of measuring unlocks. Pure: no DOM.
import { chronological, type Ride } from '../../rides/ride';
import { ACHIEVEMENTS, CATEGORIES, type Achievement } from './catalogue';
import { finalValue, MEASURES, progressions, reach, type Exploration } from './measures';

export interface AchievementResult {
  readonly achievement: Achievement;
  readonly value: number;
  readonly share: number; // 0..1 of the goal
  // When the goal was first met: seconds since the epoch, NaN when the ride that met it has no
  // time; absent while the goal is not met.
  readonly reachedAt?: number;
}

export interface MeasureInput {
  readonly rides: readonly Ride[];
  // Absent while the fog of war has no figures for the loaded tracks.
  readonly exploration?: Exploration | undefined;
}

/** Every achievement of `catalogue` measured against the rides and the explored hexes. */
export function measureAll(input: MeasureInput, catalogue: readonly Achievement[] = ACHIEVEMENTS): AchievementResult[] {
  const p = progressions(chronological(input.rides), input.exploration);
  return catalogue.map((achievement) => {
    const progression = p[achievement.measure];
    const value = finalValue(progression);
    const met = reach(progression, achievement.goal);
    const share = Math.min(1, Math.max(0, value / achievement.goal));
    return met.reached ? { achievement, value, share, reachedAt: met.at } : { achievement, value, share };
  });
}

// Unlocked achievements by id, each with its unlock date (milliseconds since the epoch).
export class UnlockRecord {
  private readonly unlocked = new Map<string, number>();

  has(id: string): boolean {
    return this.unlocked.has(id);
  }

  dateOf(id: string): number | undefined {
    return this.unlocked.get(id);
  }

  get size(): number {
    return this.unlocked.size;
  }

  add(id: string, dateMs: number): void {
    if (!this.unlocked.has(id)) this.unlocked.set(id, dateMs);
  }

  clear(): void {
    this.unlocked.clear();
  }

  /** Replaces the record's contents with `other`'s. */
  replaceWith(other: UnlockRecord): void {
    this.unlocked.clear();
    for (const [id, at] of other.unlocked) this.unlocked.set(id, at);
  }

  /** The latest unlock, if any. */
  latest(): { id: string; dateMs: number } | undefined {
    let best: { id: string; dateMs: number } | undefined;
    for (const [id, dateMs] of this.unlocked) if (!best || dateMs > best.dateMs) best = { id, dateMs };
    return best;
  }

  /** As JSON data: achievement id → ISO 8601 date-time. */
  toJSON(): Record<string, string> {
    return Object.fromEntries([...this.unlocked].map(([id, at]) => [id, new Date(at).toISOString()]));
  }

  /**
   * Reads what `toJSON` wrote. Ids of achievements the catalogue no longer has are dropped; any
   * other fault gives an error and no record.
   */
  static fromJSON(data: unknown, known: ReadonlySet<string> = KNOWN_IDS): { ok: true; record: UnlockRecord } | { ok: false; error: string } {
    if (typeof data !== 'object' || data === null || Array.isArray(data)) return { ok: false, error: 'not an object' };
    const record = new UnlockRecord();
    for (const [id, at] of Object.entries(data)) {
      const ms = typeof at === 'string' ? Date.parse(at) : NaN;
      if (!Number.isFinite(ms)) return { ok: false, error: `unlock date of "${id}" is not a date` };
      if (known.has(id)) record.add(id, ms);
    }
    return { ok: true, record };
  }
}

const KNOWN_IDS: ReadonlySet<string> = new Set(ACHIEVEMENTS.map((a) => a.id));

export interface UnlockOptions {
  // The moment of measuring (milliseconds), the unlock date of goals met by untimed rides.
  readonly nowMs: number;
  // Whether the explored hexes belong to the loaded tracks; while they do not, goals on them wait.
  readonly explorationCurrent: boolean;
}

/**
 * Adds to `record` every achievement whose goal is met and that it does not hold yet, dated by the
 * ride that met the goal; returns them in the order the goals were met.
 */
export function unlockNew(results: readonly AchievementResult[], record: UnlockRecord, options: UnlockOptions): AchievementResult[] {
  const fresh = results.filter(
    (r) =>
      r.reachedAt !== undefined &&
      !record.has(r.achievement.id) &&
      (options.explorationCurrent || MEASURES[r.achievement.measure].source !== 'exploration'),
  );
  const dateOf = (r: AchievementResult): number => (Number.isFinite(r.reachedAt) ? r.reachedAt! * 1000 : options.nowMs);
  fresh.sort((a, b) => dateOf(a) - dateOf(b));
  for (const r of fresh) record.add(r.achievement.id, dateOf(r));
  return fresh;
}

export interface Summary {
  readonly unlocked: number;
  readonly total: number;
  readonly percent: number;
  readonly byRarity: Readonly<Record<string, { unlocked: number; total: number }>>;
}

export function summarize(catalogue: readonly Achievement[], record: UnlockRecord): Summary {
  const byRarity: Record<string, { unlocked: number; total: number }> = {};
  let unlocked = 0;
  for (const a of catalogue) {
    const tier = (byRarity[a.rarity] ??= { unlocked: 0, total: 0 });
    tier.total++;
    if (record.has(a.id)) {
      tier.unlocked++;
      unlocked++;
    }
  }
  const total = catalogue.length;
  return { unlocked, total, percent: total ? Math.round((100 * unlocked) / total) : 0, byRarity };
}

export type StatusFilter = 'all' | 'unlocked' | 'locked';

export interface CategoryGroup {
  readonly id: string;
  readonly name: string;
  readonly percent: number; // the whole category's completion, whatever the filters
  readonly results: readonly AchievementResult[];
}

/**
 * The results grouped by category in catalogue order, kept by the category filter ("all" or a
 * category id) and the status filter. Categories left empty by the status filter are left out.
 */
export function groupForView(results: readonly AchievementResult[], record: UnlockRecord, category: string, status: StatusFilter): CategoryGroup[] {
  const keep = (r: AchievementResult): boolean => {
    const unlocked = record.has(r.achievement.id);
    return status === 'all' || (status === 'unlocked') === unlocked;
  };
  return CATEGORIES.filter((c) => category === 'all' || c.id === category).flatMap((c) => {
    const inCategory = results.filter((r) => r.achievement.category === c.id);
    const done = inCategory.filter((r) => record.has(r.achievement.id)).length;
    const kept = inCategory.filter(keep);
    if (kept.length === 0) return [];
    return [{ id: c.id, name: c.name, percent: inCategory.length ? Math.round((100 * done) / inCategory.length) : 0, results: kept }];
  });
}
