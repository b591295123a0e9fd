// The shortcut table as key, state and outcome: modifiers must match, fields swallow the keys
// that type, a progress overlay swallows all, and state-bound keys wait for their state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { actionFor, SHORTCUTS, type KeyAction, type KeyPress, type KeyState } from './keys.ts';

const idle: KeyState = { typing: false, blocked: false, rideSelected: false, undoable: false, somethingOpen: false };

// "Ctrl+Shift+s" → the press; a bare key has no modifier.
function press(chord: string): KeyPress {
  const parts = chord.split('+');
  const key = parts.length > 1 && parts.at(-1) === '' ? '+' : parts.at(-1)!;
  return { key, ctrl: parts.includes('Ctrl'), shift: parts.includes('Shift'), alt: parts.includes('Alt') };
}

test('each key runs its action in the state it needs, and nothing otherwise', () => {
  const cases: [string, Partial<KeyState>, KeyAction | undefined][] = [
    ['Ctrl+o', {}, 'load-files'],
    ['Ctrl+O', {}, 'load-files'], // Caps Lock
    ['Ctrl+Shift+O', {}, 'load-folder'],
    ['Ctrl+s', {}, 'save-profile'],
    ['Ctrl+Shift+S', {}, 'save-gpx'],
    ['Ctrl+q', {}, 'quit'],
    ['Ctrl+w', {}, 'quit'],
    ['F11', {}, 'full-screen'],
    ['Ctrl++', {}, 'zoom-in'],
    ['Ctrl+Shift+=', {}, 'zoom-in'], // "+" on a US layout
    ['Ctrl+=', {}, 'zoom-in'],
    ['Ctrl+-', {}, 'zoom-out'],
    ['Ctrl+0', {}, 'zoom-reset'],
    ['Ctrl+f', {}, 'find'],
    ['Ctrl+f', { typing: true }, 'find'], // from another field, or again to select the query
    ['Delete', { rideSelected: true }, 'remove-ride'],
    ['Delete', {}, undefined],
    ['Ctrl+z', { undoable: true }, 'undo-remove'],
    ['Ctrl+z', {}, undefined],
    ['Escape', { somethingOpen: true }, 'close-topmost'],
    ['Escape', {}, undefined],
    ['F1', {}, 'show-shortcuts'],
    ['Shift+?', {}, 'show-shortcuts'],
    ['?', {}, 'show-shortcuts'],
    // Modifiers must be the table's.
    ['o', {}, undefined],
    ['Alt+Ctrl+o', {}, undefined],
    ['Ctrl+Delete', { rideSelected: true }, undefined],
    ['Ctrl+Alt+0', {}, undefined],
    ['s', {}, undefined],
    // In a text field only the keys that type nothing work.
    ['Ctrl+o', { typing: true }, undefined],
    ['Ctrl+s', { typing: true }, undefined],
    ['Delete', { typing: true, rideSelected: true }, undefined],
    ['Ctrl+z', { typing: true, undoable: true }, undefined],
    ['?', { typing: true }, undefined],
    ['Ctrl+-', { typing: true }, undefined],
    ['Escape', { typing: true, somethingOpen: true }, 'close-topmost'],
    ['F11', { typing: true }, 'full-screen'],
    // A profile load takes every key.
    ['Escape', { blocked: true, somethingOpen: true }, undefined],
    ['Ctrl+q', { blocked: true }, undefined],
  ];
  for (const [chord, state, expected] of cases) {
    assert.equal(actionFor(press(chord), { ...idle, ...state }), expected, `${chord} in ${JSON.stringify(state)}`);
  }
});

test('a key whose action the page does not offer does nothing', () => {
  const offered = SHORTCUTS.filter((s) => s.action !== 'load-folder');
  assert.equal(actionFor(press('Ctrl+Shift+O'), idle, offered), undefined);
  assert.equal(actionFor(press('Ctrl+o'), idle, offered), 'load-files');
});

test('no two shortcuts share a key', () => {
  const seen = new Map<string, KeyAction>();
  for (const shortcut of SHORTCUTS) {
    for (const chord of shortcut.chords) {
      const shifts = chord.shift === 'any' ? [true, false] : [chord.shift ?? false];
      for (const shift of shifts) {
        const id = `${chord.ctrl ? 'Ctrl+' : ''}${shift ? 'Shift+' : ''}${chord.key.toLowerCase()}`;
        assert.equal(seen.get(id), undefined, `${id} is both ${seen.get(id)} and ${shortcut.action}`);
        seen.set(id, shortcut.action);
      }
    }
  }
});
