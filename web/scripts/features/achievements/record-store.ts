// Where the unlock record outlives the page: the web view's storage, and the achievements' part of
// a profile. A damaged stored record is ignored (the record starts empty); a damaged profile part
// stops the profile from loading, as every part does.
import type { ProfileParts } from '../../core/profile-parts';
import { UnlockRecord } from './model';

export const STORAGE_KEY = 'talvenor.achievements.unlocked';

/** The record kept in `storage`; empty when there is none, it cannot be read or it is damaged. */
export function loadStoredRecord(storage: Pick<Storage, 'getItem'> | undefined): UnlockRecord {
  try {
    const text = storage?.getItem(STORAGE_KEY);
    if (!text) return new UnlockRecord();
    const read = UnlockRecord.fromJSON(JSON.parse(text));
    return read.ok ? read.record : new UnlockRecord();
  } catch {
    return new UnlockRecord();
  }
}

/** Keeps `record` in `storage`; a full or refused storage only means it is not kept. */
export function storeRecord(storage: Pick<Storage, 'setItem'> | undefined, record: UnlockRecord): void {
  try {
    storage?.setItem(STORAGE_KEY, JSON.stringify(record));
  } catch {
    // Storage is a convenience here; profiles keep the record as well.
  }
}

/**
 * Registers the profile part "achievements": the unlock record. Loading a profile replaces the
 * record with the profile's and then calls `onRestored`; a profile without the part keeps it.
 */
export function registerAchievementsProfilePart(parts: ProfileParts, record: UnlockRecord, onRestored: () => void): void {
  parts.register({
    key: 'achievements',
    save: () => ({ unlocked: record.toJSON() }),
    check: (saved) => {
      if (saved === undefined) return { ok: true, apply: () => {} };
      const unlocked = typeof saved === 'object' && saved !== null ? (saved as Record<string, unknown>)['unlocked'] : undefined;
      const read = UnlockRecord.fromJSON(unlocked);
      if (!read.ok) return { ok: false, error: `unlock record ${read.error}` };
      return {
        ok: true,
        apply: () => {
          record.replaceWith(read.record);
          onRestored();
        },
      };
    },
  });
}
