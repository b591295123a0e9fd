// The base map styles offered in the map-style panel, grouped in sections. Pure data.
import { TILE_SOURCES, type TileSource } from '../core/settings';

export interface MapStyle {
  id: string;
  glyph: string;
  label: string;
  source: TileSource;
  // Drawn through a filter that darkens the tiles (the dark style made from standard tiles).
  dark?: boolean;
}

export interface MapStyleSection {
  title: string;
  styles: MapStyle[];
}

export const MAP_STYLE_SECTIONS: readonly MapStyleSection[] = [
  {
    title: 'Street',
    styles: [
      { id: 'osm', glyph: '🗺', label: 'OpenStreetMap', source: TILE_SOURCES.openStreetMap },
      { id: 'dark', glyph: '🌙', label: 'Dark', source: TILE_SOURCES.openStreetMap, dark: true },
      { id: 'hot', glyph: '🏘', label: 'Humanitarian', source: TILE_SOURCES.humanitarian },
    ],
  },
  {
    title: 'Outdoor',
    styles: [
      { id: 'cyclosm', glyph: '🚲', label: 'CyclOSM', source: TILE_SOURCES.cyclOsm },
      { id: 'topo', glyph: '⛰', label: 'OpenTopoMap', source: TILE_SOURCES.openTopoMap },
    ],
  },
  {
    title: 'Imagery',
    styles: [{ id: 'satellite', glyph: '🛰', label: 'Satellite (Esri)', source: TILE_SOURCES.esriWorldImagery }],
  },
];

export const DEFAULT_MAP_STYLE = 'osm';

export function findMapStyle(id: string): MapStyle | undefined {
  for (const section of MAP_STYLE_SECTIONS) {
    const style = section.styles.find((s) => s.id === id);
    if (style) return style;
  }
  return undefined;
}
