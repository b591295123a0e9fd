// The keyboard shortcuts: one table of key, the state in which it applies and the action it
// runs. Pure: the keyboard view (shortcuts.ts) reads the page's state and runs the actions.

export type KeyAction =
  | 'load-files'
  | 'load-folder'
  | 'save-profile'
  | 'save-gpx'
  | 'quit'
  | 'full-screen'
  | 'zoom-in'
  | 'zoom-out'
  | 'zoom-reset'
  | 'remove-ride'
  | 'undo-remove'
  | 'close-topmost'
  | 'show-shortcuts'
  | 'find';

/** A key as pressed: `key` is KeyboardEvent.key; Ctrl and the Command key count as one. */
export interface KeyPress {
  readonly key: string;
  readonly ctrl: boolean;
  readonly shift: boolean;
  readonly alt: boolean;
}

/** What the page is doing when the key comes. */
export interface KeyState {
  /** The focus is in a field that takes text. */
  readonly typing: boolean;
  /** A full-window progress overlay takes every input. */
  readonly blocked: boolean;
  readonly rideSelected: boolean;
  /** A removal can still be undone. */
  readonly undoable: boolean;
  /** An overlay, the flyout or a panel is open for Escape to close. */
  readonly somethingOpen: boolean;
}

interface Chord {
  readonly key: string;
  readonly ctrl?: boolean;
  /** true or false must match; 'any' accepts both (keys that need Shift on some layouts). */
  readonly shift?: boolean | 'any';
}

export interface Shortcut {
  readonly action: KeyAction;
  /** As the key is written in tooltips and in the shortcuts card. */
  readonly label: string;
  readonly description: string;
  readonly chords: readonly Chord[];
  /** Whether the key also works while the focus is in a text field (keys that type nothing). */
  readonly whileTyping?: boolean;
  readonly when?: (state: KeyState) => boolean;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { action: 'load-files', label: 'Ctrl+O', description: 'Load files', chords: [{ key: 'o', ctrl: true }] },
  { action: 'load-folder', label: 'Ctrl+Shift+O', description: 'Load a folder', chords: [{ key: 'o', ctrl: true, shift: true }] },
  { action: 'save-profile', label: 'Ctrl+S', description: 'Save profile', chords: [{ key: 's', ctrl: true }] },
  { action: 'save-gpx', label: 'Ctrl+Shift+S', description: 'Save all tracks as GPX (ZIP)', chords: [{ key: 's', ctrl: true, shift: true }] },
  { action: 'quit', label: 'Ctrl+Q / Ctrl+W', description: 'Quit', chords: [{ key: 'q', ctrl: true }, { key: 'w', ctrl: true }] },
  { action: 'full-screen', label: 'F11', description: 'Full screen on or off', chords: [{ key: 'F11', shift: 'any' }], whileTyping: true },
  {
    action: 'zoom-in',
    label: 'Ctrl++',
    description: 'Zoom in',
    chords: [{ key: '+', ctrl: true, shift: 'any' }, { key: '=', ctrl: true, shift: 'any' }],
  },
  { action: 'zoom-out', label: 'Ctrl+-', description: 'Zoom out', chords: [{ key: '-', ctrl: true, shift: 'any' }, { key: '_', ctrl: true, shift: 'any' }] },
  { action: 'zoom-reset', label: 'Ctrl+0', description: 'Actual size', chords: [{ key: '0', ctrl: true }] },
  { action: 'find', label: 'Ctrl+F', description: 'Find a ride', chords: [{ key: 'f', ctrl: true }], whileTyping: true },
  {
    action: 'remove-ride',
    label: 'Delete',
    description: 'Remove the selected track',
    chords: [{ key: 'Delete' }],
    when: (state) => state.rideSelected,
  },
  {
    action: 'undo-remove',
    label: 'Ctrl+Z',
    description: 'Undo the last removal',
    chords: [{ key: 'z', ctrl: true }],
    when: (state) => state.undoable,
  },
  {
    action: 'close-topmost',
    label: 'Esc',
    description: 'Close the topmost overlay or panel',
    chords: [{ key: 'Escape', shift: 'any' }],
    whileTyping: true,
    when: (state) => state.somethingOpen,
  },
  {
    action: 'show-shortcuts',
    label: 'F1 / ?',
    description: 'Show these shortcuts',
    chords: [{ key: 'F1', shift: 'any' }, { key: '?', shift: 'any' }],
  },
];

function matches(chord: Chord, press: KeyPress): boolean {
  if (press.alt || press.ctrl !== (chord.ctrl ?? false)) return false;
  if (chord.shift !== 'any' && press.shift !== (chord.shift ?? false)) return false;
  // Letters come upper case with Shift or Caps Lock.
  return chord.key.length === 1 ? press.key.toLowerCase() === chord.key : press.key === chord.key;
}

/**
 * The action that `press` runs in `state`, among the shortcuts whose actions the page offers;
 * undefined when the key is not a shortcut there (and goes on to the page or the web view).
 */
export function actionFor(press: KeyPress, state: KeyState, offered: readonly Shortcut[] = SHORTCUTS): KeyAction | undefined {
  if (state.blocked) return undefined;
  for (const shortcut of offered) {
    if (!shortcut.chords.some((chord) => matches(chord, press))) continue;
    if (state.typing && !shortcut.whileTyping) return undefined;
    return !shortcut.when || shortcut.when(state) ? shortcut.action : undefined;
  }
  return undefined;
}

/** The shortcut of `action` among those offered, for tooltips. */
export function shortcutOf(action: KeyAction, offered: readonly Shortcut[] = SHORTCUTS): Shortcut | undefined {
  return offered.find((s) => s.action === action);
}
