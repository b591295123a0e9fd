// The label/value pieces that the statistics views and the track details are built from. A value
// of null is a figure that cannot be given: it reads "n/a" in the `na` look.
import { h } from '../core/dom';

export const NOT_AVAILABLE = 'n/a';

function value(text: string | null): HTMLElement {
  return h('span', { class: text === null ? 'stat-row-value na' : 'stat-row-value' }, text ?? NOT_AVAILABLE);
}

/** One figure as a row: label left, value right. */
export function statRow(label: string, text: string | null, tooltip?: string): HTMLElement {
  const row = h('div', { class: 'stat-row' }, h('span', { class: 'stat-row-label' }, label), value(text));
  if (tooltip) row.title = tooltip;
  return row;
}

/** One figure inside a one-line row: label then value. */
export function flatItem(label: string, text: string | null, tooltip?: string): HTMLElement {
  const item = h('span', { class: 'stats-bar-flat-item' }, h('span', { class: 'stat-row-label' }, label), value(text));
  if (tooltip) item.title = tooltip;
  return item;
}

/** A one-line row: its name, then its figures, wrapping when they do not fit. */
export function flatRow(title: string, items: readonly HTMLElement[], tooltip?: string): HTMLElement {
  const name = h('div', { class: 'stats-bar-flat-title' }, title);
  if (tooltip) name.title = tooltip;
  return h('div', { class: 'stats-bar-flat-row' }, name, h('div', { class: 'stats-bar-flat-items' }, ...items));
}

/** A chart's title over its canvas. */
export function chartTitle(text: string): HTMLElement {
  return h('div', { class: 'stats-chart-title' }, text);
}
