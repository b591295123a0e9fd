// The personas and the rules that pick them. A persona fits when every bound of its rule holds; its
// fit is the mean of the scores its rule asks to be high, plus a little for each further bound, so
// that a sharper persona wins over a broad one at equal scores. The All-Rounder fits everyone at a
// fixed level and so is chosen only when no sharper persona is strong enough. Pure: no DOM.
import { SCORE_NAMES, type ScoreKey, type ScoreVector } from './scores';

export interface Bound {
  readonly score: ScoreKey;
  readonly min?: number;
  readonly max?: number;
}

export interface Persona {
  readonly id: string;
  readonly name: string;
  readonly rule: readonly Bound[];
  readonly why: string; // the reason, before the figures of the scores it rests on
}

export type PersonaKind = 'primary' | 'secondary' | 'emerging';
export const KIND_LABELS: Readonly<Record<PersonaKind, string>> = { primary: 'Primary', secondary: 'Secondary', emerging: 'Emerging' };

const SHARPER_BONUS = 4;
const ALL_ROUNDER_FIT = 40;

export const PERSONAS: readonly Persona[] = [
  { id: 'endurance', name: 'Endurance Machine', rule: [{ score: 'distance', min: 60 }], why: 'Long days in the saddle' },
  { id: 'goat', name: 'Mountain Goat', rule: [{ score: 'climbing', min: 60 }], why: 'Drawn to the hills' },
  { id: 'speed', name: 'Speed Demon', rule: [{ score: 'speed', min: 60 }], why: 'Always pushing the pace' },
  { id: 'metronome', name: 'Metronome', rule: [{ score: 'consistency', min: 65 }], why: 'Week in, week out' },
  { id: 'explorer', name: 'Explorer', rule: [{ score: 'exploration', min: 60 }], why: 'Rarely rides the same road twice' },
  { id: 'gravel', name: 'Gravel Grinder', rule: [{ score: 'gravel', min: 50 }], why: 'Happiest where the tarmac ends' },
  { id: 'early', name: 'Dawn Raider', rule: [{ score: 'earlyBird', min: 50 }], why: 'Out before the world wakes up' },
  { id: 'weekend', name: 'Weekend Warrior', rule: [{ score: 'weekend', min: 60 }], why: 'Saturdays and Sundays belong to the bike' },
  { id: 'alpine', name: 'Alpine Tourer', rule: [{ score: 'distance', min: 50 }, { score: 'climbing', min: 50 }], why: 'Long rides over big climbs' },
  { id: 'racer', name: 'Road Racer', rule: [{ score: 'speed', min: 55 }, { score: 'distance', min: 45 }, { score: 'gravel', max: 30 }], why: 'Fast and far on smooth roads' },
  { id: 'adventurer', name: 'Adventurer', rule: [{ score: 'exploration', min: 50 }, { score: 'gravel', min: 40 }], why: 'New ground, rough ground' },
  { id: 'commuter', name: 'Daily Commuter', rule: [{ score: 'consistency', min: 60 }, { score: 'distance', max: 30 }, { score: 'weekend', max: 30 }], why: 'Short, regular weekday rides' },
  { id: 'all-rounder', name: 'All-Rounder', rule: [], why: 'A bit of everything' },
];

export interface PersonaPick {
  readonly persona: Persona;
  readonly fit: number;
  readonly why: string;
}

function fitOf(persona: Persona, scores: ScoreVector): number | undefined {
  if (persona.rule.length === 0) return ALL_ROUNDER_FIT;
  if (!persona.rule.every((b) => (b.min === undefined || scores[b.score] >= b.min) && (b.max === undefined || scores[b.score] <= b.max))) return undefined;
  const high = persona.rule.filter((b) => b.min !== undefined);
  const mean = high.length ? high.reduce((s, b) => s + scores[b.score], 0) / high.length : ALL_ROUNDER_FIT;
  return mean + SHARPER_BONUS * (persona.rule.length - 1);
}

function reasonOf(persona: Persona, scores: ScoreVector): string {
  const figures = persona.rule.length
    ? persona.rule.map((b) => `${SCORE_NAMES[b.score].toLowerCase()} ${scores[b.score]}`)
    : [`no trait above ${ALL_ROUNDER_FIT + 20} yet`];
  return `${persona.why}: ${figures.join(', ')}.`;
}

/** The personas that fit the scores, best first (the All-Rounder always among them). */
export function rankPersonas(scores: ScoreVector, catalogue: readonly Persona[] = PERSONAS): PersonaPick[] {
  return catalogue
    .map((persona) => ({ persona, fit: fitOf(persona, scores) }))
    .filter((p): p is { persona: Persona; fit: number } => p.fit !== undefined)
    .sort((a, b) => b.fit - a.fit)
    .map(({ persona, fit }) => ({ persona, fit, why: reasonOf(persona, scores) }));
}

export interface PersonaCards {
  readonly primary: PersonaPick;
  readonly secondary?: PersonaPick;
  readonly emerging?: PersonaPick;
}

/**
 * Primary and secondary: the two best fits of all rides (the All-Rounder is no secondary).
 * Emerging: the best fit of the recent rides that is neither of those, if any.
 */
export function pickPersonas(all: ScoreVector, recent: ScoreVector | undefined): PersonaCards {
  const ranked = rankPersonas(all);
  const primary = ranked[0]!;
  const secondary = ranked.slice(1).find((p) => p.persona.rule.length > 0);
  const taken = new Set([primary.persona.id, secondary?.persona.id]);
  const emerging = recent ? rankPersonas(recent).find((p) => !taken.has(p.persona.id) && p.persona.rule.length > 0) : undefined;
  return { primary, ...(secondary ? { secondary } : {}), ...(emerging ? { emerging } : {}) };
}
