// Surface analysis (SURFACE) in the page: the panel `surface-sidebar` (track selection, the two
// run buttons, progress, status and result bars), the results overlay with its cards, and an
// optional map layer that draws the surface classes along the analysed tracks. Results are stored
// on the Tracks through the library, so the track list's badges and every other view follow.
import type * as Leaflet from 'leaflet';
import { byId, h } from '../../core/dom';
import { OSM_CREDIT } from '../../core/settings';
import type { Library, LibraryChange, LibraryChangeKind } from '../../core/library';
import type { Track } from '../../core/track';
import { SURFACE_KEYS, SURFACE_TYPES, sumSurfaceResults, type SurfaceResult, type SurfaceType } from '../../core/surface-types';
import type { MapView } from '../../map/view';
import { outcomeText, runAnalysis, type SampledSurface, type SurfaceDeps } from './model';

function formatKm(km: number): string {
  return `${km.toFixed(km < 10 ? 2 : 1)} km`;
}

function formatPercent(percent: number): string {
  return `${percent.toFixed(percent > 0 && percent < 1 ? 1 : 0)}%`;
}

// One bar row: dot and name, share and distance, and the bar filled as wide as the share.
function barRow(type: SurfaceType, km: number, percent: number): HTMLElement {
  const fill = h('div', { class: 'surface-bar-fill' });
  fill.style.background = type.color;
  const dot = h('span', { class: 'surface-bar-dot' });
  dot.style.background = type.color;
  // The width is set after the row is in the page, so that it grows from 0.
  requestAnimationFrame(() => requestAnimationFrame(() => (fill.style.width = `${percent}%`)));
  return h(
    'div',
    { class: 'surface-bar-row' },
    h(
      'div',
      { class: 'surface-bar-label' },
      h('span', { class: 'surface-bar-name' }, dot, type.name),
      h('span', { class: 'surface-bar-figures' }, h('span', { class: 'surface-bar-pct' }, formatPercent(percent)), ' ', h('span', { class: 'surface-bar-km' }, formatKm(km))),
    ),
    h('div', { class: 'surface-bar-track' }, fill),
  );
}

function card(type: SurfaceType, km: number, percent: number): HTMLElement {
  return h(
    'div',
    { class: km > 0 ? 'surface-card' : 'surface-card zero' },
    h('img', { class: 'surface-card-img', src: type.picture, alt: '' }),
    h(
      'div',
      { class: 'surface-card-body' },
      h('div', { class: 'surface-card-name' }, type.name),
      h('div', { class: 'surface-card-km' }, formatKm(km)),
      h('div', { class: 'surface-card-pct' }, formatPercent(percent)),
    ),
  );
}

// The changes that alter which tracks the list holds or their order.
const SET_CHANGES: ReadonlySet<LibraryChangeKind> = new Set(['added', 'removed', 'cleared', 'replaced']);

export class SurfaceAnalysis {
  private readonly selected = new Set<string>();
  // The list's row of each track, made once: a change of the set of tracks only adds, drops and
  // orders rows. Tracks new to the list start selected.
  private readonly rows = new Map<string, { row: HTMLElement; box: HTMLInputElement }>();
  private running: AbortController | undefined;
  // Where each analysed track's samples lie and their classes, for the map layer.
  private readonly sampled = new Map<string, SampledSurface>();
  private readonly mapLayer: Leaflet.LayerGroup | undefined;
  private mapShown = false;
  private readonly panel = byId('surface-sidebar');
  // Whether the panel's track rows lag behind the library (they are built while the panel is open).
  private listStale = true;

  constructor(
    private readonly library: Library,
    private readonly deps: Promise<SurfaceDeps>,
    private readonly mapView: MapView | undefined,
    private readonly L: typeof Leaflet | undefined,
  ) {
    // The surface types come from OpenStreetMap's data: its credit shows with them.
    this.mapLayer = mapView && L ? L.layerGroup([], { attribution: OSM_CREDIT }) : undefined;
    library.subscribe((change) => this.onLibraryChange(change));
    new MutationObserver(() => {
      if (this.listStale && this.panel.classList.contains('open')) this.renderList();
    }).observe(this.panel, { attributes: true, attributeFilter: ['class'] });
    this.renderList();
    this.updateButtons();
  }

  /** Whether an analysis is running. */
  get busy(): boolean {
    return this.running !== undefined;
  }

  selectAll(): void {
    this.library.tracks().forEach((t) => this.selected.add(t.id));
    this.renderList();
  }

  selectNone(): void {
    this.selected.clear();
    this.renderList();
  }

