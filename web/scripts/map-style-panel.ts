// Fills the map-style panel with its tree of sections and options; a click on an option makes
// it the base style and moves the `active` mark to it.
import { h } from './dom';
import { MAP_STYLE_SECTIONS } from './map-styles';
import type { MapView } from './map-view';

const span = (className: string, text = '') => h('span', { class: className }, text);

export function buildMapStyleTree(tree: HTMLElement, view: MapView): void {
  const options: HTMLElement[] = [];
  const markActive = () => options.forEach((o) => o.classList.toggle('active', o.dataset['style'] === view.baseStyle));
  tree.replaceChildren();
  for (const section of MAP_STYLE_SECTIONS) {
    tree.append(span('map-tree-section', section.title));
    for (const style of section.styles) {
      const option = h('div', { class: 'map-option', 'data-style': style.id, role: 'button', tabindex: '0' });
      option.append(span('map-option-icon', style.glyph), span('map-option-label', style.label), span('map-option-dot'));
      const choose = () => {
        view.setBaseStyle(style.id);
        markActive();
      };
      option.addEventListener('click', choose);
      option.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          choose();
        }
      });
      options.push(option);
      tree.append(option);
    }
  }
  markActive();
}

// The slider's value as a track width: a number from 1 to 10 in steps of 0.5.
export function parseTrackWidth(text: string, fallback: number): number {
  const value = Number.parseFloat(text);
  if (!Number.isFinite(value)) return fallback;
  return Math.min(10, Math.max(1, Math.round(value * 2) / 2));
}
