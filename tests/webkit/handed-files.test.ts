// Files handed to the application's window, driven through WebDriver in the product's own web
// view: a drop from another program through the X drag-and-drop protocol, more drops through the
// host's test build standing in for the drag source (it runs the host's own handling of the drag
// and the drop), "Load folder…", files given at start and by a second start, paths that cannot
// be read, and the one-time addresses the page reads the files from.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdir, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { ride } from '../e2e/gpx-fixtures.ts';
import { fitActivity } from '../../web/scripts/testing/fit-writer.mjs';
import { startHost, TEST_HOST, type HostRun } from './harness.ts';
import type { Session } from './webdriver.ts';

// The test-only program that drags files onto the window (host/tests/support/drag_source.cpp).
const DRAG_SOURCE = path.resolve(process.env['TALVENOR_DRAG_SOURCE'] ?? 'build/host/tests/talvenor-drag-source');
const FILES = "return document.getElementById('stat-files').textContent";
const trackCount = async (session: Session) => Number(await session.execute<string>(FILES));
const waitForTracks = (session: Session, count: number) => session.waitFor(`${FILES} === '${count}'`, 30_000);
const trackNames = (session: Session) => session.execute<string[]>("return [...document.querySelectorAll('.track-name')].map((e) => e.textContent)");
const toastText = (session: Session, pattern: string) =>
  session.waitFor<string>(`const t = [...document.querySelectorAll('.toast')].find((e) => ${pattern}.test(e.textContent)); return t ? t.className + ': ' + t.textContent : '';`);
const hostTest = (session: Session, message: object) =>
  session.execute(`return window.webkit.messageHandlers.talvenorTest.postMessage(${JSON.stringify(message)});`);

// A folder as a device or an account export holds it: rides in sub-folders, other files beside
// them, a link back up the tree.
async function rideFolder(root: string): Promise<string> {
  const folder = path.join(root, 'Activity');
  await mkdir(path.join(folder, '2024', 'May'), { recursive: true });
  await writeFile(path.join(folder, 'Folder ride one.gpx'), ride('Folder ride one', 47.1, 11.1, '2024-04-01T07:00:00Z'));
  await writeFile(path.join(folder, '2024', 'May', 'Folder ride two.gpx'), ride('Folder ride two', 47.2, 11.2, '2024-05-01T07:00:00Z'));
  const points = Array.from({ length: 40 }, (_, i) => ({ lat: 47.3 + i * 0.0003, lon: 11.3, ele: 600, time: 1714730400 + 3 * i }));
  await writeFile(path.join(folder, '2024', 'watch.fit'), fitActivity(points, {}));
  await writeFile(path.join(folder, 'notes.txt'), 'not a ride');
  await writeFile(path.join(folder, '2024', 'photo.jpg'), 'not a ride either');
  await symlink(folder, path.join(folder, '2024', 'back-up'));
  return folder;
}