  /** Analyses the selected tracks, sampling every `step` metres; resolves when the run has ended. */
  async analyze(step: number): Promise<void> {
    if (this.running) return;
    const tracks = this.library.tracks().filter((t) => this.selected.has(t.id));
    if (tracks.length === 0) {
      this.setStatus(this.library.size ? 'Select at least one track to analyse.' : 'Load GPX files then click Analyze.');
      return;
    }
    const controller = (this.running = new AbortController());
    this.updateButtons();
    this.setProgress(0, 'running');
    this.setStatus(`Analysing ${tracks.length} ${tracks.length === 1 ? 'track' : 'tracks'}…`);
    try {
      const deps = await this.deps;
      const outcome = await runAnalysis(
        tracks,
        step,
        deps,
        {
          onProgress: (p) => {
            this.setProgress(p.done, 'running');
            const of = p.tracks > 1 ? ` (${p.track + 1} of ${p.tracks})` : '';
            const part = p.batches > 1 ? `, part ${Math.min(p.batch + 1, p.batches)} of ${p.batches}` : '';
            this.setStatus(`Analysing "${p.name}"${of}${part}…`);
          },
          onWait: (seconds) => this.setStatus(`Overpass is busy: waiting ${seconds} s for a free slot…`),
          onTrack: (id, analysis) => {
            if (!this.library.get(id)) return;
            this.sampled.set(id, analysis.samples);
            this.library.setSurface(id, analysis.result);
          },
        },
        controller.signal,
      );
      // The bar shows the share analysed; it is full and blue only when every track was.
      this.setProgress(outcome.analysed.length / tracks.length, outcome.failed.length > 0 ? 'failed' : outcome.aborted ? 'stopped' : 'running');
      this.setStatus(outcomeText(outcome, tracks.length));
      if (outcome.analysed.length > 0 && !outcome.aborted) byId('surface-overlay').classList.add('visible');
    } catch {
      // Only the engine failing to load ends here; the page reports that too.
      this.setProgress(0, 'failed');
      this.setStatus('The analysis could not run: the track engine did not load.');
    } finally {
      this.running = undefined;
      this.updateButtons();
    }
  }

  /** Stops the run; the tracks analysed so far keep their results. */
  stop(): void {
    this.running?.abort();
  }

  /** Draws the surface classes along the analysed tracks, or takes them away. */
  showOnMap(show: boolean): void {
    this.mapShown = show;
    byId<HTMLInputElement>('surface-map-cb').checked = show;
    this.drawMap();
  }

  private onLibraryChange(change: LibraryChange): void {
    if (change.kind === 'cleared' || change.kind === 'replaced') {
      // The tracks being analysed are gone.
      this.running?.abort();
      this.sampled.clear();
    }
    if (change.kind === 'removed') change.ids.forEach((id) => this.sampled.delete(id));
    if (change.kind === 'surface') {
      // A result set from elsewhere (a profile) has no samples of this run.
      change.ids.forEach((id) => {
        if (!this.library.get(id)?.surface) this.sampled.delete(id);
      });
    }
    if (SET_CHANGES.has(change.kind)) {
      this.syncSelection();
      // A batch of thousands of tracks is not listed in a closed panel.
      if (this.panel.classList.contains('open')) this.renderList();
      else {
        this.listStale = true;
        this.updateButtons();
      }
    }
    // The results sum every analysed track, shown or not: a colour or a visibility leaves them
    // as they are. The map layer draws the shown tracks in the classes' colours, not theirs.
    if (change.kind !== 'color' && change.kind !== 'visibility') this.renderResults();
    if (change.kind !== 'color' && this.mapShown) this.drawMap();
  }

  // Tracks new to the list start selected; removed ones leave the selection and the list.
  private syncSelection(): void {
    const tracks = this.library.tracks();
    const present = new Set(tracks.map((t) => t.id));
    for (const [id, { row }] of [...this.rows]) {
      if (present.has(id)) continue;
      row.remove();
      this.rows.delete(id);
      this.selected.delete(id);
    }
  }

  private renderList(): void {
    this.syncSelection();
    this.listStale = false;
    const tracks = this.library.tracks();
    const list = byId('surface-track-list');
    if (tracks.length === 0) {
      list.replaceChildren(h('div', { class: 'surface-status' }, 'No GPX files loaded.'));
    } else {
      list.querySelector(':scope > .surface-status')?.remove();
      // The rows left in the page are in load order already: only new ones go in, each at its
      // place, so that a track added or removed touches one row of a long list, not all.
      let at = list.firstElementChild;
      for (const track of tracks) {
        const { row } = this.rowOf(track);
        if (row === at) at = row.nextElementSibling;
        else list.insertBefore(row, at);
      }
      for (const [id, { box }] of this.rows) box.checked = this.selected.has(id);
    }
    this.updateButtons();
  }

