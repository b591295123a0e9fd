// The kept library's layout in the web view's IndexedDB: the database's version is the format's
// version. One record per Track in two object stores, so that a colour or visibility change
// rewrites a small record and never the points: `tracks` (name, colours, visibility, load order,
// surface result) and `points` (the points as the engine's compact encoding, and the lines the map
// draws, kept so that a start needs no simplification). `settings` holds each profile part's
// state and the page's own settings, by key. Pure: no DOM.
import { isColor, isRecord } from '../core/profile-parts';
import { checkSurfaceResult } from '../core/surface-types';
import type { LineLevels, Track } from '../core/track';

export const DATABASE_NAME = 'talvenor-library';
export const FORMAT_VERSION = 1;

export const TRACKS = 'tracks';
export const POINTS = 'points';
export const SETTINGS = 'settings';

export interface TrackRecord {
  key: string;
  name: string;
  fileName: string;
  color: string;
  individualColor: string;
  visible: boolean;
  loadIndex: number;
  surface?: Track['surface'];
}

export interface PointsRecord {
  key: string;
  // The engine's compact encoding as bytes: a string would be kept as two bytes a character.
  points: Uint8Array;
  lines?: LineLevels;
}

export interface SettingRecord {
  key: string;
  value: unknown;
}

// Each step brings a database of the version before it to its own version; a database opened
// from version v runs the steps from v on.
const UPGRADES: readonly ((db: IDBDatabase) => void)[] = [
  (db) => {
    db.createObjectStore(TRACKS, { keyPath: 'key' });
    db.createObjectStore(POINTS, { keyPath: 'key' });
    db.createObjectStore(SETTINGS, { keyPath: 'key' });
  },
];

export function upgrade(db: IDBDatabase, fromVersion: number): void {
  for (let v = fromVersion; v < FORMAT_VERSION; v++) UPGRADES[v]!(db);
}

// A track record as read back, or undefined when it is damaged.
export function checkTrackRecord(value: unknown): TrackRecord | undefined {
  if (!isRecord(value)) return undefined;
  const { key, name, fileName, color, individualColor, visible, loadIndex, surface } = value;
  if (typeof key !== 'string' || typeof name !== 'string' || typeof fileName !== 'string') return undefined;
  if (!isColor(color) || !isColor(individualColor) || typeof visible !== 'boolean') return undefined;
  if (!Number.isSafeInteger(loadIndex) || (loadIndex as number) < 0) return undefined;
  const record: TrackRecord = { key, name, fileName, color, individualColor, visible, loadIndex: loadIndex as number };
  if (surface !== undefined) {
    const checked = checkSurfaceResult(surface);
    if (!checked.ok) return undefined;
    record.surface = checked.result;
  }
  return record;
}

// The kept lines when they fit the points (a level per point, four bounds per run of `runPoints`);
// else undefined, and the map works them out again.
export function checkLines(value: unknown, pointCount: number, runPoints: number): LineLevels | undefined {
  if (!isRecord(value)) return undefined;
  const { level, runs, south, west, north, east } = value;
  if (!(level instanceof Uint8Array) || level.length !== pointCount) return undefined;
  if (!(runs instanceof Float64Array) || runs.length !== 4 * Math.ceil(pointCount / runPoints)) return undefined;
  if (![south, west, north, east].every((n) => typeof n === 'number')) return undefined;
  return { level, runs, south: south as number, west: west as number, north: north as number, east: east as number };
}

export function trackRecord(key: string, track: Track): TrackRecord {
  const { name, fileName, color, individualColor, visible, loadIndex, surface } = track;
  return { key, name, fileName, color, individualColor, visible, loadIndex, ...(surface ? { surface } : {}) };
}
