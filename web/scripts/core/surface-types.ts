// The surface types that surface analysis tells apart, in the order every view lists them, with
// the colour of their bars and dots and the picture of their cards. A Track's `surface` result
// is keyed by these keys. Pure: no DOM.
import type { SurfaceShare } from './track';

export interface SurfaceType {
  readonly key: SurfaceKey;
  readonly name: string;
  readonly color: string;
  // Square picture, relative to the page.
  readonly picture: string;
}

// The engine numbers the classes in this order (engine/src/surface_match.h).
export const SURFACE_KEYS = ['paved', 'concrete', 'cobbles', 'compacted', 'gravel', 'dirt', 'grass', 'sand', 'unknown'] as const;
export type SurfaceKey = (typeof SURFACE_KEYS)[number];

const NAMES: Record<SurfaceKey, [name: string, color: string]> = {
  paved: ['Paved (asphalt)', '#60a5fa'],
  concrete: ['Concrete', '#a5b4fc'],
  cobbles: ['Cobbles / paving stones', '#f472b6'],
  compacted: ['Compacted gravel', '#fbbf24'],
  gravel: ['Gravel / unpaved', '#f97316'],
  dirt: ['Dirt / forest trail', '#22c55e'],
  grass: ['Grass', '#84cc16'],
  sand: ['Sand', '#fde68a'],
  unknown: ['Unknown', '#6b7280'],
};

export const SURFACE_TYPES: readonly SurfaceType[] = SURFACE_KEYS.map((key) => ({
  key,
  name: NAMES[key][0],
  color: NAMES[key][1],
  picture: `icons/surface-${key}.png`,
}));

export type SurfaceResult = Record<SurfaceKey, SurfaceShare>;

export function isSurfaceKey(value: string): value is SurfaceKey {
  return (SURFACE_KEYS as readonly string[]).includes(value);
}

// Distances per type (metres, any subset of the keys) as a result: kilometres and the share of
// the whole in per cent, every type present (0 where none). All shares are 0 when nothing was
// measured.
export function surfaceResult(metres: Partial<Record<SurfaceKey, number>>): SurfaceResult {
  const total = SURFACE_KEYS.reduce((sum, key) => sum + (metres[key] ?? 0), 0);
  return Object.fromEntries(
    SURFACE_KEYS.map((key) => {
      const m = metres[key] ?? 0;
      return [key, { km: m / 1000, percent: total > 0 ? (100 * m) / total : 0 }];
    }),
  ) as SurfaceResult;
}

// The sum of several results (the analysed Tracks that a view counts), each type's share taken
// of the summed distance.
export function sumSurfaceResults(results: readonly (Readonly<Record<string, SurfaceShare>> | undefined)[]): SurfaceResult {
  const metres: Partial<Record<SurfaceKey, number>> = {};
  for (const result of results) {
    if (!result) continue;
    for (const key of SURFACE_KEYS) metres[key] = (metres[key] ?? 0) + (result[key]?.km ?? 0) * 1000;
  }
  return surfaceResult(metres);
}

// A stored result (a profile's) checked: an object of known keys with finite, non-negative
// figures. Returns the result or a reason.
export function checkSurfaceResult(value: unknown): { ok: true; result: SurfaceResult } | { ok: false; error: string } {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { ok: false, error: 'the surface result is not an object' };
  const metres: Partial<Record<SurfaceKey, number>> = {};
  for (const [key, share] of Object.entries(value)) {
    if (!isSurfaceKey(key)) return { ok: false, error: `unknown surface type "${key}"` };
    const km = (share as { km?: unknown } | null)?.km;
    if (typeof km !== 'number' || !Number.isFinite(km) || km < 0) return { ok: false, error: `the distance of "${key}" is not a number` };
    metres[key] = km * 1000;
  }
  return { ok: true, result: surfaceResult(metres) };
}