  private rowOf(track: Track): { row: HTMLElement; box: HTMLInputElement } {
    let entry = this.rows.get(track.id);
    if (entry) return entry;
    const box = h('input', { type: 'checkbox' });
    box.addEventListener('change', () => {
      if (box.checked) this.selected.add(track.id);
      else this.selected.delete(track.id);
      this.updateButtons();
    });
    const row = h('label', { class: 'surface-track-row', title: track.name }, box, h('span', { class: 'surface-track-name' }, track.name));
    row.dataset['trackId'] = track.id;
    entry = { row, box };
    this.rows.set(track.id, entry);
    this.selected.add(track.id);
    return entry;
  }

  // While a run goes, "Stop" takes the place of the two run buttons.
  private updateButtons(): void {
    const running = this.running !== undefined;
    document.querySelectorAll<HTMLButtonElement>('#surface-body .surface-run-btn').forEach((b) => {
      b.disabled = running || this.selected.size === 0;
      b.hidden = running;
    });
    byId('surface-stop-btn').hidden = !running;
    document.querySelectorAll<HTMLButtonElement>('#surface-body .surface-select-row button').forEach((b) => (b.disabled = this.running !== undefined));
  }

  private setProgress(share: number, look: 'running' | 'failed' | 'stopped'): void {
    byId('surface-progress').classList.add('visible');
    const bar = byId('surface-progress-bar');
    bar.style.width = `${Math.round(share * 100)}%`;
    bar.classList.toggle('failed', look === 'failed');
    bar.classList.toggle('stopped', look === 'stopped');
  }

  private setStatus(text: string): void {
    byId('surface-status').textContent = text;
  }

  // The panel's bars and the overlay's cards and bars, over all analysed tracks.
  private renderResults(): void {
    const analysed = this.library.tracks().filter((t) => t.surface);
    const results = byId('surface-results');
    const cards = byId('surface-cards');
    const bars = byId('surface-overlay-bars');
    if (analysed.length === 0) {
      results.replaceChildren();
      cards.replaceChildren();
      bars.replaceChildren();
      byId('surface-overlay').classList.remove('visible');
      return;
    }
    const sum: SurfaceResult = sumSurfaceResults(analysed.map((t) => t.surface));
    const title = `Surface of ${analysed.length} analysed ${analysed.length === 1 ? 'track' : 'tracks'}`;
    results.replaceChildren(h('div', { class: 'surface-section-title section-title' }, title), ...SURFACE_TYPES.map((t) => barRow(t, sum[t.key].km, sum[t.key].percent)));
    cards.replaceChildren(...SURFACE_TYPES.map((t) => card(t, sum[t.key].km, sum[t.key].percent)));
    bars.replaceChildren(...SURFACE_TYPES.map((t) => barRow(t, sum[t.key].km, sum[t.key].percent)));
  }

  // One line per run of samples of one class, through the samples' places, on visible tracks.
  private drawMap(): void {
    const { mapLayer, mapView, L } = this;
    if (!mapLayer || !mapView || !L) return;
    mapLayer.clearLayers();
    if (!this.mapShown) {
      mapLayer.remove();
      return;
    }
    const renderer = L.canvas({ padding: 0.5 });
    for (const [id, s] of this.sampled) {
      if (!this.library.get(id)?.visible) continue;
      let start = 0;
      for (let i = 1; i <= s.classes.length; i++) {
        if (i < s.classes.length && s.classes[i] === s.classes[start]) continue;
        // The run goes on to the next sample's place, so that runs meet.
        const end = Math.min(i, s.classes.length - 1);
        const points: [number, number][] = [];
        for (let j = start; j <= end; j++) points.push([s.lat[j]!, s.lon[j]!]);
        if (points.length === 1) points.push(points[0]!);
        const type = SURFACE_TYPES[s.classes[start]!] ?? SURFACE_TYPES[SURFACE_KEYS.indexOf('unknown')]!;
        L.polyline(points, { color: type.color, weight: 6, opacity: 0.9, renderer, interactive: true }).bindTooltip(type.name).addTo(mapLayer);
        start = i;
      }
    }
    if (!mapView.map.hasLayer(mapLayer)) mapLayer.addTo(mapView.map);
  }
}
