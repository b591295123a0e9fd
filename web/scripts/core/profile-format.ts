// The profile file: one JSON document naming its format and version, holding the Tracks (points
// in the engine's compact encoding) and each feature's settings. Reading checks the whole
// document before anything is used, as outside input: a file that is not a profile is refused,
// a damaged track is left out and named, the sound ones are kept. Pure: no DOM.
import { isColor, isRecord } from './profile-parts';
import { checkSurfaceResult } from './surface-types';
import type { Track } from './track';

export const PROFILE_FORMAT = 'talvenor-profile';
// 2: a track's points may hold its sensor channels (the engine's second encoding of points);
// profiles of version 1 load as they are.
export const PROFILE_VERSION = 2;

export interface ProfileTrack {
  name: string;
  fileName: string;
  color: string;
  individualColor: string;
  visible: boolean;
  loadIndex: number;
  // All segments' points, as the engine encodes them.
  points: string;
  // The track's surface result, when it was analysed.
  surface?: Track['surface'];
}

export interface ProfileDocument {
  format: typeof PROFILE_FORMAT;
  version: number;
  savedAt: string;
  tracks: ProfileTrack[];
  settings: Record<string, unknown>;
}

// Names read from a profile follow the rule for names read from GPX documents: runs of white
// space become one space, control characters go, and the result is cut to this many UTF-8 bytes
// at a character boundary.
export const MAX_NAME_BYTES = 1000;

export function cleanName(text: string): string {
  let out = '';
  let bytes = 0;
  let pendingSpace = false;
  for (const c of text) {
    const code = c.codePointAt(0)!;
    if (code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d) {
      pendingSpace = out.length > 0;
      continue;
    }
    if (code < 0x20 || code === 0x7f) continue;
    const size = (pendingSpace ? 1 : 0) + (code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4);
    if (bytes + size > MAX_NAME_BYTES) break;
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out += c;
    bytes += size;
  }
  return out;
}

// Profiles larger than this are refused before they are read: the page would hold the text and
// everything parsed from it at once (a text of this many characters is about the most a script
// string can hold).
export const MAX_PROFILE_BYTES = 512 * 1024 * 1024;

// Why a file of `size` bytes is not read as a profile; nothing when its size is fine.
export function profileSizeProblem(size: number): string | undefined {
  if (size <= MAX_PROFILE_BYTES) return undefined;
  const mib = (bytes: number) => `${Math.ceil(bytes / (1024 * 1024)).toLocaleString('en-US')} MiB`;
  return `The file is too large to be a profile (${mib(size)}; profiles of up to ${mib(MAX_PROFILE_BYTES)} are loaded).`;
}

// A part of a profile that was left out, and why, for the user.
export function leftOutNote(what: string, problem: string): string {
  return `${what}: ${problem}`;
}

// `skipped` names what was left out (a damaged track, settings that are not an object).
export type ProfileReadResult = { ok: true; profile: ProfileDocument; skipped: string[] } | { ok: false; error: string };

// How a track of the file is named in messages: its position, and its name where it has one.
export function trackLabel(index: number, name: unknown): string {
  return typeof name === 'string' && name !== '' ? `track ${index + 1} ("${cleanName(name).slice(0, 80)}")` : `track ${index + 1}`;
}

function trackProblem(value: unknown): string | null {
  if (!isRecord(value)) return 'it is not an object';
  const { name, fileName, color, individualColor, visible, loadIndex, points } = value;
  if (typeof name !== 'string') return 'it has no name';
  if (typeof fileName !== 'string') return 'it has no file name';
  if (!isColor(color) || !isColor(individualColor)) return 'it has a colour that is not #rrggbb';
  if (typeof visible !== 'boolean') return 'it has no visibility';
  if (!Number.isSafeInteger(loadIndex) || (loadIndex as number) < 0) return 'it has no load position';
  if (typeof points !== 'string' || points.length === 0) return 'it has no points';
  if (value['surface'] !== undefined) {
    const surface = checkSurfaceResult(value['surface']);
    if (!surface.ok) return surface.error;
    value['surface'] = surface.result;
  }
  return null;
}

// Reads a profile's text; every failure says what is wrong in words for the user.
export function readProfile(text: string): ProfileReadResult {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return { ok: false, error: 'The file is not a profile (it is not JSON, or it is cut short).' };
  }
  if (!isRecord(data) || data['format'] !== PROFILE_FORMAT) {
    return { ok: false, error: 'The file is not a Talvenor profile.' };
  }
  const version = data['version'];
  if (!Number.isSafeInteger(version) || (version as number) < 1) {
    return { ok: false, error: 'The profile has no valid version number.' };
  }
  if ((version as number) > PROFILE_VERSION) {
    return { ok: false, error: `The profile was written by a newer Talvenor (format version ${version}); update Talvenor to load it.` };
  }
  const tracks = data['tracks'];
  if (!Array.isArray(tracks)) return { ok: false, error: 'The profile holds no track list.' };
  const sound: ProfileTrack[] = [];
  const skipped: string[] = [];
  for (let i = 0; i < tracks.length; i++) {
    const problem = trackProblem(tracks[i]);
    if (!problem) sound.push(tracks[i] as ProfileTrack);
    else skipped.push(leftOutNote(trackLabel(i, isRecord(tracks[i]) ? tracks[i].name : undefined), problem));
  }
  if (tracks.length > 0 && sound.length === 0) {
    return { ok: false, error: `The profile is damaged: none of its tracks can be read (${skipped[0]}).` };
  }
  let settings = data['settings'] ?? {};
  if (!isRecord(settings)) {
    skipped.push(leftOutNote('the settings', 'they are not an object'));
    settings = {};
  }
  return {
    ok: true,
    profile: {
      format: PROFILE_FORMAT,
      version: version as number,
      savedAt: typeof data['savedAt'] === 'string' ? data['savedAt'] : '',
      tracks: sound.map((t) => ({ ...t, name: cleanName(t.name), fileName: cleanName(t.fileName) })),
      settings: settings as Record<string, unknown>,
    },
    skipped,
  };
}
