// The kept library against an in-memory IndexedDB: what each library change writes, a restart
// that finds everything again, damaged records, a store of a newer format, a full store, and a
// start after one that stopped while restoring.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { Library } from '../core/library.ts';
import { ProfileParts } from '../core/profile-parts.ts';
import { newTrack } from '../engine/engine.ts';
import { loadNodeEngine } from '../testing/node-engine.ts';
import { LibraryStore, type PageSettings } from './library-store.ts';
import { DATABASE_NAME, FORMAT_VERSION, POINTS, TRACKS } from './schema.ts';
import { startStore } from './start.ts';

const engine = loadNodeEngine();

function gpx(name: string, count: number): Uint8Array {
  const points = Array.from({ length: count }, (_, i) => {
    const time = new Date(Date.UTC(2024, 4, 1, 7) + i * 1000).toISOString();
    return `<trkpt lat="${(47.2 + i * 1e-4).toFixed(7)}" lon="${(11.4 + i * 7e-5).toFixed(7)}"><ele>${600 + (i % 40)}</ele><time>${time}</time></trkpt>`;
  });
  return new TextEncoder().encode(`<gpx version="1.1" creator="t"><trk><name>${name}</name><trkseg>${points.join('')}</trkseg></trk></gpx>`);
}

async function rides(...names: string[]) {
  const e = await engine;
  return names.map((name, i) => {
    const parsed = e.parseGpx(gpx(name, 50 + 20 * i), `${name}.gpx`);
    assert.ok(parsed.ok);
    return { ...newTrack(`${name}.gpx`, parsed), lines: e.lineLevels(parsed.points, 1) };
  });
}

// A page: its library, one profile part (the sort order) and the page's own settings.
function page() {
  const library = new Library();
  const parts = new ProfileParts();
  const state = { sort: 'date', listWidth: '300px' };
  parts.register({
    key: 'trackList',
    save: () => ({ sort: state.sort }),
    check: (saved) => {
      if (saved === undefined) return { ok: true, apply: () => {} };
      const { sort } = saved as { sort: unknown };
      return typeof sort === 'string' ? { ok: true, apply: () => (state.sort = sort) } : { ok: false, error: 'unknown sort' };
    },
  });
  const settings: PageSettings = { save: () => ({ listWidth: state.listWidth }), apply: ({ listWidth }) => (state.listWidth = String(listWidth)) };
  return { library, parts, state, settings };
}

async function opened(factory: IDBFactory, report: (message: string) => void = () => {}): Promise<LibraryStore> {
  const opening = await LibraryStore.open(factory, engine, report);
  assert.ok(opening.ok, opening.ok ? '' : opening.message);
  return opening.store;
}

// Starts a page on the store and reads it back.
async function restart(factory: IDBFactory) {
  const p = page();
  const store = await opened(factory);
  const report = await store.restore(p.library, p.parts, p.settings);
  return { ...p, store, report };
}

// Records every write to the object stores: [store, operation].
function spyWrites(): { writes: string[][]; stop(): void } {
  const writes: string[][] = [];
  const proto = IDBObjectStore.prototype as unknown as Record<string, (...args: unknown[]) => unknown>;
  const originals = Object.fromEntries(['put', 'delete', 'clear'].map((op) => [op, proto[op]!]));
  for (const [op, original] of Object.entries(originals)) {
    proto[op] = function (this: IDBObjectStore, ...args: unknown[]) {
      writes.push([this.name, op]);
      return original.apply(this, args);
    };
  }
  return { writes, stop: () => Object.assign(proto, originals) };
}

async function raw<T>(factory: IDBFactory, store: string): Promise<T[]> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = factory.open(DATABASE_NAME);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const all = await new Promise<T[]>((resolve) => {
    const request = db.transaction(store).objectStore(store).getAll();
    request.onsuccess = () => resolve(request.result as T[]);
  });
  db.close();
  return all;
}

