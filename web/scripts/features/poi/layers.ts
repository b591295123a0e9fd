// The eighteen point-of-interest layers, the OpenStreetMap selection behind each, and how a
// layer's query for a map view is made and its answer read. Points (nodes, and ways or relations
// by their centre) become markers; the trail and route layers are route relations, read as the
// lines of their member ways, clipped to the view. Pure: no DOM.
import type { OverpassAnswer, OverpassElement } from '../../osm/overpass';

export type LayerKind = 'points' | 'routes';

export interface PoiLayer {
  readonly key: string;
  readonly glyph: string;
  readonly label: string;
  readonly kind: LayerKind;
  // Overpass filters; each becomes one statement `<filter>(<box>);` of the layer's union.
  readonly filters: readonly string[];
}

const NOT_PRIVATE = '["access"!~"^(private|no)$"]';

export const POI_LAYERS: readonly PoiLayer[] = [
  { key: 'castle', glyph: '🏰', label: 'Castles', kind: 'points', filters: ['nwr["historic"="castle"]'] },
  { key: 'church', glyph: '⛪', label: 'Churches', kind: 'points', filters: ['nwr["amenity"="place_of_worship"]["religion"="christian"]'] },
  {
    key: 'monument',
    glyph: '🗿',
    label: 'Monuments',
    kind: 'points',
    filters: ['nwr["historic"="monument"]', 'nwr["historic"="memorial"]["memorial"!~"^(plaque|blue_plaque|stolperstein)$"]'],
  },
  { key: 'unesco', glyph: '🌍', label: 'UNESCO', kind: 'points', filters: ['nwr["heritage:operator"~"(^|;)whc(;|$)"]'] },
  { key: 'museum', glyph: '🏛', label: 'Museums', kind: 'points', filters: ['nwr["tourism"="museum"]'] },
  { key: 'gallery', glyph: '🖼', label: 'Galleries', kind: 'points', filters: ['nwr["tourism"="gallery"]'] },
  { key: 'viewpoint', glyph: '👁', label: 'Viewpoints', kind: 'points', filters: ['nwr["tourism"="viewpoint"]'] },
  {
    key: 'zoo',
    glyph: '🦁',
    label: 'Zoo / Gardens',
    kind: 'points',
    filters: ['nwr["tourism"~"^(zoo|aquarium)$"]', 'nwr["leisure"="garden"]["garden:type"="botanical"]'],
  },
  { key: 'hut', glyph: '🏠', label: 'Alpine Huts', kind: 'points', filters: ['nwr["tourism"~"^(alpine_hut|wilderness_hut)$"]'] },
  { key: 'hiking', glyph: '🥾', label: 'Hiking Trails', kind: 'routes', filters: ['rel["route"~"^(hiking|foot)$"]'] },
  { key: 'cycling', glyph: '🚴', label: 'Cycling Routes', kind: 'routes', filters: ['rel["route"~"^(bicycle|mtb)$"]'] },
  { key: 'swimming', glyph: '🏊', label: 'Swimming Areas', kind: 'points', filters: ['nwr["leisure"~"^(swimming_area|bathing_place)$"]'] },
  { key: 'waterfall', glyph: '💦', label: 'Waterfalls', kind: 'points', filters: ['nwr["waterway"="waterfall"]'] },
  { key: 'spring', glyph: '🌊', label: 'Springs', kind: 'points', filters: ['nwr["natural"="spring"]'] },
  { key: 'camp', glyph: '🏕', label: 'Campsites', kind: 'points', filters: ['nwr["tourism"~"^(camp_site|caravan_site)$"]'] },
  {
    key: 'accommodation',
    glyph: '🏨',
    label: 'Accommodation',
    kind: 'points',
    filters: ['nwr["tourism"~"^(hotel|hostel|guest_house|motel|chalet|apartment)$"]'],
  },
  { key: 'toilets', glyph: '🚻', label: 'Toilets', kind: 'points', filters: [`nwr["amenity"="toilets"]${NOT_PRIVATE}`] },
  { key: 'parking', glyph: '🅿', label: 'Parking', kind: 'points', filters: [`nwr["amenity"~"^(parking|bicycle_parking)$"]${NOT_PRIVATE}`] },
];

export function findLayer(key: string): PoiLayer | undefined {
  return POI_LAYERS.find((l) => l.key === key);
}

/** Layers load from this zoom up: below it a view holds too much for the shared service. */
export const MIN_ZOOM = 12;
/** Query boxes are snapped outwards to this grid (degrees), so small moves reuse the cache. */
export const GRID_DEGREES = 0.05;
/** At most this many objects per layer and view. */
export const MAX_OBJECTS = 1000;

