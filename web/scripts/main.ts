// Page entry: runs after the three libraries have loaded. Builds the shared core (library store,
// profile parts, events), the engine, the map and the page's own views, installs every feature
// and defines the globals that the markup calls.
import { byId } from './core/dom';
import { PageEvents } from './core/events';
import { GlobalNames } from './core/global-names';
import { h3, leaflet, missingLibraries } from './core/libraries';
import { Library } from './core/library';
import { OVERPASS_ENDPOINTS } from './core/settings';
import { ProfileParts } from './core/profile-parts';
import type { Engine } from './engine/engine';
import { loadEngine } from './engine/loader';
import type { FeatureContext, InstallFeature } from './features/context';
import { install as installAchievements } from './features/achievements';
import { install as installCalendar } from './features/calendar';
import { install as installCells } from './features/cells';
import { install as installCharts } from './features/charts';
import { install as installFog } from './features/fog';
import { install as installKomoot } from './features/komoot';
import { install as installPersona } from './features/persona';
import { install as installStatistics } from './features/statistics';
import { install as installTrackDetail } from './features/track-detail';
import { install as installYearReview } from './features/year-review';
import { install as installPoi } from './features/poi';
import { install as installSurface } from './features/surface';
import { MapControls } from './map/controls';
import { watchTileReachability } from './map/tile-reachability';
import { MapView } from './map/view';
import { OverpassClient } from './osm/overpass';
import { pageGlobals } from './page/globals';
import { initHeader, setHeaderCounters } from './page/header';
import { HandedFiles, hostFiles } from './page/handed-files';
import { IntakeView } from './page/intake-view';
import { mapCover } from './page/map-cover';
import { initDayFields } from './page/day-fields';
import { initOverlays } from './page/overlays';
import { initPanels, relocateLeftToggleStack } from './page/panels';
import { installPageShortcuts } from './page/page-shortcuts';
import { RemovalUndo } from './page/removal-undo';
import { initAboutCard } from './page/about-card';
import { Profiles } from './page/profiles';
import { showToast } from './page/toast';
import { TrackList } from './page/track-list';
import { startStore } from './store/start';

// The features, in the order they are installed, each by its folder's name.
const FEATURES: readonly (readonly [string, InstallFeature])[] = [
  ['fog', installFog],
  ['cells', installCells],
  ['calendar', installCalendar],
  ['komoot', installKomoot],
  ['year-review', installYearReview],
  ['achievements', installAchievements],
  ['persona', installPersona],
  ['charts', installCharts],
  ['poi', installPoi],
  ['surface', installSurface],
  ['statistics', installStatistics],
  ['track-detail', installTrackDetail],
];

// The web view's persistent storage, when the page may use it.
function webStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

const missing = missingLibraries();
const library = new Library();
const profileParts = new ProfileParts();
const events = new PageEvents();
const engine = loadEngine();
// Tracks only exist once the engine has read them, so every line is drawn after this is set.
let loadedEngine: Engine | undefined;
void engine.then((e) => (loadedEngine = e), () => {});

// Without Leaflet there is no map; the list and everything else still work.
const mapView = missing.includes('Leaflet')
  ? undefined
  : new MapView(byId('map'), library, (points, tolerancePx) => loadedEngine!.lineLevels(points, tolerancePx), () => mapCover(byId('map')));
const mapControls = mapView ? new MapControls(mapView, profileParts) : undefined;
if (mapView) watchTileReachability(leaflet(), mapView.map, (reachable) => events.emit('map-tiles', { reachable }));

const removals = new RemovalUndo(library);
const trackList = new TrackList(
  library,
  {
    onSelect: (id) => {
      mapView?.markTrack(id);
      mapView?.fitTracks([id]);
    },
    onLayoutChange: () => mapView?.resized(),
    removeTrack: (id) => removals.remove(id),
    onFind: (ids) => mapView?.showOnly(ids),
  },
  profileParts,
  events,
);
const intake = new IntakeView(library, loadEngine);
// In the application's window, files dropped on it, opened with it and folders come from the host.
const host = hostFiles();
const handed = host ? new HandedFiles(host, intake) : undefined;
const profiles = new Profiles(library, engine, profileParts);
library.subscribe(() => setHeaderCounters(library.size, library.segmentCount()));

const context: FeatureContext = {
  library,
  engine,
  events,
  intake: (files) => intake.loadFiles(files),
  profileParts,
  mapView,
  leaflet: mapView ? leaflet() : undefined,
  h3: missing.includes('h3-js') ? undefined : h3(),
  selectTrack: (id) => trackList.select(id),
  overpass: new OverpassClient({ endpoints: OVERPASS_ENDPOINTS, store: webStorage() }),
};
const globals = new GlobalNames(window);
globals.register('page', pageGlobals({ library, engine, trackList, profiles }));
globals.register('map', { setTrackWidth: (value: string) => mapControls?.setTrackWidth(value) });
// "Load folder…": the host's folder chooser in the application's window, the folder input in a browser.
globals.register('intake', { loadFolder: () => (handed ? void handed.chooseFolder() : byId('folder-input').click()) });
for (const [name, install] of FEATURES) globals.register(name, install(context));
relocateLeftToggleStack();
initHeader();
initPanels();
initOverlays();
initDayFields();
installPageShortcuts({ library, engine, trackList, profiles }, removals);
initAboutCard();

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

// The kept library: read back at start, then written as the library and the settings change.
// Settings have no change events of their own: they are compared with the kept ones shortly after
// each input and when the page goes away.
const store = startStore({
  factory: (() => {
    try {
      return window.indexedDB;
    } catch {
      return undefined;
    }
  })(),
  marks: webStorage(),
  engine,
  library,
  parts: profileParts,
  page: {
    save: () => ({ listWidth: document.documentElement.style.getPropertyValue('--sidebar-w') }),
    apply: ({ listWidth }) => {
      if (typeof listWidth === 'string' && /^\d+px$/.test(listWidth)) document.documentElement.style.setProperty('--sidebar-w', listWidth);
    },
  },
  confirmEmptyStart: () =>
    window.confirm('The last start stopped while reading the kept library back. Start with an empty library this time? The kept library stays for the next start.'),
  tell: (message, kind) => showToast(message, kind, { stay: true }),
  onLeave: (leave) => {
    window.addEventListener('pagehide', leave);
    return () => window.removeEventListener('pagehide', leave);
  },
});
void intake.whileRestoring(store);
let settingsTimer: ReturnType<typeof setTimeout> | undefined;
const keepSettingsSoon = () => {
  clearTimeout(settingsTimer);
  settingsTimer = setTimeout(() => void store.then((s) => s?.keepSettings()), 300);
};
for (const type of ['change', 'input', 'click', 'pointerup', 'keyup']) document.addEventListener(type, keepSettingsSoon, { capture: true, passive: true });
window.addEventListener('pagehide', () => void store.then((s) => s?.keepSettings()));

// For tests and tools driving the page: the library, the intake of named byte arrays, toasts.
globals.register('tests', { talvenorPage: { library, engine, intake, mapView, trackList, profiles, events, store, toasts: { showToast } } });
