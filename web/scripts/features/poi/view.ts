// Points of interest (LAYERS): each layer that is on asks Overpass for its objects in the map's
// view (from zoom 12 up, the box snapped to a grid) and draws them: points as markers with the
// layer's glyph, trails and routes as coloured lines of their member ways. Moving the map asks
// again (debounced) and aborts queries the move made stale. A layer's indicator shows loading, then
// the count, "zoom in" below zoom 12, or a failure mark with the reason in its tooltip.
import type * as Leaflet from 'leaflet';
import { byId, h } from '../../core/dom';
import type { MapView } from '../../map/view';
import { isAbortError, type OverpassAnswer, type QueryOptions } from '../../osm/overpass';
import { boxText, findLayer, layerQuery, MIN_ZOOM, pointsFromAnswer, routesFromAnswer, snapBox, type PoiLayer } from './layers';

// Waiting after the map stops before asking again: panning in several strokes asks once.
const MOVE_DEBOUNCE_MS = 600;
const ROUTE_COLORS: Readonly<Record<string, string>> = { hiking: '#f97316', cycling: '#3b82f6' };

export type QueryFn = (statements: string, options: QueryOptions) => Promise<OverpassAnswer>;

interface LayerState {
  readonly layer: PoiLayer;
  on: boolean;
  // The query running for the layer, if any.
  loading: AbortController | undefined;
  // The box whose objects are drawn.
  shownBox: string | undefined;
  group: Leaflet.FeatureGroup | undefined;
  count: number;
}

function popup(name: string, kind: string): HTMLElement {
  return h('div', { class: 'poi-popup' }, h('div', { class: 'poi-popup-name' }, name), h('div', { class: 'poi-popup-kind' }, kind));
}

export class PoiLayers {
  private readonly states = new Map<string, LayerState>();
  private moveTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly query: QueryFn,
    private readonly mapView: MapView | undefined,
    private readonly L: typeof Leaflet | undefined,
  ) {
    mapView?.map.on('moveend', () => {
      clearTimeout(this.moveTimer);
      this.moveTimer = setTimeout(() => this.refreshAll(), MOVE_DEBOUNCE_MS);
    });
  }

  /** Switches the layer `key` on (`on` true) or off; unknown keys are ignored. */
  toggle(key: string, on: boolean): void {
    const layer = findLayer(key);
    if (!layer) return;
    let state = this.states.get(key);
    if (!state) this.states.set(key, (state = { layer, on, loading: undefined, shownBox: undefined, group: undefined, count: 0 }));
    state.on = on === true;
    if (state.on) {
      void this.load(state);
    } else {
      state.loading?.abort();
      state.loading = undefined;
      state.group?.remove();
      state.group = undefined;
      state.shownBox = undefined;
      this.indicate(state, '', '');
    }
  }

  /** How many objects the layer shows on the map (for tests and tools). */
  shown(key: string): number {
    const state = this.states.get(key);
    return state?.group && this.mapView?.map.hasLayer(state.group) ? state.count : 0;
  }

  /** Whether the layer's query is running. */
  isLoading(key: string): boolean {
    return this.states.get(key)?.loading !== undefined;
  }

  private refreshAll(): void {
    for (const state of this.states.values()) if (state.on) void this.load(state);
  }

  private async load(state: LayerState): Promise<void> {
    const map = this.mapView?.map;
    if (!map || !this.L) {
      this.indicate(state, '⚠', 'The map is not available.', 'failed');
      return;
    }
    if (map.getZoom() < MIN_ZOOM) {
      // Objects drawn for an earlier view stay; nothing new is asked for.
      state.loading?.abort();
      state.loading = undefined;
      this.indicate(state, 'zoom in', `Zoom in to level ${MIN_ZOOM} or closer to load ${state.layer.label.toLowerCase()}.`, 'zoom');
      return;
    }
    const bounds = map.getBounds();
    const box = snapBox({ south: bounds.getSouth(), west: bounds.getWest(), north: bounds.getNorth(), east: bounds.getEast() });
    const key = boxText(box);
    if (key === state.shownBox && !state.loading) {
      this.indicateCount(state);
      return;
    }
    state.loading?.abort();
    const controller = (state.loading = new AbortController());
    this.indicate(state, '…', `Loading ${state.layer.label.toLowerCase()}…`, 'loading');
    try {
      const answer = await this.query(layerQuery(state.layer, box), {
        signal: controller.signal,
        onWait: (seconds) => this.indicate(state, '…', `Overpass is busy: waiting ${seconds} s for a free slot…`, 'loading'),
      });
      // Switched off, or asked again for a newer view, meanwhile: this answer is not shown.
      if (controller.signal.aborted || !state.on) return;
      this.draw(state, answer);
      state.shownBox = key;
      this.indicateCount(state);
    } catch (error) {
      if (isAbortError(error) || controller.signal.aborted) return;
      state.group?.remove();
      state.group = undefined;
      state.shownBox = undefined;
      this.indicate(state, '⚠', error instanceof Error ? error.message : String(error), 'failed');
    } finally {
      if (state.loading === controller) state.loading = undefined;
    }
  }

  private draw(state: LayerState, answer: OverpassAnswer): void {
    const L = this.L!;
    const group = L.featureGroup();
    const { layer } = state;
    if (layer.kind === 'routes') {
      const routes = routesFromAnswer(layer, answer);
      const color = ROUTE_COLORS[layer.key] ?? '#a855f7';
      for (const route of routes) {
        L.polyline(route.lines as [number, number][][], { color, weight: 3, opacity: 0.85, ...(layer.key === 'hiking' ? { dashArray: '6 5' } : {}) })
          .bindPopup(() => popup(route.name, route.kind))
          .addTo(group);
      }
      state.count = routes.length;
    } else {
      const points = pointsFromAnswer(layer, answer);
      for (const p of points) {
        const icon = L.divIcon({ className: 'poi-marker', html: h('span', { class: 'poi-marker-glyph' }, layer.glyph), iconSize: [26, 26], iconAnchor: [13, 13] });
        L.marker([p.lat, p.lon], { icon, keyboard: false }).bindPopup(() => popup(p.name, p.kind)).addTo(group);
      }
      state.count = points.length;
    }
    state.group?.remove();
    state.group = group.addTo(this.mapView!.map);
  }

  private indicateCount(state: LayerState): void {
    const what = state.layer.kind === 'routes' ? 'routes' : 'places';
    this.indicate(state, String(state.count), `${state.count} ${what} in this area`, 'count');
  }

  private indicate(state: LayerState, text: string, title: string, look?: 'loading' | 'count' | 'failed' | 'zoom'): void {
    const mark = byId(`ll-${state.layer.key}`);
    mark.textContent = text;
    mark.title = title;
    mark.dataset['state'] = look ?? '';
  }
}
