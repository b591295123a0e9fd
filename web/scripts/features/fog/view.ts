// The fog of war (FOW): the panel `fog-sidebar` and the fog's layers on the map. The panel's
// controls set the fog state of the model (model.ts); the model rebuilds the discovered hexes
// whenever the tracks or the resolution change, and this view redraws what is on the map and
// refills the two statistics blocks when it hears of it.
//
// Map layers, bottom to top above the tiles and below the track lines: the fog (a dark veil,
// cleared over every discovered hex), the visited highlight (#ef4444), the new highlight
// (#22c55e), drawn above it so that both show where both are on, and the grid.
import type * as Leaflet from 'leaflet';
import { byId, h } from '../../core/dom';
import { formatShare, hexDefinition, RESOLUTION_NAMES } from './format';
import { GRID_MIN_ZOOM, hexFillPainter, hexGridPainter, type HexFill } from './layer';
import { createHexCanvasLayer, hexPane, type HexCanvasLayer } from '../../map/hex-layer';
import { DEFAULT_RESOLUTION, type FogModel } from './model';
import { formatArea, formatCount } from '../../core/format';
import { isFogResolution, mercatorBandAreaKm2, type FogResolution, type H3Api } from '../../hex/cells';
import { coverageColors } from '../../hex/raster';
import type { Library } from '../../core/library';
import type { MapView } from '../../map/view';
import { isTimeRangeKind, parseDay, type CustomDays, type TimeRangeKind } from '../../core/time-range';
import { holdToast, showToast, type HeldToast } from '../../page/toast';

// The fog darkens the map's tiles; without tiles, over the map's near-black background, it is a
// light mist instead, so that fogged and cleared ground stay apart.
const FOG_OVER_TILES = coverageColors(15, 23, 42, 0.62, 'clears');
const FOG_WITHOUT_TILES = coverageColors(100, 116, 139, 0.62, 'clears');
const VISITED_COLORS = coverageColors(0xef, 0x44, 0x44, 0.45, 'shows');
const NEW_COLORS = coverageColors(0x22, 0xc5, 0x5e, 0.6, 'shows');
const GRID_COLORS = coverageColors(148, 163, 184, 0.8, 'shows');

// A build that ends sooner than this shows no progress toast.
const PROGRESS_AFTER_MS = 250;

interface FogLayers {
  fog: HexCanvasLayer;
  visited: HexCanvasLayer;
  fresh: HexCanvasLayer;
  grid: HexCanvasLayer;
}

function statRow(label: string, value: string | undefined): HTMLElement {
  return h(
    'div',
    { class: 'stat-row' },
    h('span', { class: 'stat-row-label' }, label),
    h('span', { class: value === undefined ? 'stat-row-value na' : 'stat-row-value' }, value ?? '-'),
  );
}

export interface FogState {
  readonly enabled: boolean;
  readonly grid: boolean;
  readonly resolution: FogResolution;
  readonly range: TimeRangeKind;
  readonly from: string; // the custom range's days, as the date fields write them
  readonly to: string;
  readonly visited: boolean;
  readonly fresh: boolean;
}

export class FogOfWar {
  private enabled = false;
  private gridShown = false;
  private showVisited = false;
  private showNew = false;
  private resolution: FogResolution;
  private rangeKind: TimeRangeKind = 'all';
  private customDays: CustomDays = { from: '', to: '' };
  private readonly layers: FogLayers | undefined;
  private viewShare: number | undefined;
  private toast: HeldToast | undefined;
  private toastTimer = 0;
  private failed = false;
  private readonly listeners = new Set<() => void>();
  // The fog's colour table, filled for a map with or without its tiles.
  private readonly fogColors = FOG_OVER_TILES.slice();

  constructor(
    private readonly library: Library,
    /** Absent when h3-js could not be loaded: the panel works, nothing is discovered. */
    readonly model: FogModel | undefined,
    private readonly mapView: MapView | undefined,
    private readonly L: typeof Leaflet | undefined,
    private readonly h3: H3Api | undefined,
  ) {
    this.resolution = model?.resolution ?? DEFAULT_RESOLUTION;
    byId<HTMLSelectElement>('fog-resolution-select').value = String(this.resolution);
    this.layers = this.createLayers();
    model?.subscribe((event) => {
      switch (event) {
        case 'progress':
          this.showProgress();
          break;
        case 'discovery':
          this.layers?.fog.redraw();
          this.measureView();
          this.renderStats();
          break;
        case 'range':
          this.layers?.visited.redraw();
          this.layers?.fresh.redraw();
          this.renderRangeStats();
          this.renderStats();
          break;
        case 'cluster':
          this.renderStats();
          break;
      }
    });
    library.subscribe(() => this.renderStats());
    mapView?.map.on('moveend', () => {
      this.measureView();
      this.renderStats();
      this.renderGridNote();
    });
    this.renderStats();
    this.renderRangeInfo();
  }

