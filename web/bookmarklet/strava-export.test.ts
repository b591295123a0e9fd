// The bookmarklet against a fake Training Log page and fake export answers.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { entryName, findActivities, JSZIP_URL, PAUSE_MS, stravaExport, TRAINING_LOG, type ExportWindow } from './strava-export.ts';

interface FakeElement {
  tag: string;
  attributes: Record<string, string>;
  textContent: string;
  [key: string]: unknown;
}

const link = (href: string, text: string): FakeElement => ({ tag: 'a', attributes: { href }, textContent: text });

// A page at `address` holding the links; exports answered by `answers` (id → status and body, or
// 'no response'); the ZIP library present unless `zipLoads` says how its script element ends.
function fakePage(address: string, links: FakeElement[], answers: Record<string, [number, string] | 'no response'> = {}, zipLoads?: 'load' | 'error') {
  const url = new URL(address);
  const seen = { alerts: [] as string[], confirms: [] as string[], requests: [] as string[], pauses: [] as number[], scripts: [] as FakeElement[], saved: [] as Array<{ name: string; entries: Record<string, string> }> };
  let entries: Record<string, string> = {};
  class FakeZip {
    constructor() {
      entries = {};
    }
    file(name: string, content: string) {
      entries[name] = content;
    }
    async generateAsync() {
      return new Blob([JSON.stringify(entries)]);
    }
  }
  const element = (tag: string): FakeElement => {
    const e: FakeElement = { tag, attributes: {}, textContent: '' };
    e['click'] = () => seen.saved.push({ name: e['download'] as string, entries });
    e['remove'] = () => {};
    return e;
  };
  const win: ExportWindow & { JSZip?: unknown } = {
    location: { hostname: url.hostname, pathname: url.pathname, href: address },
    document: {
      querySelectorAll: (selector: string) => {
        assert.equal(selector, 'a[href*="/activities/"]');
        return links.filter((l) => l.attributes['href']!.includes('/activities/')).map((l) => ({ ...l, getAttribute: (n: string) => l.attributes[n] ?? null }));
      },
      createElement: element,
      head: {
        appendChild: (script: FakeElement) => {
          seen.scripts.push(script);
          if (zipLoads === 'load') win.JSZip = FakeZip;
          queueMicrotask(() => (script[zipLoads === 'load' ? 'onload' : 'onerror'] as () => void)());
        },
      },
      body: { appendChild: () => {} },
    } as unknown as Document,
    alert: (m) => void seen.alerts.push(m),
    confirm: (m) => (seen.confirms.push(m), true),
    fetch: async (path) => {
      seen.requests.push(path);
      const answer = answers[/\d+/.exec(path)![0]] ?? [200, `<gpx>${path}</gpx>`];
      if (answer === 'no response') throw new TypeError('Failed to fetch');
      return new Response(answer[1], { status: answer[0] });
    },
    setTimeout: (handler, ms) => (seen.pauses.push(ms), queueMicrotask(handler)),
    URL: { createObjectURL: () => 'blob:zip', revokeObjectURL: () => {} },
  };
  if (!zipLoads) win.JSZip = FakeZip as never;
  return { win, seen };
}

const LOG = 'https://www.strava.com/athlete/training/log';
const DONE = (n: number) => `Done - ${n} activities packed into strava_export.zip. Load that single file into Talvenor now.`;

describe('where it runs', () => {
  test('off Strava it only says where to go; on Strava elsewhere it goes to the Training Log', async () => {
    const off = fakePage('talvenor://localhost/index.html', [link('/activities/1', 'a')]);
    await stravaExport(off.win, 'sha384-x');
    assert.deepEqual([off.seen.alerts, off.seen.requests], [['Open strava.com and log in first, then click this bookmark.'], []]);
    const elsewhere = fakePage('https://www.strava.com/dashboard', [link('/activities/1', 'a')]);
    await stravaExport(elsewhere.win, 'sha384-x');
    assert.deepEqual([elsewhere.win.location.href, elsewhere.seen.alerts], [TRAINING_LOG, []]);
  });

  test('an empty log says to wait; a declined question stops without a word', async () => {
    const empty = fakePage(LOG, [link('/athlete/1', 'me')]);
    await stravaExport(empty.win, 'sha384-x');
    assert.deepEqual(empty.seen.alerts, ['No activities found on this page yet. Wait for the Training Log to finish loading and click the bookmark again.']);
    const declined = fakePage(LOG, [link('/activities/1', 'a')]);
    declined.win.confirm = () => false;
    await stravaExport(declined.win, 'sha384-x');
    assert.deepEqual([declined.seen.alerts, declined.seen.requests], [[], []]);
  });
});