describe('the kept library', () => {
  test('each change writes only what it changes, and a restart finds the library and settings as they were', async () => {
    const factory = new IDBFactory();
    const first = page();
    const store = await opened(factory);
    await store.restore(first.library, first.parts, first.settings);
    const spy = spyWrites();
    try {
      const [a, b, c] = first.library.add(await rides('Alpe', 'Brenner', 'Col'));
      await store.flushed();
      assert.deepEqual(
        spy.writes.filter(([store]) => store !== 'settings'),
        Array(3).fill([[TRACKS, 'put'], [POINTS, 'put']]).flat(),
        'three records and three points',
      );
      const cases: [string, () => void, string[][]][] = [
        ['colour', () => first.library.setColor(a!.id, '#123456'), [[TRACKS, 'put']]],
        ['visibility', () => first.library.setVisible(b!.id, false), [[TRACKS, 'put']]],
        ['surface', () => first.library.setSurface(c!.id, { paved: { km: 1, percent: 100 } }), [[TRACKS, 'put']]],
        ['removal', () => first.library.remove(c!.id), [[TRACKS, 'delete'], [POINTS, 'delete']]],
      ];
      for (const [what, change, writes] of cases) {
        spy.writes.length = 0;
        change();
        await store.flushed();
        assert.deepEqual(spy.writes, writes, what);
      }
      spy.writes.length = 0;
      first.state.sort = 'distance';
      store.keepSettings();
      store.keepSettings();
      await store.flushed();
      assert.deepEqual(spy.writes, [['settings', 'put']], 'settings written once, only the changed part');
    } finally {
      spy.stop();
    }
    store.close();

    const again = await restart(factory);
    assert.deepEqual([again.report.restored, again.report.damaged], [2, []]);
    assert.equal(again.state.sort, 'distance');
    const [a, b] = again.library.tracks();
    assert.deepEqual([a!.name, a!.color, a!.visible, b!.name, b!.visible], ['Alpe', '#123456', true, 'Brenner', false]);
    const original = first.library.tracks()[0]!;
    assert.deepEqual(a!.points, original.points);
    assert.equal(a!.fingerprint, original.fingerprint);
    assert.deepEqual(a!.lines, original.lines);
    // Rides added after a restart follow the restored ones.
    again.library.add(await rides('Dolomiti'));
    await again.store.flushed();
    again.store.close();
    const third = await restart(factory);
    assert.deepEqual(third.library.tracks().map((t) => t.name), ['Alpe', 'Brenner', 'Dolomiti']);
    third.store.close();
  });

  test('clearing empties the store and a replacement (a loaded profile) takes the place of its content', async () => {
    const factory = new IDBFactory();
    const { library, store } = await restart(factory);
    library.add(await rides('Alpe', 'Brenner'));
    library.replace((await rides('Col')).map((t) => ({ ...t, color: '#00ff00', individualColor: '#00ff00', visible: true, loadIndex: 7 })));
    await store.flushed();
    assert.deepEqual((await raw<{ name: string; loadIndex: number }>(factory, TRACKS)).map((r) => [r.name, r.loadIndex]), [['Col', 0]]);
    library.clear();
    await store.flushed();
    assert.deepEqual([(await raw(factory, TRACKS)).length, (await raw(factory, POINTS)).length], [0, 0]);
    store.close();
  });

  test('a damaged record costs that ride only, and the user is told which', async () => {
    const factory = new IDBFactory();
    const { library, store } = await restart(factory);
    library.add(await rides('Alpe', 'Brenner', 'Col'));
    await store.flushed();
    store.close();
    // Damage Brenner's points and Col's record.
    const db = await new Promise<IDBDatabase>((resolve) => {
      const request = factory.open(DATABASE_NAME);
      request.onsuccess = () => resolve(request.result);
    });
    const records = await raw<{ key: string; name: string }>(factory, TRACKS);
    const key = (name: string) => records.find((r) => r.name === name)!.key;
    const tx = db.transaction([TRACKS, POINTS], 'readwrite');
    tx.objectStore(POINTS).put({ key: key('Brenner'), points: new TextEncoder().encode('AQ==') });
    tx.objectStore(TRACKS).put({ key: key('Col'), name: 'Col', color: 'red' });
    await new Promise((resolve) => (tx.oncomplete = resolve));
    db.close();

    const again = await restart(factory);
    assert.deepEqual(again.library.tracks().map((t) => t.name), ['Alpe']);
    assert.deepEqual(again.report.damaged.sort(), ['Brenner', 'Col']);
    await again.store.flushed();
    assert.equal((await raw(factory, POINTS)).length, 1, 'the damaged records are removed');
    again.store.close();
  });

  test('a store of a newer format is refused and left untouched', async () => {
    const factory = new IDBFactory();
    await new Promise<void>((resolve) => {
      const request = factory.open(DATABASE_NAME, FORMAT_VERSION + 1);
      request.onupgradeneeded = () => request.result.createObjectStore('future').put('kept', 1);
      request.onsuccess = () => (request.result.close(), resolve());
    });
    const opening = await LibraryStore.open(factory, engine, () => {});
    assert.equal(opening.ok, false);
    assert.match(opening.ok ? '' : opening.message, /newer Talvenor.*left as it is/);
    assert.deepEqual(await raw(factory, 'future'), ['kept']);
  });

  test('when the store refuses a write, the user is told once and the library stays in memory', async () => {
    const factory = new IDBFactory();
    const messages: string[] = [];
    const p = page();
    const store = await opened(factory, (m) => messages.push(m));
    await store.restore(p.library, p.parts, p.settings);
    const proto = IDBObjectStore.prototype as unknown as { put: (...args: unknown[]) => unknown };
    const put = proto.put;
    proto.put = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
    try {
      const [a] = p.library.add(await rides('Alpe', 'Brenner'));
      p.library.setColor(a!.id, '#abcdef');
      await store.flushed();
    } finally {
      proto.put = put;
    }
    assert.equal(messages.length, 1);
    assert.match(messages[0]!, /no room left.*save a profile/);
    assert.deepEqual(p.library.tracks().map((t) => [t.name, t.color]), [['Alpe', '#abcdef'], ['Brenner', p.library.tracks()[1]!.color]]);
    store.close();
  });
});


