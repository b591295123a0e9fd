// The library kept between starts in the product's own web view: rides loaded, coloured, hidden
// and analysed come back after a restart with their settings, and the window keeps its size;
// Clear All and a loaded profile reach the kept library; a library kept by a newer format is
// refused and left as it is; the application killed while many rides are being written starts
// again on a store as it was before or after each of those writes. Each restart is a new test build on the same home folder (its data
// folder holds the web view's storage).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { gpx, line, ride } from '../e2e/gpx-fixtures.ts';
import { descendants } from '../../bench/processes.ts';
import { startHost, type HostRun } from './harness.ts';

// Resolves in the page once every change so far is written to the kept library (settings are
// compared with the kept ones a moment after the input that changed them).
const FLUSHED = `await new Promise((resolve) => setTimeout(resolve, 600));
  const store = await window.talvenorPage.store; await store.flushed(); return true;`;

describe('the kept library in the real web view', () => {
  let home: string;
  let run: HostRun | undefined;
  before(async () => {
    home = await mkdtemp(path.join(tmpdir(), 'talvenor-kept-'));
  });
  after(async () => {
    await run?.close();
    await rm(home, { recursive: true, force: true });
  });

  async function restart(args: readonly string[] = []): Promise<HostRun> {
    await run?.close();
    run = await startHost({ home, args });
    // Confirmations are answered yes (Clear All, loading a profile over the library).
    await run.session.execute('window.confirm = () => true;');
    return run;
  }

  const view = () =>
    run!.session.execute<Record<string, unknown>>(`const { library } = window.talvenorPage;
      return {
        files: document.getElementById('stat-files').textContent,
        startScreen: document.getElementById('drop-overlay').classList.contains('visible'),
        tracks: library.tracks().map((t) => [t.name, t.color, t.visible, t.surface?.gravel?.km ?? null]),
        sort: document.getElementById('track-sort-select').value,
      };`);

  test('rides, their colours, visibility and surfaces and the settings are there after a restart', async () => {
    const { session, scratch } = await restart();
    const paths = [];
    const rides = [['Morning', 47.2, '2024-05-01T07:00:00Z'], ['Evening', 47.3, '2024-05-02T18:00:00Z'], ['Night', 47.4, '2024-05-03T22:00:00Z']] as const;
    for (const [name, lat, start] of rides) {
      const file = path.join(scratch, `${name}.gpx`);
      await writeFile(file, ride(name, lat, 11.4, start));
      paths.push(file);
    }
    await session.sendKeys('#file-input', paths.join('\n'));
    await session.waitFor("return document.getElementById('stat-files').textContent === '3'");
    await session.execute(`const { library } = window.talvenorPage;
      const [a, b, c] = library.tracks();
      library.setColor(a.id, '#123456');
      library.setVisible(b.id, false);
      library.setSurface(c.id, { paved: { km: 1.5, percent: 75 }, gravel: { km: 0.5, percent: 25 } });
      const sort = document.getElementById('track-sort-select');
      sort.value = 'dist';
      sort.dispatchEvent(new Event('change', { bubbles: true }));`);
    await session.waitFor(FLUSHED);
    const before = await view();

    const again = await restart();
    await again.session.waitFor("return document.getElementById('stat-files').textContent === '3'");
    assert.deepEqual(await view(), before);
    assert.equal(before['sort'], 'dist');
    assert.equal((before['tracks'] as unknown[][])[0]![1], '#123456');
    // The window kept its size in the configuration folder, not in the page.
    assert.match(await readFile(path.join(home, 'config', 'talvenor', 'window-state.ini'), 'utf8'), /^\[Window\]\nwidth=\d+\nheight=\d+\n/);
    const drawn = await again.session.execute<string[]>('await window.talvenorPage.mapView.linesDrawn(); return window.talvenorPage.mapView.drawnTrackIds();');
    assert.ok(drawn.length >= 2, `lines drawn for ${drawn.join(', ')}`);
  });

  test('a loaded profile replaces the kept library and Clear All empties it', async () => {
    const { session } = run!;
    await session.execute(`const { library, engine, profiles } = window.talvenorPage;
      const e = await engine;
      const points = e.encodePoints(library.tracks()[0].points);
      const track = { name: 'From a profile', fileName: 'p.gpx', color: '#00aa00', individualColor: '#00aa00', visible: true, loadIndex: 0, points };
      await profiles.loadFile(new Blob([JSON.stringify({ format: 'talvenor-profile', version: 1, savedAt: '', tracks: [track], settings: {} })]));`);
    await session.waitFor(FLUSHED);
    const loaded = await restart();
    await loaded.session.waitFor("return document.getElementById('stat-files').textContent === '1'");
    assert.deepEqual((await view())['tracks'], [['From a profile', '#00aa00', true, null]]);

    await loaded.session.execute('clearAll();');
    await loaded.session.waitFor(FLUSHED);
    await restart();
    await run!.session.waitFor("return document.getElementById('drop-overlay').classList.contains('visible')");
    assert.equal((await view())['files'], '0');
  });

  test('a library kept by a newer format is refused with a message and left untouched', async () => {
    await run!.session.execute(`await new Promise((resolve, reject) => {
      const request = indexedDB.open('talvenor-library', 99);
      request.onupgradeneeded = () => request.result.createObjectStore('future');
      request.onsuccess = () => (request.result.close(), resolve());
      request.onerror = () => reject(request.error);
    });`);
    const { session } = await restart();
    const message = await session.waitFor<string>(
      "return [...document.querySelectorAll('.toast')].map((t) => t.textContent).find((t) => /newer Talvenor/.test(t)) ?? ''",
    );
    assert.match(message, /left as it is/);
    const kept = await session.execute<[number, boolean]>(`return await new Promise((resolve) => {
      const request = indexedDB.open('talvenor-library');
      request.onsuccess = () => { const db = request.result; resolve([db.version, db.objectStoreNames.contains('future')]); db.close(); };
    });`);
    assert.deepEqual(kept, [99, true]);
    assert.equal((await view())['files'], '0');
  });

  test('killed while rides are being written, the next start finds the store whole', async () => {
    // A fresh store in place of the newer one of the test before.
    await run?.session.execute(`await new Promise((resolve) => {
      const request = indexedDB.deleteDatabase('talvenor-library');
      request.onsuccess = request.onerror = request.onblocked = resolve;
    });`);
    const report = path.join(home, 'report.txt');
    const { session, scratch } = await restart(['--report', report]);
    const paths = [];
    for (let i = 0; i < 80; i++) {
      const file = path.join(scratch, `long-${i}.gpx`);
      await writeFile(file, gpx({ name: `Long ${i}`, segments: [line(46 + i * 0.01, 10, 3000)] }));
      paths.push(file);
    }
    await session.sendKeys('#file-input', paths.join('\n'));
    // One batch of files is one change of the library, and its rides one write: killed once they
    // are listed, while that write is under way.
    await session.waitFor('return window.talvenorPage.library.size === 80', 120_000);
    // The host and its web and network processes, all at once, as a power cut would.
    const host = Number(/^pid (\d+)$/m.exec(await readFile(report, 'utf8'))![1]);
    for (const pid of [host, ...(await descendants(host)).map((p) => p.pid)]) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Gone already.
      }
    }

    const again = await restart();
    await again.session.waitFor("return document.documentElement.dataset.ready === 'true' && window.talvenorPage.store.then(() => true)");
    await again.session.waitFor('const s = await window.talvenorPage.store; return s !== undefined && s.restored !== undefined;');
    const after = await again.session.execute<{ names: string[]; toasts: string[] }>(`return {
      names: window.talvenorPage.library.tracks().map((t) => t.name),
      toasts: [...document.querySelectorAll('.toast')].map((t) => t.textContent),
    };`);
    // Whole rides only, each once, and nothing reported damaged.
    assert.ok(after.names.every((name) => /^Long \d+$/.test(name)), after.names.join(', '));
    assert.equal(new Set(after.names).size, after.names.length);
    assert.ok([0, 80].includes(after.names.length), `${after.names.length} rides restored: the write was cut in two`);
    assert.ok(!after.toasts.some((t) => /could not be read|cannot be kept/.test(t)), after.toasts.join(' | '));
  });
});
