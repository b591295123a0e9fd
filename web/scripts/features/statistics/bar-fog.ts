// Section 3 of the bottom stats bar: the fog of war's figures and a condensed copy of the fog
// panel's controls. The copies work the panel's own controls (setting them and announcing the
// change, as a user would), and show whatever the fog announces, so that the two always agree.
import { byId, h } from '../../core/dom';
import type { FogSummary } from '../../core/events';
import { formatArea, formatCount } from '../../core/format';
import { flatItem, flatRow } from '../../page/stat-rows';
import { BAR_IDS } from './bar';

// Sets a control of the fog panel and fires its change, which runs the panel's own handler.
function operate(id: string, set: (control: HTMLInputElement & HTMLSelectElement) => void): void {
  const control = byId<HTMLInputElement & HTMLSelectElement>(id);
  set(control);
  control.dispatchEvent(new Event('change', { bubbles: true }));
}

export class BarFogSection {
  private readonly filter = byId<HTMLSelectElement>('stats-bar-fow-filter');
  private readonly resolution = byId<HTMLSelectElement>('stats-bar-fow-resolution-select');
  private readonly from = byId<HTMLInputElement>('stats-bar-fow-from');
  private readonly to = byId<HTMLInputElement>('stats-bar-fow-to');
  private readonly visited = document.querySelector<HTMLButtonElement>(`#${BAR_IDS.fog} .stats-bar-fow-toggle.visited`)!;
  private readonly fresh = document.querySelector<HTMLButtonElement>(`#${BAR_IDS.fog} .stats-bar-fow-toggle.new`)!;

  constructor() {
    this.filter.addEventListener('change', () => operate('fog-range-filter', (c) => (c.value = this.filter.value)));
    this.from.addEventListener('change', () => operate('fog-range-from', (c) => (c.value = this.from.value)));
    this.to.addEventListener('change', () => operate('fog-range-to', (c) => (c.value = this.to.value)));
    this.resolution.addEventListener('change', () => operate('fog-resolution-select', (c) => (c.value = this.resolution.value)));
    this.visited.addEventListener('click', () => operate('fog-range-visited-cb', (c) => (c.checked = !c.checked)));
    this.fresh.addEventListener('click', () => operate('fog-range-new-cb', (c) => (c.checked = !c.checked)));
  }

  /** Shows the fog's state in the copies and its figures. */
  show(fog: FogSummary): void {
    this.filter.value = fog.range;
    this.resolution.value = String(fog.resolution);
    this.from.value = fog.custom.from;
    this.to.value = fog.custom.to;
    byId('stats-bar-fow-custom-row').classList.toggle('visible', fog.range === 'custom');
    this.visited.classList.toggle('active', fog.showVisited);
    this.fresh.classList.toggle('active', fog.showNew);
    this.visited.setAttribute('aria-pressed', String(fog.showVisited));
    this.fresh.setAttribute('aria-pressed', String(fog.showNew));

    const box = byId('stats-bar-fow-figures');
    const f = fog.figures;
    if (fog.tracksLoaded === 0) {
      box.replaceChildren(h('div', { class: 'stats-bar-empty' }, 'Load GPX files to see fog statistics.'));
    } else if (!f) {
      box.replaceChildren(h('div', { class: 'stats-bar-empty' }, 'Working out the discovered hexes…'));
    } else {
      box.replaceChildren(
        flatRow('Discovered', [
          flatItem('Hexes', formatCount(f.discovered)),
          flatItem('Area', formatArea(f.areaKm2)),
          flatItem('Tracks', formatCount(f.tracksCounted)),
          flatItem('Largest cluster', f.largestCluster === undefined ? null : `${formatCount(f.largestCluster)} hexes`),
        ]),
        flatRow('In range', [
          flatItem('Visited', formatCount(f.visited)),
          flatItem('New', formatCount(f.fresh)),
          flatItem('Tracks', formatCount(f.tracksInRange)),
          flatItem('New ground', formatArea(f.freshAreaKm2)),
        ]),
      );
    }
  }
}
