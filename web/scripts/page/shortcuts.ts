// The keyboard shortcuts in the page: reads the state the key table asks for, runs the action
// the table names, writes each key into its controls' tooltips (controls marked
// data-key-action) and lists the keys in the menu's "Keyboard shortcuts" card.
import { byId, h } from '../core/dom';
import { actionFor, SHORTCUTS, shortcutOf, type KeyAction, type KeyState, type Shortcut } from './keys';
import { anOverlayIsShown, closeTopmostOverlay, progressBlocksWindow, toggleAboutOverlay } from './overlays';
import { closeAllPanels, isPanelOpen, PANELS, type PanelName } from './panels';

/**
 * What each key does; an action left out is not offered (its key does nothing and is not
 * listed). A handler that returns false leaves the key to the web view.
 */
export type ShortcutHandlers = Partial<Record<KeyAction, () => boolean | void>>;

/** The page's state that the keys depend on, besides what the markup shows. */
export interface ShortcutProbes {
  rideSelected(): boolean;
  undoable(): boolean;
}

// Inputs that take text; keys typed there belong to the field.
const NOT_TEXT = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'color', 'file', 'image']);

function takesText(element: Element | null): boolean {
  if (!(element instanceof HTMLElement)) return false;
  if (element.isContentEditable || element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLInputElement && !NOT_TEXT.has(element.type);
}

function openFlyoutClose(): HTMLElement | null {
  return document.querySelector<HTMLElement>('#track-detail-flyout.visible .track-flyout-close');
}

const panelNames = (): PanelName[] => Object.keys(PANELS) as PanelName[];

/** Closes the overlay shown last, else the track flyout, else the open panel. */
export function closeTopmost(): void {
  if (closeTopmostOverlay()) return;
  const flyoutClose = openFlyoutClose();
  if (flyoutClose) flyoutClose.click();
  else closeAllPanels();
}

function somethingOpen(): boolean {
  return anOverlayIsShown() || openFlyoutClose() !== null || panelNames().some(isPanelOpen);
}

/** Opens the menu at its "Keyboard shortcuts" card. */
export function showShortcuts(): void {
  toggleAboutOverlay(true);
  const card = byId('menu-shortcuts-card');
  card.scrollIntoView({ block: 'nearest' });
  card.focus({ preventScroll: true });
}

function fillShortcutsCard(offered: readonly Shortcut[]): void {
  byId('menu-shortcuts-list').replaceChildren(
    ...offered.flatMap((s) => [h('dt', {}, h('kbd', {}, s.label)), h('dd', {}, s.description)]),
  );
}

// "Load GPX files" → "Load GPX files (Ctrl+O)", once, for every control that runs an offered action.
function writeTooltips(offered: readonly Shortcut[]): void {
  for (const control of document.querySelectorAll<HTMLElement>('[data-key-action]')) {
    const shortcut = shortcutOf(control.dataset['keyAction'] as KeyAction, offered);
    if (!shortcut) continue;
    const base = control.title || control.textContent?.trim() || shortcut.description;
    control.title = `${base} (${shortcut.label})`;
  }
}

/** Starts answering the keys of the actions given; returns the shortcuts offered. */
export function installShortcuts(handlers: ShortcutHandlers, probes: ShortcutProbes): readonly Shortcut[] {
  const builtIn: ShortcutHandlers = { 'close-topmost': closeTopmost, 'show-shortcuts': showShortcuts };
  const all: ShortcutHandlers = { ...builtIn, ...handlers };
  const offered = SHORTCUTS.filter((s) => all[s.action] !== undefined);
  fillShortcutsCard(offered);
  writeTooltips(offered);
  document.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || event.isComposing) return;
    const state: KeyState = {
      typing: takesText(document.activeElement),
      blocked: progressBlocksWindow(),
      rideSelected: probes.rideSelected(),
      undoable: probes.undoable(),
      somethingOpen: somethingOpen(),
    };
    const press = { key: event.key, ctrl: event.ctrlKey || event.metaKey, shift: event.shiftKey, alt: event.altKey };
    const action = actionFor(press, state, offered);
    if (action && all[action]!() !== false) event.preventDefault();
  });
  return offered;
}