/** A box in degrees: south, west, north, east (Overpass's order). */
export interface Box {
  readonly south: number;
  readonly west: number;
  readonly north: number;
  readonly east: number;
}

/** The box grown to the grid: every view inside one grid box asks the same query. */
export function snapBox(view: Box, grid = GRID_DEGREES): Box {
  const down = (v: number) => Math.floor(v / grid + 1e-9) * grid;
  const up = (v: number) => Math.ceil(v / grid - 1e-9) * grid;
  const round = (v: number) => Math.round(v * 1e6) / 1e6;
  return {
    south: round(Math.max(-90, down(view.south))),
    west: round(Math.max(-180, down(view.west))),
    north: round(Math.min(90, up(view.north))),
    east: round(Math.min(180, up(view.east))),
  };
}

export function boxText(b: Box): string {
  return `${b.south},${b.west},${b.north},${b.east}`;
}

/** The Overpass statements for the layer in the box. */
export function layerQuery(layer: PoiLayer, box: Box): string {
  const b = boxText(box);
  const union = `(${layer.filters.map((f) => `${f}(${b});`).join('')});`;
  return layer.kind === 'routes' ? `${union}out geom(${b}) ${MAX_OBJECTS};` : `${union}out tags center ${MAX_OBJECTS};`;
}

export interface PoiPoint {
  readonly lat: number;
  readonly lon: number;
  readonly name: string;
  readonly kind: string;
}

export interface PoiRoute {
  readonly name: string;
  readonly kind: string;
  // The member ways' lines inside the box, cut where clipped geometry leaves positions out.
  readonly lines: readonly (readonly [number, number][])[];
}

const KIND_KEYS = ['historic', 'tourism', 'leisure', 'natural', 'waterway', 'amenity', 'route'];

// "alpine_hut" → "Alpine hut".
function humanize(value: string): string {
  const text = value.replace(/_/g, ' ').trim();
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The object's name for people: its name, else its reference, else the layer's label. */
export function poiName(tags: Readonly<Record<string, string>>, layer: PoiLayer): string {
  return tags['name'] ?? tags['name:en'] ?? tags['ref'] ?? `${layer.label} (no name)`;
}

/** What the object is, from its main tag ("Museum", "Alpine hut", "Place of worship"). */
export function poiKind(tags: Readonly<Record<string, string>>, layer: PoiLayer): string {
  for (const key of KIND_KEYS) {
    const value = tags[key];
    if (value) {
      const kind = humanize(value);
      return key === 'route' ? `${kind} route${tags['network'] ? ` (${tags['network']})` : ''}` : kind;
    }
  }
  return layer.label;
}

function position(e: OverpassElement): [number, number] | undefined {
  if (typeof e.lat === 'number' && typeof e.lon === 'number') return [e.lat, e.lon];
  if (e.center && typeof e.center.lat === 'number' && typeof e.center.lon === 'number') return [e.center.lat, e.center.lon];
  return undefined;
}

/** The points of an answer to a points layer's query; objects without a position are left out. */
export function pointsFromAnswer(layer: PoiLayer, answer: OverpassAnswer): PoiPoint[] {
  const points: PoiPoint[] = [];
  for (const e of answer.elements) {
    const at = position(e);
    if (!at) continue;
    const tags = e.tags ?? {};
    points.push({ lat: at[0], lon: at[1], name: poiName(tags, layer), kind: poiKind(tags, layer) });
  }
  return points;
}

/** The routes of an answer to a routes layer's query, each with its member ways' lines. */
export function routesFromAnswer(layer: PoiLayer, answer: OverpassAnswer): PoiRoute[] {
  const routes: PoiRoute[] = [];
  for (const e of answer.elements) {
    if (e.type !== 'relation') continue;
    const lines: [number, number][][] = [];
    for (const member of e.members ?? []) {
      let line: [number, number][] = [];
      for (const p of [...(member.geometry ?? []), null]) {
        if (p && Number.isFinite(p.lat) && Number.isFinite(p.lon)) {
          line.push([p.lat, p.lon]);
        } else {
          if (line.length >= 2) lines.push(line);
          line = [];
        }
      }
    }
    if (lines.length === 0) continue;
    const tags = e.tags ?? {};
    routes.push({ name: poiName(tags, layer), kind: poiKind(tags, layer), lines });
  }
  return routes;
}
