// The Strava export bookmarklet. The user drags its link from the Strava panel to the browser's
// bookmarks bar and clicks it on the Strava Training Log, logged in: it collects the activities
// listed there, downloads each one's GPX export from Strava's own site (the browser sends the
// user's Strava cookies; nothing goes anywhere else), packs them into one ZIP and saves it with a
// single prompt. It runs in the user's browser on Strava's page, never inside Talvenor.
//
// The build bundles this file into the link's "javascript:" address (bookmarklet.mjs); the ZIP
// library it adds to Strava's page is pinned by its Subresource Integrity hash, so a changed file
// on the CDN is refused instead of running with the user's Strava session.

export const SERVICE_DOMAIN = 'strava.com';
export const TRAINING_LOG = 'https://www.strava.com/athlete/training';
export const JSZIP_URL = 'https://cdn.jsdelivr.net/npm/jszip@3.10.1/dist/jszip.min.js';
export const PAUSE_MS = 250;

interface Zip {
  file(name: string, content: string): unknown;
  generateAsync(options: { type: 'blob' }): Promise<Blob>;
}

// What the program uses of the browser's window: the page and its address, the standard dialogs,
// requests to the page's own site, timers, and the ZIP library once it is there.
export interface ExportWindow {
  location: { hostname: string; pathname: string; href: string };
  document: Document;
  alert(message: string): void;
  confirm(message: string): boolean;
  fetch(input: string, init?: RequestInit): Promise<Response>;
  setTimeout(handler: () => void, ms: number): unknown;
  URL: { createObjectURL(blob: Blob): string; revokeObjectURL(url: string): void };
  JSZip?: new () => Zip;
}

export interface Activity {
  id: string;
  name: string;
}

// The activities linked from the page in document order, each once, named by its first link.
export function findActivities(document: Document): Activity[] {
  const seen = new Set<string>();
  const acts: Activity[] = [];
  for (const link of document.querySelectorAll('a[href*="/activities/"]')) {
    const id = /\/activities\/(\d+)/.exec(link.getAttribute('href') ?? '')?.[1];
    if (!id || seen.has(id)) continue;
    seen.add(id);
    acts.push({ id, name: (link.textContent ?? '').trim() });
  }
  return acts;
}

// The archive entry of an activity: its name (or "strava_" and the id) with every UTF-16 code
// unit other than ASCII letters, digits, "_", "-" and space replaced by "_", then "_", the id, ".gpx".
export function entryName({ id, name }: Activity): string {
  const safeName = (name || `strava_${id}`).replace(/[^A-Za-z0-9_\- ]/g, '_');
  return `${safeName}_${id}.gpx`;
}

function loadJSZip(win: ExportWindow, integrity: string): Promise<void> {
  if (win.JSZip) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const script = win.document.createElement('script');
    script.src = JSZIP_URL;
    script.integrity = integrity;
    script.crossOrigin = 'anonymous';
    script.onload = () => resolve();
    script.onerror = () => reject(new Error('Could not load the ZIP library'));
    win.document.head.appendChild(script);
  });
}

export async function stravaExport(win: ExportWindow, jszipIntegrity: string): Promise<void> {
  if (!win.location.hostname.includes(SERVICE_DOMAIN)) {
    win.alert(`Open ${SERVICE_DOMAIN} and log in first, then click this bookmark.`);
    return;
  }
  if (!win.location.pathname.startsWith('/athlete/training')) {
    win.location.href = TRAINING_LOG;
    return;
  }
  const acts = findActivities(win.document);
  if (acts.length === 0) {
    win.alert('No activities found on this page yet. Wait for the Training Log to finish loading and click the bookmark again.');
    return;
  }
  if (!win.confirm(`Found ${acts.length} activities on this page. Download all as a single ZIP?`)) return;
  try {
    await loadJSZip(win, jszipIntegrity);
    const zip = new win.JSZip!();
    let done = 0;
    for (const act of acts) {
      const answer = await win.fetch(`/activities/${act.id}/export_gpx`, { credentials: 'same-origin' });
      const text = answer.ok ? await answer.text() : '';
      if (text) {
        zip.file(entryName(act), text);
        done++;
      }
      await new Promise<void>((resolve) => win.setTimeout(resolve, PAUSE_MS));
    }
    const archive = await zip.generateAsync({ type: 'blob' });
    const url = win.URL.createObjectURL(archive);
    const link = win.document.createElement('a');
    link.href = url;
    link.download = 'strava_export.zip';
    win.document.body.appendChild(link);
    link.click();
    link.remove();
    win.URL.revokeObjectURL(url);
    win.alert(`Done - ${done} activities packed into strava_export.zip. Load that single file into Talvenor now.`);
  } catch (error) {
    win.alert(`Error: ${error instanceof Error ? error.message : String(error)}`);
  }
}
