// Page entry: runs after the three libraries have loaded, then starts the page's modules.
import { loadEngine } from './engine-loader';

const status = document.getElementById('startup-status');

function librariesLoaded(): string[] {
  const missing: string[] = [];
  const globals = globalThis as Record<string, unknown>;
  if (!globals['JSZip']) missing.push('JSZip');
  if (!globals['h3']) missing.push('h3-js');
  if (!globals['L']) missing.push('Leaflet');
  return missing;
}

const missing = librariesLoaded();
loadEngine().then(
  () => {
    if (status) status.textContent = missing.length ? `Missing libraries: ${missing.join(', ')}` : 'Ready.';
    document.documentElement.dataset['ready'] = missing.length ? 'partial' : 'true';
  },
  (error: unknown) => {
    if (status) status.textContent = `The track engine could not be loaded: ${String(error)}`;
    document.documentElement.dataset['ready'] = 'false';
  },
);
