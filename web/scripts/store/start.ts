// The start of a page with a kept library: open the store, restore it unless the last start
// stopped while restoring (then the user may start empty, the store kept for a later start), and
// keep the library from then on. A mark in the web view's local storage is set for the length of
// a restore: found at the next start, it means that restore never ended. A page that leaves in
// the middle of it (a reload, the host loading the page again) takes the mark with it: only a
// page that died while restoring leaves it behind.
import type { Library } from '../core/library';
import type { ProfileParts } from '../core/profile-parts';
import type { Engine } from '../engine/engine';
import { LibraryStore, type PageSettings } from './library-store';

const RESTORING_MARK = 'talvenor.library.restoring';

export interface StoreStartHooks {
  factory: IDBFactory | undefined;
  marks: Storage | undefined;
  engine: Promise<Engine>;
  library: Library;
  parts: ProfileParts;
  page: PageSettings;
  // Asks whether to start empty after a start that stopped while restoring.
  confirmEmptyStart(): boolean;
  // Runs the function when the page leaves normally; gives back what stops that.
  onLeave?(leave: () => void): () => void;
  // A problem for the user: `error` for failures, `info` for what was left out.
  tell(message: string, kind: 'error' | 'info'): void;
}

// Resolves with the store keeping the library, or undefined when the page runs without one.
export async function startStore(hooks: StoreStartHooks): Promise<LibraryStore | undefined> {
  const { factory, marks, library, parts, page } = hooks;
  if (!factory) {
    hooks.tell('This web view keeps no data: what you load is kept until the window closes.', 'error');
    return undefined;
  }
  const opening = await LibraryStore.open(factory, hooks.engine, (message) => hooks.tell(message, 'error'));
  if (!opening.ok) {
    hooks.tell(opening.message, 'error');
    return undefined;
  }
  const { store } = opening;
  if (marks?.getItem(RESTORING_MARK) && hooks.confirmEmptyStart()) {
    // Kept as it is for the next start: nothing of this session is written.
    marks.removeItem(RESTORING_MARK);
    store.close();
    hooks.tell('Started empty: the kept library is left as it is and opens at the next start. What you load now is not kept.', 'info');
    return undefined;
  }
  marks?.setItem(RESTORING_MARK, '1');
  const stopWatching = hooks.onLeave?.(() => marks?.removeItem(RESTORING_MARK));
  try {
    const report = await store.restore(library, parts, page);
    if (report.damaged.length > 0) {
      const names = report.damaged.map((n) => `"${n}"`).join(', ');
      hooks.tell(`${report.damaged.length === 1 ? 'A kept ride could' : `${report.damaged.length} kept rides could`} not be read and ${report.damaged.length === 1 ? 'is' : 'are'} left out: ${names}.`, 'info');
    }
    if (report.settingsError) hooks.tell(`Some kept settings could not be used (${report.settingsError}); those stay as they were.`, 'info');
  } catch (error) {
    hooks.tell(`The kept library could not be read (${error instanceof Error ? error.message : String(error)}); what you load now is not kept.`, 'error');
    store.close();
    return undefined;
  } finally {
    stopWatching?.();
    marks?.removeItem(RESTORING_MARK);
  }
  return store;
}
