// Page entry: runs after the three libraries have loaded, defines the globals that the markup
// calls, starts the page's modules and loads the track engine.
import { loadEngine } from './engine-loader';
import { installGlobals } from './globals';
import { initHeader } from './header';
import { initOverlays } from './overlays';
import { initPanels, relocateLeftToggleStack } from './panels';
import { showToast } from './toast';

function missingLibraries(): string[] {
  const globals = globalThis as Record<string, unknown>;
  const libraries: Array<[string, string]> = [['JSZip', 'JSZip'], ['h3', 'h3-js'], ['L', 'Leaflet']];
  return libraries.filter(([global]) => !globals[global]).map(([, name]) => name);
}

installGlobals();
relocateLeftToggleStack();
initHeader();
initPanels();
initOverlays();

const missing = missingLibraries();
if (missing.length) showToast(`Missing libraries: ${missing.join(', ')}`, 'error');

loadEngine().then(
  () => {
    document.documentElement.dataset['ready'] = missing.length ? 'partial' : 'true';
  },
  (error: unknown) => {
    showToast(`The track engine could not be loaded: ${String(error)}`, 'error');
    document.documentElement.dataset['ready'] = 'false';
  },
);
