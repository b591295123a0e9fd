// Texts of the achievements overlay: progress labels and unlock dates. Pure: no DOM.
import { formatCount } from '../../core/format';
import { MEASURES, type MeasureKey } from './measures';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function formatValue(value: number, decimals: number): string {
  // Decimals only where whole numbers would hide the progress (12.4 km/h, 0.8 km²).
  if (decimals > 0 && value < 100 && value !== Math.round(value)) return value.toFixed(decimals);
  return formatCount(Math.floor(value));
}

/** "412 / 1,000 km": the value reached of the goal, in the measure's unit. */
export function progressLabel(measure: MeasureKey, value: number, goal: number): string {
  const { unit, decimals } = MEASURES[measure];
  return `${formatValue(value, decimals)} / ${formatValue(goal, decimals)} ${unit}`;
}

/** "Unlocked 7 Mar 2024", in local time. */
export function unlockDateLabel(dateMs: number): string {
  const d = new Date(dateMs);
  return `Unlocked ${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

export interface Announcement {
  readonly icon: string;
  readonly name: string;
  readonly description: string;
}

// At most this many popups for one round; the rest are summed up in the last one.
export const MAX_ANNOUNCEMENTS = 4;

/**
 * The popups for achievements unlocked together, in order: one each, or, for more than
 * MAX_ANNOUNCEMENTS, the first ones and a last popup that counts the others.
 */
export function announcements(unlocked: readonly { icon: string; title: string; description: string }[]): Announcement[] {
  const each = (a: { icon: string; title: string; description: string }): Announcement => ({ icon: a.icon, name: a.title, description: a.description });
  if (unlocked.length <= MAX_ANNOUNCEMENTS) return unlocked.map(each);
  const shown = unlocked.slice(0, MAX_ANNOUNCEMENTS - 1).map(each);
  const rest = unlocked.length - shown.length;
  return [...shown, { icon: '🏆', name: `${rest} more achievements unlocked`, description: 'Open Achievements to see them all.' }];
}
