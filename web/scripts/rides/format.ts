// How the calendar, the year in review and the charts write ride figures and dates. Pure: no
// DOM, so node tests it. Dates are English, as the rest of the page.
import { formatCount } from '../core/format';
import { dateOfDay } from './days';

export const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
export const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];
export const short = (name: string): string => name.slice(0, 3);

/** "42.3 km" below 100 km, "1,234 km" from there on. */
export function formatKm(metres: number): string {
  const km = metres / 1000;
  return km < 100 ? `${km.toFixed(1)} km` : `${formatCount(km)} km`;
}

/** "45 min", "2 h 05 min", "312 h 10 min". */
export function formatHours(seconds: number): string {
  const minutes = Math.round(Math.max(0, seconds) / 60);
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return h === 0 ? `${m} min` : `${formatCount(h)} h ${String(m).padStart(2, '0')} min`;
}

/** "1,234 m". */
export function formatMetres(metres: number): string {
  return `${formatCount(metres)} m`;
}

/** "24.3 km/h", or "-" without a speed. */
export function formatSpeed(metresPerSecond: number | null): string {
  return metresPerSecond === null ? '-' : `${(metresPerSecond * 3.6).toFixed(1)} km/h`;
}

/** "Mon, 3 Jun 2024". */
export function formatDay(day: number): string {
  const d = dateOfDay(day);
  return `${short(WEEKDAYS[d.weekday]!)}, ${d.date} ${short(MONTHS[d.month]!)} ${d.year}`;
}

/** "3 Jun 2024". */
export function formatShortDay(day: number): string {
  const d = dateOfDay(day);
  return `${d.date} ${short(MONTHS[d.month]!)} ${d.year}`;
}

/** Local clock time of an instant, "08:05". */
export function formatClock(seconds: number): string {
  const local = new Date(seconds * 1000);
  return `${String(local.getHours()).padStart(2, '0')}:${String(local.getMinutes()).padStart(2, '0')}`;
}

/** Whole "n things" with the noun in the plural unless n is 1. */
export function plural(count: number, noun: string, nouns = `${noun}s`): string {
  return `${formatCount(count)} ${count === 1 ? noun : nouns}`;
}

/** The machine's time zone as the calendar names it: "Europe/Berlin", or the UTC offset. */
export function timeZoneName(): string {
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  if (zone) return zone;
  const offset = -new Date().getTimezoneOffset();
  const hours = Math.floor(Math.abs(offset) / 60);
  const minutes = Math.abs(offset) % 60;
  return `UTC${offset < 0 ? '−' : '+'}${hours}${minutes ? `:${String(minutes).padStart(2, '0')}` : ''}`;
}
