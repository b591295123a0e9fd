// The map's controls: the map-style panel's tree of sections and options (a click makes an option
// the base style and moves the `active` mark to it) and the track width box. Both settings are
// saved in profiles.
import { byId, h } from '../core/dom';
import { findMapStyle, MAP_STYLE_SECTIONS } from './styles';
import type { MapView } from './view';
import type { ProfileParts } from '../core/profile-parts';

const span = (className: string, text = '') => h('span', { class: className }, text);

// The slider's value as a track width: a number from 1 to 10 in steps of 0.5.
export function parseTrackWidth(text: string, fallback: number): number {
  const value = Number.parseFloat(text);
  if (!Number.isFinite(value)) return fallback;
  return Math.min(10, Math.max(1, Math.round(value * 2) / 2));
}

export class MapControls {
  private readonly options: HTMLElement[] = [];

  constructor(
    private readonly view: MapView,
    profileParts: ProfileParts,
  ) {
    this.buildTree(byId('map-tree'));
    profileParts.register({
      key: 'map',
      save: () => ({ style: view.baseStyle, trackWidth: view.trackWidth }),
      check: (saved) => {
        if (saved === undefined) return { ok: true, apply: () => {} };
        const { style, trackWidth } = (saved ?? {}) as Record<string, unknown>;
        if (typeof style !== 'string' || !findMapStyle(style)) return { ok: false, error: 'unknown map style' };
        if (typeof trackWidth !== 'number' || parseTrackWidth(String(trackWidth), NaN) !== trackWidth) {
          return { ok: false, error: 'track width out of range' };
        }
        return {
          ok: true,
          apply: () => {
            this.chooseStyle(style);
            this.setTrackWidth(String(trackWidth));
          },
        };
      },
    });
  }

  // The width box's value, shown in its label and applied to every track line.
  setTrackWidth(text: string): void {
    const width = parseTrackWidth(text, this.view.trackWidth);
    byId('track-width-val').textContent = String(width);
    byId<HTMLInputElement>('track-width-input').value = String(width);
    this.view.setTrackWidth(width);
  }

  chooseStyle(id: string): void {
    this.view.setBaseStyle(id);
    this.options.forEach((o) => o.classList.toggle('active', o.dataset['style'] === this.view.baseStyle));
  }

  private buildTree(tree: HTMLElement): void {
    tree.replaceChildren();
    for (const section of MAP_STYLE_SECTIONS) {
      tree.append(span('map-tree-section', section.title));
      for (const style of section.styles) {
        const option = h('div', { class: 'map-option', 'data-style': style.id, role: 'button', tabindex: '0' });
        option.append(span('map-option-icon', style.glyph), span('map-option-label', style.label), span('map-option-dot'));
        option.addEventListener('click', () => this.chooseStyle(style.id));
        option.addEventListener('keydown', (event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            this.chooseStyle(style.id);
          }
        });
        this.options.push(option);
        tree.append(option);
      }
    }
    this.chooseStyle(this.view.baseStyle);
  }
}
