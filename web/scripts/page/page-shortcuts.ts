// What the keyboard shortcuts do in this page: the header's actions, the window's, and the
// track list's selection.
import { byId } from '../core/dom';
import type { PageModules } from './globals';
import { saveAllGpx } from './gpx-export';
import { quitApplication, toggleFullScreen, zoomPage } from './host-window';
import type { RemovalUndo } from './removal-undo';
import { installShortcuts, type ShortcutHandlers } from './shortcuts';

/**
 * Starts the keys. `extra` adds actions that parts of the page offer only where they exist: a
 * way to load a folder ('load-folder', Ctrl+Shift+O) is listed and answered once it is given here.
 */
export function installPageShortcuts(
  { library, engine, trackList, profiles }: PageModules,
  removals: RemovalUndo,
  extra: ShortcutHandlers = {},
): void {
  installShortcuts(
    {
      'load-files': () => byId('file-input').click(),
      'save-profile': () => void profiles.save(),
      'save-gpx': () => void saveAllGpx(library, engine),
      quit: quitApplication,
      'full-screen': toggleFullScreen,
      'zoom-in': () => zoomPage('in'),
      'zoom-out': () => zoomPage('out'),
      'zoom-reset': () => zoomPage('reset'),
      'remove-ride': () => trackList.removeSelected(),
      'undo-remove': () => removals.undo(),
      find: () => trackList.focusFind(),
      ...extra,
    },
    { rideSelected: () => trackList.selectedId !== undefined, undoable: () => removals.canUndo },
  );
}