describe('a start on the kept library', () => {
  // A Storage in memory, for the mark of a restore under way.
  function marks(): Storage {
    const items = new Map<string, string>();
    return {
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => void items.set(k, v),
      removeItem: (k: string) => void items.delete(k),
      clear: () => items.clear(),
      key: (i: number) => [...items.keys()][i] ?? null,
      get length() {
        return items.size;
      },
    };
  }

  test('after a start that stopped while restoring, the user may start empty and the store is kept for the next start', async () => {
    const factory = new IDBFactory();
    const seeded = await restart(factory);
    seeded.library.add(await rides('Alpe', 'Brenner'));
    await seeded.store.flushed();
    seeded.store.close();

    const storage = marks();
    const told: string[] = [];
    const start = (answer: boolean) => {
      const p = page();
      let asked = false;
      return startStore({
        factory, marks: storage, engine, library: p.library, parts: p.parts, page: p.settings,
        confirmEmptyStart: () => ((asked = true), answer),
        tell: (message) => told.push(message),
      }).then((store) => ({ store, library: p.library, asked }));
    };
    // A restore that never ended leaves its mark.
    storage.setItem('talvenor.library.restoring', '1');
    const empty = await start(true);
    assert.deepEqual([empty.asked, empty.store, empty.library.size], [true, undefined, 0]);
    assert.match(told.join(' '), /left as it is/);
    assert.equal((await raw(factory, TRACKS)).length, 2, 'the store is kept');

    const next = await start(true);
    assert.deepEqual([next.asked, next.library.size], [false, 2]);
    assert.equal(storage.length, 0, 'the mark is cleared once the restore has ended');
    next.store?.close();
  });
});