describe('files handed to the window', () => {
  let run: HostRun;
  before(async () => {
    run = await startHost({ args: async (scratch) => ['--choose-folder', await rideFolder(scratch)] });
  });
  after(async () => {
    await run?.close();
  });

  test('a file drag over the window lights the drop box up; "Load folder…" loads the folder\'s rides', async () => {
    const { session } = run;
    await hostTest(session, { drag: true });
    await session.waitFor("return document.getElementById('drop-overlay').classList.contains('drag-over')");
    await hostTest(session, { drag: false });
    await session.waitFor("return !document.getElementById('drop-overlay').classList.contains('drag-over')");

    await session.click('#drop-folder-btn');
    await waitForTracks(session, 3);
    const names = await trackNames(session);
    for (const name of ['Folder ride one', 'Folder ride two']) assert.ok(names.includes(name), `${name} in ${names.join(', ')}`);
    assert.match(await toastText(session, '/Passed over/'), /Passed over 2 files in the folders/);
  });

  test('files dragged from another program light the drag hint up and load when dropped', async () => {
    const { session, scratch, env } = run;
    const before = await trackCount(session);
    await session.execute(`
      window.hintSeen = false;
      const hint = document.getElementById('drag-hint');
      new MutationObserver(() => (window.hintSeen ||= hint.classList.contains('active'))).observe(hint, { attributes: true });`);
    const files = ['Dragged one', 'Dragged two'].map((name) => path.join(scratch, `${name}.gpx`));
    await writeFile(files[0]!, ride('Dragged one', 49.1, 13.1, '2024-03-01T07:00:00Z'));
    await writeFile(files[1]!, ride('Dragged two', 49.2, 13.2, '2024-03-02T07:00:00Z'));
    // To the middle of the screen, where the window is centred.
    const source = spawn(DRAG_SOURCE, ['960', '540', ...files.map((file) => pathToFileURL(file).href)], { env, stdio: 'ignore' });
    assert.equal(await new Promise((resolve) => source.on('exit', resolve)), 0);
    await waitForTracks(session, before + 2);
    assert.equal(await session.execute('return window.hintSeen'), true);
    assert.equal(await session.execute("return document.getElementById('drag-hint').classList.contains('active')"), false);
  });

  test('two dropped files and a dropped folder become tracks; a drag over a loaded library shows the hint', async () => {
    const { session, scratch } = run;
    await hostTest(session, { drag: true });
    await session.waitFor("return document.getElementById('drag-hint').classList.contains('active')");
    const before = await trackCount(session);
    const first = path.join(scratch, 'Dropped one.gpx');
    const second = path.join(scratch, 'Dropped two.gpx');
    await writeFile(first, ride('Dropped one', 48.1, 12.1, '2024-06-01T07:00:00Z'));
    await writeFile(second, ride('Dropped two', 48.2, 12.2, '2024-06-02T07:00:00Z'));
    await hostTest(session, { drop: [pathToFileURL(first).href, pathToFileURL(second).href] });
    await waitForTracks(session, before + 2);
    assert.equal(await session.execute("return document.getElementById('drag-hint').classList.contains('active')"), false);

    const folder = path.join(scratch, 'Dropped folder');
    await mkdir(path.join(folder, 'inner'), { recursive: true });
    await writeFile(path.join(folder, 'inner', 'Deep ride.gpx.gz'), execFileSync('gzip', ['-c'], { input: ride('Deep ride', 46.5, 10.5, '2024-07-01T07:00:00Z') }));
    await writeFile(path.join(folder, 'Shallow ride.gpx'), ride('Shallow ride', 46.6, 10.6, '2024-07-02T07:00:00Z'));
    await hostTest(session, { drop: [pathToFileURL(folder).href] });
    await waitForTracks(session, before + 4);
    const names = await trackNames(session);
    for (const name of ['Dropped one', 'Dropped two', 'Deep ride', 'Shallow ride']) assert.ok(names.includes(name), `${name} in ${names.join(', ')}`);
  });

  test('paths that cannot be read are named in the report, and the readable ones of the drop still load', async () => {
    const { session, scratch } = run;
    const before = await trackCount(session);
    const readable = path.join(scratch, 'Beside the missing.gpx');
    await writeFile(readable, ride('Beside the missing', 45.1, 9.1, '2024-08-01T07:00:00Z'));
    const pipe = path.join(scratch, 'pipe.gpx');
    execFileSync('mkfifo', [pipe]);
    const missing = path.join(scratch, 'gone', 'missing.gpx');
    await hostTest(session, {
      drop: [pathToFileURL(missing).href, pathToFileURL(readable).href, pathToFileURL(pipe).href, 'https://example.org/ride.gpx'],
    });
    await waitForTracks(session, before + 1);
    const error = await toastText(session, '/cannot be read/');
    assert.match(error, /^toast error/);
    assert.ok(error.includes(`${missing} (no such file)`), error);
    assert.ok(error.includes(`${pipe} (a device or pipe, not a file)`), error);
    assert.ok(error.includes('https://example.org/ride.gpx (not a file on this computer)'), error);
  });

  test('the page reads a handed file once, under its own address only', async () => {
    const { session, scratch } = run;
    // Notes the addresses the page reads handed files from.
    await session.execute(`
      window.handedAddresses = [];
      const original = window.fetch;
      window.fetch = (address, init) => {
        if (String(address).includes('/handed/')) window.handedAddresses.push(String(address));
        return original(address, init);
      };`);
    const before = await trackCount(session);
    const file = path.join(scratch, 'Read once.gpx');
    await writeFile(file, ride('Read once', 44.1, 8.1, '2024-09-01T07:00:00Z'));
    await hostTest(session, { drop: [pathToFileURL(file).href] });
    await waitForTracks(session, before + 1);
    const addresses = await session.execute<string[]>('return window.handedAddresses');
    assert.equal(addresses.length, 1);
    assert.match(addresses[0]!, /^\/handed\/[0-9a-f]{32}$/);
    const outcome = (address: string) =>
      session.execute<string>(`return fetch(${JSON.stringify(address)}, { cache: 'no-store' }).then((r) => 'read ' + r.status, () => 'refused');`);
    assert.equal(await outcome(addresses[0]!), 'refused', 'an address read before');
    assert.equal(await outcome('/handed/00000000000000000000000000000000'), 'refused', 'a guessed address');
    assert.equal(await outcome(`/handed/${file}`), 'refused', 'a path on disk');
  });
});

describe('files given when the application starts', () => {
  let run: HostRun;
  before(async () => {
    run = await startHost({
      sessionBus: true,
      args: async (scratch) => {
        const file = path.join(scratch, 'Given at start.gpx');
        await writeFile(file, ride('Given at start', 43.1, 7.1, '2024-10-01T07:00:00Z'));
        return [file];
      },
    });
  });
  after(async () => {
    await run?.close();
  });

  test('files on the command line load; a second start hands its file to the first window and ends', async () => {
    const { session, scratch, env } = run;
    await waitForTracks(session, 1);
    const file = path.join(scratch, 'Second start.gpx');
    await writeFile(file, ride('Second start', 42.1, 6.1, '2024-10-02T07:00:00Z'));
    const second = spawn(TEST_HOST, [file], { env, stdio: 'ignore' });
    const status = await new Promise<number | null>((resolve) => second.on('exit', resolve));
    assert.equal(status, 0);
    await waitForTracks(session, 2);
    assert.deepEqual((await trackNames(session)).sort(), ['Given at start', 'Second start']);
  });
});
