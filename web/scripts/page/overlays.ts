// Overlays: the menu and support overlays with their cards, which centred overlay shows on top
// (Escape closes it, see shortcuts.ts), and the full-window progress overlay shown while a profile loads.
import { byId } from '../core/dom';
import { wholePercent, withoutScheme } from '../core/format';
import { MAKER } from '../core/settings';
import { showToast } from './toast';

const PROFILE_LOAD_START_LABEL = 'Loading profile…';

function setVisible(id: string, show: boolean): void {
  byId(id).classList.toggle('visible', show);
}

/** Shows (true) or hides (false) the menu; showing it closes the support overlay. */
export function toggleAboutOverlay(show: boolean): void {
  if (show) setVisible('support-overlay', false);
  setVisible('about-overlay', show);
}

/** Shows (true) or hides (false) the support overlay; showing it closes the menu. */
export function toggleSupportOverlay(show: boolean): void {
  if (show) setVisible('about-overlay', false);
  setVisible('support-overlay', show);
}

/** Writes the maker's contact address to the clipboard and says in a toast whether it worked. */
export async function copyEmailToClipboard(): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(MAKER.email);
    showToast(`Email address copied: ${MAKER.email}`, 'info');
  } catch {
    showToast(`Could not copy the email address. Write to ${MAKER.email}`, 'error');
  }
}

/**
 * Shows the profile-load overlay with `share` (0 to 100, rounded to a whole percentage) on its bar
 * and, when given, `label` as the line below it.
 */
export function showProfileLoadProgress(share: number, label?: string): void {
  const percent = wholePercent(share);
  byId('profile-load-percent').textContent = `${percent}%`;
  byId('profile-load-bar-fill').style.width = `${percent}%`;
  if (label !== undefined) byId('profile-load-label').textContent = label;
  setVisible('profile-load-overlay', true);
}

/** Hides the profile-load overlay and puts its texts and bar back as at start. */
export function hideProfileLoadProgress(): void {
  setVisible('profile-load-overlay', false);
  byId('profile-load-percent').textContent = '0%';
  byId('profile-load-bar-fill').style.width = '0%';
  byId('profile-load-label').textContent = PROFILE_LOAD_START_LABEL;
}

function fillMakerDetails(): void {
  for (const link of document.querySelectorAll<HTMLAnchorElement>('a[data-maker-link]')) {
    const address = link.dataset['makerLink'] === 'repository' ? MAKER.repository : MAKER.website;
    link.href = address;
    link.textContent = link.dataset['makerLink'] === 'repository' ? withoutScheme(address) : address;
  }
  for (const element of document.querySelectorAll<HTMLElement>('[data-maker-text="email"]')) {
    element.textContent = MAKER.email;
  }
}

/**
 * Remembers in which order the centred overlays were shown, whoever showed them, so that Escape
 * closes the one shown last.
 */
function trackShownOrder(): () => HTMLElement | undefined {
  const overlays = [...document.querySelectorAll<HTMLElement>('.overlay-frame')];
  const shownAt = new Map<HTMLElement, number>();
  let clock = 0;
  const note = (overlay: HTMLElement): void => {
    if (!overlay.classList.contains('visible')) shownAt.delete(overlay);
    else if (!shownAt.has(overlay)) shownAt.set(overlay, ++clock);
  };
  overlays.forEach(note);
  const observer = new MutationObserver((records) => records.forEach((r) => note(r.target as HTMLElement)));
  for (const overlay of overlays) observer.observe(overlay, { attributes: true, attributeFilter: ['class'] });
  return () => {
    let topmost: HTMLElement | undefined;
    for (const [overlay, at] of shownAt) if (!topmost || at > shownAt.get(topmost)!) topmost = overlay;
    return topmost;
  };
}

// The centred overlay shown last, once initOverlays has started watching them.
let topmostOverlay: () => HTMLElement | undefined = () => undefined;

/** Whether a centred overlay is showing. */
export function anOverlayIsShown(): boolean {
  return topmostOverlay() !== undefined;
}

/** Whether the profile-load overlay blocks the whole window. */
export function progressBlocksWindow(): boolean {
  return byId('profile-load-overlay').classList.contains('visible');
}

/** Closes the centred overlay shown last; false when none shows. */
export function closeTopmostOverlay(): boolean {
  const overlay = topmostOverlay();
  if (!overlay) return false;
  // The close button calls the overlay owner's own close operation, so its clean-up runs too.
  const close = overlay.querySelector<HTMLButtonElement>('.surface-overlay-close');
  if (close) close.click();
  else overlay.classList.remove('visible');
  return true;
}

/** Fills the maker's details into the cards and starts watching which overlay shows on top. */
export function initOverlays(): void {
  fillMakerDetails();
  topmostOverlay = trackShownOrder();
}
