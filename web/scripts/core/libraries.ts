// The three libraries that the page loads as script elements before its own bundle (Leaflet,
// h3-js, JSZip), typed. Read lazily so that modules importing this file also load in node.
import type * as Leaflet from 'leaflet';
import type JSZipType from 'jszip';
import type * as H3 from 'h3-js';

interface PageGlobals {
  L?: typeof Leaflet;
  JSZip?: typeof JSZipType;
  h3?: typeof H3;
}

const page = globalThis as PageGlobals;

function required<T>(value: T | undefined, name: string): T {
  if (value === undefined) throw new Error(`${name} is not loaded`);
  return value;
}

export const leaflet = (): typeof Leaflet => required(page.L, 'Leaflet');
export const jszip = (): typeof JSZipType => required(page.JSZip, 'JSZip');
export const h3 = (): typeof H3 => required(page.h3, 'h3-js');

// Names of the libraries that did not load (for example without network for a CDN copy).
export function missingLibraries(): string[] {
  const missing: string[] = [];
  if (!page.JSZip) missing.push('JSZip');
  if (!page.h3) missing.push('h3-js');
  if (!page.L) missing.push('Leaflet');
  return missing;
}
