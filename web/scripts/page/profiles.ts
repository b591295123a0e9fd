// Profiles: the loaded Tracks and the user's settings saved to one JSON file and loaded back.
// A load refuses a file too large to be a profile before reading it, reads and checks the whole
// file (every track's points, every feature's settings) before anything changes, leaves out and
// names what is damaged, shows its progress over the whole window, and replaces the library.
import type { Library } from '../core/library';
import { TimeSlicer } from '../core/time-slice';
import type { Track } from '../core/track';
import { newTrack, type Engine } from '../engine/engine';
import { hideProfileLoadProgress, showProfileLoadProgress } from './overlays';
import {
  leftOutNote,
  PROFILE_FORMAT,
  PROFILE_VERSION,
  profileSizeProblem,
  readProfile,
  trackLabel,
  type ProfileDocument,
} from '../core/profile-format';
import type { ProfileParts } from '../core/profile-parts';
import { dateStamp, saveFile } from './save-file';
import { showToast } from './toast';

// Lets the user pick one file; resolves with nothing when the chooser is cancelled.
function chooseFile(accept: string): Promise<File | undefined> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.addEventListener('change', () => resolve(input.files?.[0]));
    input.addEventListener('cancel', () => resolve(undefined));
    input.click();
  });
}

// How long the full progress bar stays in sight after a profile has loaded.
const FULL_BAR_MS = 300;

// Resolves once the page has been painted and `ms` have passed since.
const painted = (ms: number) => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, ms)));

export class Profiles {
  constructor(
    private readonly library: Library,
    private readonly engine: Promise<Engine>,
    private readonly parts: ProfileParts,
  ) {}

  async save(): Promise<void> {
    try {
      const engine = await this.engine;
      const document: ProfileDocument = {
        format: PROFILE_FORMAT,
        version: PROFILE_VERSION,
        savedAt: new Date().toISOString(),
        // Positions are written as 0, 1, 2… in load order, whatever the Tracks hold.
        tracks: this.library.tracks().map((t, loadIndex) => ({
          name: t.name,
          fileName: t.fileName,
          color: t.color,
          individualColor: t.individualColor,
          visible: t.visible,
          loadIndex,
          points: engine.encodePoints(t.points),
          ...(t.surface ? { surface: t.surface } : {}),
        })),
        settings: this.parts.save(),
      };
      const n = document.tracks.length;
      await saveFile(
        new Blob([JSON.stringify(document)], { type: 'application/json' }),
        `talvenor-profile-${dateStamp()}.json`,
        (savedAs) => `Profile saved with ${n} ${n === 1 ? 'track' : 'tracks'}${savedAs ? ` as ${savedAs}` : ''}.`,
      );
    } catch (error) {
      showToast(`The profile could not be saved: ${error instanceof Error ? error.message : String(error)}`, 'error');
    }
  }

  async load(): Promise<void> {
    const loaded = this.library.size;
    if (loaded > 0 && !window.confirm(`Loading a profile replaces the ${loaded} loaded ${loaded === 1 ? 'track' : 'tracks'}. Continue?`)) {
      return;
    }
    const file = await chooseFile('.json,application/json');
    if (!file) return;
    await this.loadFile(file);
  }

  // Restores the profile in `file`. A file that is no profile, or too large to be one, changes
  // nothing; in a profile, a damaged track or feature part is left out and named, the rest loads.
  async loadFile(file: Blob): Promise<void> {
    const sizeProblem = profileSizeProblem(file.size);
    if (sizeProblem) {
      showToast(sizeProblem, 'error');
      return;
    }
    showProfileLoadProgress(0, 'Loading profile…');
    try {
      const read = readProfile(await file.text());
      if (!read.ok) throw new Error(read.error);
      const { tracks, skipped } = await this.decodeTracks(read.profile);
      if (tracks.length === 0 && read.profile.tracks.length > 0) {
        throw new Error(`The profile is damaged: none of its tracks can be read (${skipped[0]}).`);
      }
      const parts = this.parts.check(read.profile.settings);
      showProfileLoadProgress(95, 'Restoring…');
      await painted(0);
      parts.apply();
      this.library.replace(tracks);
      showProfileLoadProgress(100);
      // The full bar is seen before it hides.
      await painted(FULL_BAR_MS);
      showToast(`Profile loaded: ${tracks.length} ${tracks.length === 1 ? 'track' : 'tracks'}.`, 'success');
      const leftOut = [...read.skipped, ...skipped, ...parts.skipped.map(({ key, error }) => leftOutNote(`the ${key} settings`, error))];
      if (leftOut.length > 0) showToast(`Left out of the profile, as damaged: ${leftOut.join('; ')}.`, 'error', { stay: true });
    } catch (error) {
      showToast(error instanceof Error ? error.message : String(error), 'error');
    } finally {
      hideProfileLoadProgress();
    }
  }

  // The sound tracks' points decoded; a track whose points cannot be read is left out and named.
  private async decodeTracks(profile: ProfileDocument): Promise<{ tracks: Omit<Track, 'id'>[]; skipped: string[] }> {
    const engine = await this.engine;
    const out: Omit<Track, 'id'>[] = [];
    const skipped: string[] = [];
    const total = profile.tracks.length;
    const slicer = new TimeSlicer();
    for (let i = 0; i < total; i++) {
      const saved = profile.tracks[i]!;
      const decoded = engine.decodePoints(saved.points);
      if (!decoded.ok) {
        skipped.push(leftOutNote(trackLabel(i, saved.name), `its points cannot be read (${decoded.message})`));
        continue;
      }
      out.push({
        ...newTrack(saved.fileName, decoded),
        name: saved.name,
        color: saved.color,
        individualColor: saved.individualColor,
        visible: saved.visible,
        loadIndex: saved.loadIndex,
        ...(saved.surface ? { surface: saved.surface } : {}),
      });
      if (slicer.due) {
        showProfileLoadProgress((90 * (i + 1)) / total);
        await slicer.pause();
      }
    }
    return { tracks: out, skipped };
  }
}
