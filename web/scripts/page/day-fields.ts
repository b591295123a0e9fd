// Day fields: text fields that take a typed day. The web view's own date fields cannot be used:
// WebKitGTK's fill an empty field with today's date in grey, so that it looks chosen, and take no
// typed digits. A day field shows "YYYY-MM-DD" while empty, reads the usual ways of typing a day
// and writes it back in that form before its own change handler runs; text that names no day
// stays as typed and marks the field invalid.
import { normalizeDayText } from '../core/time-range';

export const DAY_FIELD_CLASS = 'day-field';

function tidy(field: HTMLInputElement): void {
  const day = normalizeDayText(field.value);
  if (day === undefined) {
    field.setAttribute('aria-invalid', 'true');
    return;
  }
  field.removeAttribute('aria-invalid');
  if (field.value !== day) field.value = day;
}

const dayField = (target: EventTarget | null): HTMLInputElement | undefined =>
  target instanceof HTMLInputElement && target.classList.contains(DAY_FIELD_CLASS) ? target : undefined;

/**
 * Tidies every day field's text when it changes, before the field's own handlers see it. As with
 * a date field, a field whose text becomes a whole day in its own form, or empty, changes at once,
 * without waiting for Enter or for the focus to leave.
 */
export function initDayFields(): void {
  document.addEventListener(
    'change',
    (event) => {
      const field = dayField(event.target);
      if (field) tidy(field);
    },
    true,
  );
  document.addEventListener('input', (event) => {
    const field = dayField(event.target);
    if (field && normalizeDayText(field.value) === field.value) field.dispatchEvent(new Event('change', { bubbles: true }));
  });
}
