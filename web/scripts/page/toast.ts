// The toast stack: short messages at the bottom centre of the window through which every part of
// the page reports the outcome of an action. Each toast goes away by itself.
import { byId, h } from '../core/dom';

export type ToastKind = 'error' | 'success' | 'info';

/** How long a toast stays, by kind; errors stay longer so that they can be read to the end. */
export const TOAST_DURATION_MS: Readonly<Record<ToastKind, number>> = {
  info: 3500,
  success: 3500,
  error: 6000,
};

/** Matches the fade-out of `.toast.leaving` in the style sheet. */
const FADE_OUT_MS = 250;

/**
 * Shows `message` (as plain text) as a toast of the given kind, below the toasts already shown.
 * An unknown kind shows as `info`.
 */
export function showToast(message: string, kind: ToastKind = 'info'): void {
  const known: ToastKind = Object.hasOwn(TOAST_DURATION_MS, kind) ? kind : 'info';
  const toast = holdToast(message, known);
  window.setTimeout(() => toast.close(), TOAST_DURATION_MS[known]);
}

export interface HeldToast {
  update(message: string): void;
  close(): void;
}

/** A toast that stays until closed, for progress that the user should see while work runs. */
export function holdToast(message: string, kind: ToastKind = 'info'): HeldToast {
  const toast = h('div', { class: `toast ${kind}` }, String(message));
  byId('toast-container').append(toast);
  return {
    update: (text) => {
      toast.textContent = text;
    },
    close: () => {
      toast.classList.add('leaving');
      window.setTimeout(() => toast.remove(), FADE_OUT_MS);
    },
  };
}
