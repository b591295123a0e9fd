// The toast stack: short messages at the bottom centre of the window through which every part of
// the page reports the outcome of an action. A toast's time starts when the page has painted it,
// so that work holding the page does not eat into it. Errors, and warnings shown with `stay`,
// remain until the user closes them: what happened to their files must not vanish unread.
import { byId, h } from '../core/dom';

export type ToastKind = 'error' | 'success' | 'info';

/** How long a toast that goes by itself stays once it can be seen. */
export const TOAST_DURATION_MS = 3500;

/** Matches the fade-out of `.toast.leaving` in the style sheet. */
const FADE_OUT_MS = 250;

export interface ToastOptions {
  /** Stays until closed by the user (errors always do). */
  stay?: boolean | undefined;
}

/** Runs `then` once the page has painted what is in it now (never while the page is hidden). */
export function afterNextPaint(then: () => void): void {
  // A frame callback runs just before the paint; a task queued from it runs after.
  requestAnimationFrame(() => window.setTimeout(then, 0));
}

/**
 * Shows `message` (as plain text) as a toast of the given kind, below the toasts already shown.
 * An unknown kind shows as `info`.
 */
export function showToast(message: string, kind: ToastKind = 'info', options: ToastOptions = {}): void {
  const known: ToastKind = kind === 'error' || kind === 'success' ? kind : 'info';
  const toast = holdToast(message, known);
  if (known === 'error' || options.stay) {
    toast.element.classList.add('stays');
    toast.element.append(closeButton(() => toast.close()));
  } else {
    afterNextPaint(() => window.setTimeout(() => toast.close(), TOAST_DURATION_MS));
  }
}

function closeButton(close: () => void): HTMLButtonElement {
  // The cross is drawn by the style sheet, so that the toast's text is only its message.
  const button = h('button', { class: 'toast-close', type: 'button', 'aria-label': 'Close', title: 'Close' });
  button.addEventListener('click', close);
  return button;
}

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface HeldToast {
  readonly element: HTMLElement;
  update(message: string): void;
  /** Offers a button on the toast (for example "Stop"); it goes when clicked. */
  offer(action: ToastAction): void;
  close(): void;
}

/** A toast that stays until closed, for progress that the user should see while work runs. */
export function holdToast(message: string, kind: ToastKind = 'info'): HeldToast {
  const text = h('span', { class: 'toast-text' }, String(message));
  const toast = h('div', { class: `toast ${kind}` }, text);
  byId('toast-container').append(toast);
  let closed = false;
  return {
    element: toast,
    update: (message) => {
      text.textContent = message;
    },
    offer: ({ label, run }) => {
      const button = h('button', { class: 'toast-action', type: 'button' }, label);
      button.addEventListener('click', () => {
        button.remove();
        run();
      });
      toast.append(button);
    },
    close: () => {
      if (closed) return;
      closed = true;
      toast.classList.add('leaving');
      window.setTimeout(() => toast.remove(), FADE_OUT_MS);
    },
  };
}
