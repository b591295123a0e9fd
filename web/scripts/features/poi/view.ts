// Points of interest (LAYERS): each layer that is on asks Overpass for its objects in the map's
// view (from zoom 12 up, the box snapped to a grid) and draws them: points as markers with the
// layer's glyph, trails and routes as coloured lines of their member ways. Moving the map asks
// again (debounced) and aborts queries the move made stale. The answer is read up to the layer's
// object cap and drawn a batch per animation frame, so a large one never holds the page. A
// layer's indicator shows loading, then the count, "zoom in" below zoom 12, or what went wrong in
// words, which a click asks again.
import type * as Leaflet from 'leaflet';
import { isAbortError } from '../../core/abort';
import { byId, h } from '../../core/dom';
import { OSM_CREDIT } from '../../core/settings';
import { afterNextFrame } from '../../core/time-slice';
import type { MapView } from '../../map/view';
import { OverpassError, type OverpassAnswer, type QueryOptions } from '../../osm/overpass';
import { boxText, findLayer, layerQuery, MAX_OBJECTS, MIN_ZOOM, pointsFromAnswer, routesFromAnswer, snapBox, type PoiLayer, type PoiPoint, type PoiRoute } from './layers';

// Waiting after the map stops before asking again: panning in several strokes asks once.
const MOVE_DEBOUNCE_MS = 600;
const ROUTE_COLORS: Readonly<Record<string, string>> = { hiking: '#f97316', cycling: '#3b82f6' };
// Markers are made off the map and put on it this many at a time, one batch per animation frame:
// one at a time onto the map costs several times as much, and a frame then lays out and paints
// no more than one batch of new markers.
const DRAW_CHUNK = 25;
// Largest answers taken: a thousand places with their tags, or routes with their clipped lines.
const MAX_POINT_BYTES = 4 * 1024 * 1024;
const MAX_ROUTE_BYTES = 16 * 1024 * 1024;

export type QueryFn = <T>(statements: string, options: QueryOptions<T>) => Promise<T>;

// A layer's answer as the map needs it.
type Drawable = { readonly kind: 'points'; readonly items: readonly PoiPoint[]; readonly capped: boolean } | { readonly kind: 'routes'; readonly items: readonly PoiRoute[]; readonly capped: boolean };

function drawable(layer: PoiLayer, answer: OverpassAnswer): Drawable {
  const capped = answer.capped === true;
  return layer.kind === 'routes' ? { kind: 'routes', items: routesFromAnswer(layer, answer), capped } : { kind: 'points', items: pointsFromAnswer(layer, answer), capped };
}

/** What a failed query is called in the layer's row. */
export function failureWords(error: unknown): string {
  if (error instanceof OverpassError) return error.message;
  return 'The places could not be loaded.';
}

interface LayerState {
  readonly layer: PoiLayer;
  on: boolean;
  // The query and drawing running for the layer, if any.
  loading: AbortController | undefined;
  // The box whose objects are drawn.
  shownBox: string | undefined;
  group: Leaflet.FeatureGroup | undefined;
  count: number;
  capped: boolean;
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

  /** Asks again for a layer whose query failed (a click on its note). */
  retry(key: string): void {
    const state = this.states.get(key);
    if (state?.on && !state.loading) void this.load(state);
  }