  /**
   * Calls `listener` whenever the fog state that the panel shows changes (on, grid, hex size,
   * range, highlights), from the panel or from elsewhere: for copies of its controls.
   */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }

  /** The fog layers on the map (for tests and benchmarks). */
  get mapLayers(): FogLayers | undefined {
    return this.layers;
  }

  /** Puts the fog on the map or takes it off. */
  onEnableToggle(on: boolean): void {
    this.enabled = on;
    byId<HTMLInputElement>('fog-enable-cb').checked = on;
    this.place(this.layers?.fog, on);
    this.changed();
  }

  /** Picks the fog's colours for a map with or without its tiles. */
  setTilesReachable(reachable: boolean): void {
    this.fogColors.set(reachable ? FOG_OVER_TILES : FOG_WITHOUT_TILES);
    this.layers?.fog.redraw();
  }

  /** Shows or hides the hex grid. */
  onGridToggle(on: boolean): void {
    this.gridShown = on;
    byId<HTMLInputElement>('fog-grid-cb').checked = on;
    this.place(this.layers?.grid, on);
    this.renderGridNote();
    this.changed();
  }

  /** Sets the hex size from the option's value ("8" to "11"); other values are ignored. */
  setResolution(value: string): void {
    const resolution = Number(value);
    if (!isFogResolution(resolution)) return;
    this.resolution = resolution;
    byId<HTMLSelectElement>('fog-resolution-select').value = String(resolution);
    // The grid does not wait for the hexes: it shows the new size at once.
    this.model?.setResolution(resolution);
    this.renderStats();
    this.renderRangeStats();
    this.layers?.grid.redraw();
    this.renderGridNote();
    this.renderRangeInfo();
    this.changed();
  }

  /** Reads the range select and the two dates, shows or hides the date row, recomputes the range. */
  onRangeFilterChange(): void {
    const kind = byId<HTMLSelectElement>('fog-range-filter').value;
    const custom = { from: byId<HTMLInputElement>('fog-range-from').value, to: byId<HTMLInputElement>('fog-range-to').value };
    this.setRange(isTimeRangeKind(kind) ? kind : 'all', custom);
  }

  /** Reads the two highlight boxes and draws or removes each highlight. */
  onRangeHighlightToggle(): void {
    this.setHighlights(byId<HTMLInputElement>('fog-range-visited-cb').checked, byId<HTMLInputElement>('fog-range-new-cb').checked);
  }

  /** Sets the time range (for the panel and the bottom bar alike) and shows it in the panel. */
  setRange(kind: TimeRangeKind, custom: CustomDays): void {
    this.rangeKind = kind;
    this.customDays = { from: custom.from, to: custom.to };
    byId<HTMLSelectElement>('fog-range-filter').value = kind;
    byId<HTMLInputElement>('fog-range-from').value = custom.from;
    byId<HTMLInputElement>('fog-range-to').value = custom.to;
    byId('fog-range-custom-row').classList.toggle('visible', kind === 'custom');
    this.model?.setRange(kind, custom);
    this.changed();
  }

  /** Shows or hides the two highlights (for the panel and the bottom bar alike). */
  setHighlights(visited: boolean, fresh: boolean): void {
    this.showVisited = visited;
    this.showNew = fresh;
    byId<HTMLInputElement>('fog-range-visited-cb').checked = visited;
    byId<HTMLInputElement>('fog-range-new-cb').checked = fresh;
    this.place(this.layers?.visited, visited);
    this.place(this.layers?.fresh, fresh);
    this.changed();
  }

  /** What the panel is set to, as the fog's profile part saves it. */
  get state(): FogState {
    return {
      enabled: this.enabled,
      grid: this.gridShown,
      resolution: this.resolution,
      range: this.rangeKind,
      from: this.customDays.from,
      to: this.customDays.to,
      visited: this.showVisited,
      fresh: this.showNew,
    };
  }

  private place(layer: HexCanvasLayer | undefined, on: boolean): void {
    const map = this.mapView?.map;
    if (!layer || !map) return;
    if (on && !map.hasLayer(layer)) layer.addTo(map);
    else if (!on && map.hasLayer(layer)) layer.remove();
  }

  private createLayers(): FogLayers | undefined {
    const { mapView, L, h3, model } = this;
    if (!mapView || !L || !h3 || !model) return undefined;
    const map = mapView.map;
    const shownTag = () => String(model.shown?.table.resolution ?? '');
    const rangeTag = () => `${shownTag()} ${model.rangeHexes?.range.kind ?? ''}`;
    const fill = (flags: () => Uint8Array | undefined) => (): HexFill | undefined => {
      const level = model.shown;
      const f = flags();
      return level && f ? { table: level.table, flags: f, across: level.across } : undefined;
    };
    return {
      fog: createHexCanvasLayer(L, hexFillPainter(fill(() => model.shown?.discovered), this.fogColors), {
        pane: hexPane(map, 'fogPane', 350),
        className: 'fog-layer-canvas',
        tag: shownTag,
      }),
      visited: createHexCanvasLayer(L, hexFillPainter(fill(() => model.rangeHexes?.visited), VISITED_COLORS), {
        pane: hexPane(map, 'fogVisitedPane', 355),
        className: 'fog-visited-canvas',
        tag: rangeTag,
      }),
      fresh: createHexCanvasLayer(L, hexFillPainter(fill(() => model.rangeHexes?.fresh), NEW_COLORS), {
        pane: hexPane(map, 'fogNewPane', 356),
        className: 'fog-new-canvas',
        tag: rangeTag,
      }),
      grid: createHexCanvasLayer(L, hexGridPainter(h3, () => model.resolution, GRID_COLORS), {
        pane: hexPane(map, 'fogGridPane', 360),
        className: 'fog-grid-canvas',
        tag: () => String(model.resolution),
      }),
    };
  }

  // The share of the map view that is discovered.
  private measureView(): void {
    const map = this.mapView?.map;
    const level = this.model?.shown;
    if (!map || !level) {
      this.viewShare = undefined;
      return;
    }
    const worldSize = map.options.crs!.scale(map.getZoom());
    const view = map.getPixelBounds();
    const [minX, minY] = [view.min!.x / worldSize, Math.max(0, view.min!.y / worldSize)];
    const [maxX, maxY] = [view.max!.x / worldSize, Math.min(1, view.max!.y / worldSize)];
    const area = mercatorBandAreaKm2(minY, maxY, maxX - minX);
    this.viewShare = area > 0 ? Math.min(1, level.areaInBox(minX, minY, maxX, maxY) / area) : undefined;
  }

  private showProgress(): void {
    const progress = this.model?.progress;
    if (!progress) {
      window.clearTimeout(this.toastTimer);
      this.toastTimer = 0;
      this.toast?.close();
      this.toast = undefined;
      return;
    }
    const text = () => {
      const p = this.model?.progress;
      const share = p && p.total > 0 ? Math.floor((100 * p.done) / p.total) : 0;
      return `Building the fog of war (${RESOLUTION_NAMES[progress.resolution]} hexes)… ${share}%`;
    };
    if (this.toast) this.toast.update(text());
    else if (!this.toastTimer) {
      this.toastTimer = window.setTimeout(() => {
        this.toastTimer = 0;
        if (this.model?.progress) this.toast = holdToast(text());
      }, PROGRESS_AFTER_MS);
    }
  }

  /** Reports a failed build once (the engine could not be loaded). */
  reportFailure(error: unknown): void {
    this.showProgress();
    if (this.failed) return;
    this.failed = true;
    showToast(`The fog of war could not be built: ${String(error)}`, 'error');
  }

  private renderStats(): void {
    const box = byId('fog-stats');
    if (this.library.size === 0) {
      box.replaceChildren(h('div', { class: 'stats-empty' }, 'Load GPX files to see fog statistics.'));
      return;
    }
    const f = this.model?.figures();
    const known = f !== undefined && f.current;
    box.replaceChildren(
      statRow('Discovered hexes', known ? formatCount(f.discovered) : undefined),
      statRow('Area discovered', known ? formatArea(f.areaKm2) : undefined),
      statRow('Map view discovered', known && this.viewShare !== undefined ? formatShare(this.viewShare) : undefined),
      statRow('Tracks counted', known ? formatCount(f.tracksCounted) : undefined),
      statRow('Largest cluster', known && f.largestCluster !== undefined ? `${formatCount(f.largestCluster)} hexes` : undefined),
    );
  }

  private renderRangeStats(): void {
    const box = byId('fog-range-stats');
    const f = this.model?.figures();
    const r = f?.current ? f.range : undefined;
    if (this.library.size === 0 || !r) {
      box.replaceChildren();
      return;
    }
    const range = this.model?.range;
    const days = this.model?.customDays;
    if (range?.kind === 'custom' && days && [days.from, days.to].some((d) => d !== '' && !parseDay(d))) {
      box.replaceChildren(h('div', { class: 'fog-range-problem' }, 'Type each day as YYYY-MM-DD, for example 2024-05-01.'));
      return;
    }
    if (range?.kind === 'custom' && range.start >= range.end) {
      box.replaceChildren(h('div', { class: 'fog-range-problem' }, 'The range is reversed: its first day comes after its last.'));
      return;
    }
    box.replaceChildren(
      statRow('Visited hexes', formatCount(r.visited)),
      statRow('New hexes', formatCount(r.fresh)),
      statRow('Tracks in range', formatCount(r.tracks)),
      statRow('New ground', formatArea(r.freshAreaKm2)),
    );
  }

  // The hex the range figures count in: the one of the chosen size.
  private renderRangeInfo(): void {
    if (!this.h3 || !this.model) return;
    byId('fog-range-info').textContent = hexDefinition(this.model.resolution, this.h3);
  }

  // When the grid is on but the map is zoomed out too far to draw it, the panel says so.
  private renderGridNote(): void {
    const note = byId('fog-grid-note');
    const map = this.mapView?.map;
    const resolution = this.model?.resolution ?? 9;
    const tooFar = this.gridShown && map !== undefined && map.getZoom() < GRID_MIN_ZOOM[resolution];
    note.hidden = !tooFar;
    note.textContent = tooFar ? `Zoom in to level ${GRID_MIN_ZOOM[resolution]} or closer to see the grid of ${RESOLUTION_NAMES[resolution]} hexes.` : '';
  }
}