test('activities are taken once each, in page order, named by their first link', () => {
  const { win } = fakePage(LOG, [
    link('https://www.strava.com/activities/12/segments', ''),
    link('/activities/34', ' Second '),
    link('/activities/12', 'Title that comes too late'),
    link('/activities/x', 'no id'),
  ]);
  assert.deepEqual(findActivities(win.document), [{ id: '12', name: '' }, { id: '34', name: 'Second' }]);
});

test('entry names keep ASCII letters, digits, "_", "-" and spaces, one "_" per UTF-16 unit else', () => {
  const cases: Array<[string, string, string]> = [
    ['Morning Ride #3 (Łódź)', '123', 'Morning Ride _3 ___d___123.gpx'],
    ['Évening ride 🚴', '456', '_vening ride ___456.gpx'],
    ['Gravel-loop_2', '77', 'Gravel-loop_2_77.gpx'],
    ['', '89', 'strava_89_89.gpx'],
  ];
  for (const [name, id, entry] of cases) assert.equal(entryName({ id, name }), entry);
});

describe('packing', () => {
  test('each export is fetched in turn with a pause after every one; failed and empty ones are left out', async () => {
    const { win, seen } = fakePage(LOG, [link('/activities/1', 'One'), link('/activities/2', 'Two'), link('/activities/3', 'Three'), link('/activities/4', 'Four')], {
      2: [500, 'oops'],
      3: [200, ''],
    });
    await stravaExport(win, 'sha384-x');
    assert.deepEqual(seen.confirms, ['Found 4 activities on this page. Download all as a single ZIP?']);
    assert.deepEqual(seen.requests, ['/activities/1/export_gpx', '/activities/2/export_gpx', '/activities/3/export_gpx', '/activities/4/export_gpx']);
    assert.deepEqual(seen.pauses, [PAUSE_MS, PAUSE_MS, PAUSE_MS, PAUSE_MS]);
    assert.deepEqual(seen.saved, [{ name: 'strava_export.zip', entries: { 'One_1.gpx': '<gpx>/activities/1/export_gpx</gpx>', 'Four_4.gpx': '<gpx>/activities/4/export_gpx</gpx>' } }]);
    assert.deepEqual(seen.alerts, [DONE(2)]);
  });

  test('a request without any answer ends the run and saves nothing', async () => {
    const { win, seen } = fakePage(LOG, [link('/activities/1', 'One'), link('/activities/2', 'Two')], { 1: 'no response' });
    await stravaExport(win, 'sha384-x');
    assert.deepEqual([seen.requests.length, seen.saved, seen.alerts], [1, [], ['Error: Failed to fetch']]);
  });

  test('the ZIP library is loaded pinned by its integrity hash; a refused one is an error', async () => {
    const loads = fakePage(LOG, [link('/activities/1', 'One')], {}, 'load');
    await stravaExport(loads.win, 'sha384-pinned');
    assert.deepEqual(
      loads.seen.scripts.map((s) => [s['src'], s['integrity'], s['crossOrigin']]),
      [[JSZIP_URL, 'sha384-pinned', 'anonymous']],
    );
    assert.deepEqual(loads.seen.alerts, [DONE(1)]);
    const refused = fakePage(LOG, [link('/activities/1', 'One')], {}, 'error');
    await stravaExport(refused.win, 'sha384-pinned');
    assert.deepEqual([refused.seen.requests, refused.seen.saved, refused.seen.alerts], [[], [], ['Error: Could not load the ZIP library']]);
  });
});