  /** Switches the layer `key` on (`on` true) or off; unknown keys are ignored. */
  toggle(key: string, on: boolean): void {
    const layer = findLayer(key);
    if (!layer) return;
    let state = this.states.get(key);
    if (!state) {
      this.states.set(key, (state = { layer, on, loading: undefined, shownBox: undefined, group: undefined, count: 0, capped: false }));
      this.listenForRetry(state);
    }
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
      this.indicate(state, 'The map is not available.', 'The map is not available.', 'failed');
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
      const found = await this.query(layerQuery(state.layer, box), {
        signal: controller.signal,
        onWait: (seconds) => this.indicate(state, '…', `Overpass is busy: waiting ${seconds} s for a free slot…`, 'loading'),
        read: (answer) => drawable(state.layer, answer),
        maxElements: MAX_OBJECTS,
        maxBytes: state.layer.kind === 'routes' ? MAX_ROUTE_BYTES : MAX_POINT_BYTES,
      });
      // Switched off, or asked again for a newer view, meanwhile: this answer is not shown.
      if (controller.signal.aborted || !state.on) return;
      if (!(await this.draw(state, found, controller.signal))) return;
      state.shownBox = key;
      this.indicateCount(state);
    } catch (error) {
      if (isAbortError(error) || controller.signal.aborted) return;
      state.group?.remove();
      state.group = undefined;
      state.shownBox = undefined;
      const words = failureWords(error);
      this.indicate(state, `${words} Click to try again.`, words, 'failed');
    } finally {
      if (state.loading === controller) state.loading = undefined;
    }
  }

  // Puts the layer's objects on the map a batch per animation frame, in a group of their own that
  // replaces the former one once it is complete. False when `signal` aborted it meanwhile.
  private async draw(state: LayerState, found: Drawable, signal: AbortSignal): Promise<boolean> {
    const L = this.L!;
    const map = this.mapView!.map;
    // The places are OpenStreetMap's data: its credit shows while they do, whatever the base map.
    const group = L.featureGroup([], { attribution: OSM_CREDIT }).addTo(map);
    const { layer } = state;
    const color = ROUTE_COLORS[layer.key] ?? '#a855f7';
    const made = (item: PoiPoint | PoiRoute): Leaflet.Layer => {
      if (found.kind === 'routes') {
        const route = item as PoiRoute;
        const dashed = layer.key === 'hiking' ? { dashArray: '6 5' } : {};
        return L.polyline(route.lines as [number, number][][], { color, weight: 3, opacity: 0.85, ...dashed }).bindPopup(() => popup(route.name, route.kind));
      }
      const p = item as PoiPoint;
      const icon = L.divIcon({ className: 'poi-marker', html: h('span', { class: 'poi-marker-glyph' }, layer.glyph), iconSize: [26, 26], iconAnchor: [13, 13] });
      return L.marker([p.lat, p.lon], { icon, keyboard: false }).bindPopup(() => popup(p.name, p.kind));
    };
    for (let from = 0; from < found.items.length; from += DRAW_CHUNK) {
      L.layerGroup(found.items.slice(from, from + DRAW_CHUNK).map(made)).addTo(group);
      if (from + DRAW_CHUNK >= found.items.length) break;
      await afterNextFrame();
      if (signal.aborted || !state.on) {
        group.remove();
        return false;
      }
    }
    state.group?.remove();
    state.group = group;
    state.count = found.items.length;
    state.capped = found.capped;
    return true;
  }

  private indicateCount(state: LayerState): void {
    const what = state.layer.kind === 'routes' ? 'routes' : 'places';
    if (state.capped) this.indicate(state, `${state.count}+`, `The first ${state.count} ${what} in this area: zoom in to see all.`, 'count');
    else this.indicate(state, String(state.count), `${state.count} ${what} in this area`, 'count');
  }

  // A click on a failed layer's note asks again; it does not untick the layer (the row is a label).
  private listenForRetry(state: LayerState): void {
    const mark = byId(`ll-${state.layer.key}`);
    mark.addEventListener('click', (event) => {
      if (mark.dataset['state'] !== 'failed') return;
      event.preventDefault();
      this.retry(state.layer.key);
    });
  }

  private indicate(state: LayerState, text: string, title: string, look?: 'loading' | 'count' | 'failed' | 'zoom'): void {
    const mark = byId(`ll-${state.layer.key}`);
    mark.textContent = text;
    mark.title = title;
    mark.dataset['state'] = look ?? '';
  }
}
