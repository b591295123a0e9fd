// Page entry: runs after the three libraries have loaded, starts the page's modules around the
// one track library, defines the globals that the markup calls and loads the track engine.
import { byId } from './core/dom';
import { loadEngine } from './engine/loader';
import { FogOfWar } from './features/fog/view';
import { registerFogProfilePart } from './features/fog/profile';
import { FogModel, type Resampler } from './features/fog/model';
import { installGlobals } from './page/globals';
import { initHeader, setHeaderCounters } from './page/header';
import { IntakeView } from './page/intake-view';
import { h3, leaflet, missingLibraries } from './core/libraries';
import { library } from './core/library';
import type { Engine } from './engine/engine';
import { MapControls } from './map/controls';
import { MapView } from './map/view';
import { Profiles } from './page/profiles';
import { initOverlays } from './page/overlays';
import { initPanels, relocateLeftToggleStack } from './page/panels';
import { showToast } from './page/toast';
import { TrackList } from './page/track-list';

// How far a drawn line may stray from the recorded one, in metres: about a pixel at street zoom,
// and it drops some 95% of the points of a 1 Hz recording (the lines' memory and drawing time).
const LINE_TOLERANCE_M = 2.5;

const missing = missingLibraries();
const engine = loadEngine();
// Tracks only exist once the engine has read them, so every line is drawn after this is set.
let loadedEngine: Engine | undefined;
void engine.then((e) => (loadedEngine = e), () => {});

// Without Leaflet there is no map; the list and everything else still work.
const mapView = missing.includes('Leaflet')
  ? undefined
  : new MapView(byId('map'), library, (segment) => loadedEngine!.simplify(segment, LINE_TOLERANCE_M));
const mapControls = mapView ? new MapControls(mapView) : undefined;

const trackList = new TrackList(library, {
  onSelect: (id) => mapView?.fitTracks([id]),
  onLayoutChange: () => mapView?.map.invalidateSize(),
});
const intake = new IntakeView(library, engine);
const profiles = new Profiles(library, engine);
library.subscribe(() => setHeaderCounters(library.size, library.segmentCount()));

// The fog of war needs h3-js; its hexes are walked over the engine's resampled segments.
const resampler = engine.then((e): Resampler => (s, spacing, gap) => e.resamplePath(s.lat, s.lon, s.time, spacing, gap));
resampler.catch(() => {}); // reported once by the engine's own failure toast and by the fog
const fogModel = missing.includes('h3-js')
  ? undefined
  : new FogModel(library, { h3: h3(), resampler, onError: (error) => fog.reportFailure(error) });
const fog = new FogOfWar(library, fogModel, mapView, mapView ? leaflet() : undefined, fogModel ? h3() : undefined);
registerFogProfilePart(fog);

installGlobals({ library, engine, trackList, mapControls, profiles, fog });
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
Object.assign(window, { talvenorPage: { library, engine, intake, mapView, profiles, fog } });
