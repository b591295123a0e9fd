// Page entry: runs after the three libraries have loaded, starts the page's modules around the
// one track library, defines the globals that the markup calls and loads the track engine.
import { byId } from './dom';
import { loadEngine } from './engine-loader';
import { installGlobals } from './globals';
import { initHeader, setHeaderCounters } from './header';
import { IntakeView } from './intake-view';
import { missingLibraries } from './libraries';
import { library } from './library';
import { buildMapStyleTree } from './map-style-panel';
import { MapView } from './map-view';
import { initOverlays } from './overlays';
import { initPanels, relocateLeftToggleStack } from './panels';
import { showToast } from './toast';
import { TrackList } from './track-list';

const missing = missingLibraries();
const engine = loadEngine();

// Without Leaflet there is no map; the list and everything else still work.
const mapView = missing.includes('Leaflet') ? undefined : new MapView(byId('map'), library, (segment) => {
  const all = new Uint32Array(segment.lat.length);
  for (let i = 0; i < all.length; i++) all[i] = i;
  return all;
});
if (mapView) buildMapStyleTree(byId('map-tree'), mapView);

const trackList = new TrackList(library, {
  onSelect: (id) => mapView?.fitTracks([id]),
  onLayoutChange: () => mapView?.map.invalidateSize(),
});
const intake = new IntakeView(library, engine);
library.subscribe(() => setHeaderCounters(library.size, library.segmentCount()));

installGlobals({ library, trackList, mapView });
relocateLeftToggleStack();
initHeader();
initPanels();
initOverlays();

if (missing.length) showToast(`Missing libraries: ${missing.join(', ')}`, 'error');

engine.then(
  () => {
    document.documentElement.dataset['ready'] = missing.length ? 'partial' : 'true';
  },
  (error: unknown) => {
    showToast(`The track engine could not be loaded: ${String(error)}`, 'error');
    document.documentElement.dataset['ready'] = 'false';
  },
);

// For tests and tools driving the page: the library and the intake of named byte arrays.
Object.assign(window, { talvenorPage: { library, intake, mapView } });
