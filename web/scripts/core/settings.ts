// The page's fixed addresses, in one place: the maker's details shown in the menu and the base
// addresses of the outside services. Tests point the services at local fakes by routing these.

/** The maker's details shown by the menu and support overlays. */
export const MAKER = {
  name: 'Marrowen',
  website: 'https://talvenor.example.org',
  repository: 'https://code.example.org/marrowen/talvenor',
  email: 'hello@talvenor.example.org',
} as const;

/** A base map tile source; `subdomains` fill `{s}` in the template. */
export interface TileSource {
  readonly url: string;
  readonly subdomains?: string;
  readonly maxZoom: number;
  readonly attribution: string;
}

// The map data's credit, linking to its copyright page (the attribution line takes markup; these
// are fixed texts of the page, never outside data). Every layer drawn from OpenStreetMap's data
// (points of interest, surface types) carries it too, whatever the base map.
export const OSM_CREDIT =
  '© <a href="https://www.openstreetmap.org/copyright" target="_blank" rel="noopener noreferrer">OpenStreetMap contributors</a>';

export const TILE_SOURCES = {
  openStreetMap: {
    url: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png',
    maxZoom: 19,
    attribution: OSM_CREDIT,
  },
  cyclOsm: {
    url: 'https://{s}.tile-cyclosm.openstreetmap.fr/cyclosm/{z}/{x}/{y}.png',
    subdomains: 'abc',
    maxZoom: 20,
    attribution: `CyclOSM · Map data ${OSM_CREDIT}`,
  },
  openTopoMap: {
    url: 'https://{s}.tile.opentopomap.org/{z}/{x}/{y}.png',
    subdomains: 'abc',
    maxZoom: 17,
    attribution: `Map data ${OSM_CREDIT}, SRTM · Map style © OpenTopoMap (CC-BY-SA)`,
  },
  humanitarian: {
    url: 'https://{s}.tile.openstreetmap.fr/hot/{z}/{x}/{y}.png',
    subdomains: 'abc',
    maxZoom: 19,
    attribution:
      `${OSM_CREDIT}, tiles style by Humanitarian OpenStreetMap Team hosted by OpenStreetMap France`,
  },
  esriWorldImagery: {
    url: 'https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}',
    maxZoom: 19,
    attribution:
      'Tiles © Esri — Source: Esri, i-cubed, USDA, USGS, AEX, GeoEye, Getmapping, Aerogrid, IGN, IGP, UPR-EGP, and the GIS User Community',
  },
  cyclingRoutes: {
    url: 'https://tile.waymarkedtrails.org/cycling/{z}/{x}/{y}.png',
    maxZoom: 18,
    attribution: 'Map style © waymarkedtrails.org (CC-BY-SA)',
  },
  hillshade: {
    url: 'https://server.arcgisonline.com/ArcGIS/rest/services/Elevation/World_Hillshade/MapServer/tile/{z}/{y}/{x}',
    maxZoom: 16,
    attribution: 'Hillshade © Esri',
  },
} as const satisfies Record<string, TileSource>;

/** Overpass API endpoints, the main instance first and its mirror as the fallback. */
export const OVERPASS_ENDPOINTS: readonly string[] = [
  'https://overpass-api.de/api/interpreter',
  'https://overpass.private.coffee/api/interpreter',
];

/** Base address of the Komoot API (sign-in, tour lists, GPX downloads). */
export const KOMOOT_API = 'https://api.komoot.de';
