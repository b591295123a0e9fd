// Loading rides: the file chooser and drag and drop, archives, bad files among good ones, the
// track list's controls and the lines on the map.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createDeflateRaw } from 'node:zlib';
import JSZip from 'jszip';
import { openPage, type PageSession } from './harness.ts';
import { file, gpx, line, ride } from './gpx-fixtures.ts';

interface TrackView {
  name: string;
  loadIndex: number;
  color: string;
  visible: boolean;
  segments: number;
}

interface LineView {
  id: string;
  color: string;
  weight: number;
}

async function tracks(session: PageSession): Promise<TrackView[]> {
  return session.page.evaluate(() =>
    (window as any).talvenorPage.library.tracks().map((t: any) => ({
      name: t.name,
      loadIndex: t.loadIndex,
      color: t.color,
      visible: t.visible,
      segments: t.points.segmentStarts.length - 1,
    })),
  );
}

// The track lines that the map draws, by Track id, once drawn.
async function lines(session: PageSession): Promise<LineView[]> {
  return session.page.evaluate(async () => {
    const { library, mapView } = (window as any).talvenorPage;
    await mapView.linesDrawn();
    return library
      .tracks()
      .map((t: any) => ({ id: t.id, line: mapView.lineOf(t.id) }))
      .filter((x: any) => x.line)
      .map((x: any) => ({ id: x.id, color: x.line.color, weight: x.line.weight }));
  });
}

// Chooses files in the file chooser and waits until the batch has loaded.
async function choose(session: PageSession, files: ReturnType<typeof file>[]): Promise<void> {
  await session.page.locator('#file-input').setInputFiles(files);
  // Batches load in turn: an empty one settles after the one just started.
  await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
}

const counters = (s: PageSession) =>
  s.page.evaluate(() => [document.getElementById('stat-files')!.textContent, document.getElementById('stat-segments')!.textContent]);

const toastTexts = (s: PageSession, kind: string) =>
  s.page.locator(`.toast.${kind}`).allTextContents();

async function clear(session: PageSession): Promise<void> {
  await session.page.evaluate(() => (window as any).talvenorPage.library.clear());
  await session.page.evaluate(() => document.getElementById('toast-container')!.replaceChildren());
}

describe('intake', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('several files load in the order given with consecutive load indexes', async () => {
    await choose(session, [file('b.gpx', ride('Bravo', 50, 14)), file('a.gpx', ride('Alpha', 50.1, 14)), file('c.gpx', ride('Charlie', 50.2, 14))]);
    const loaded = await tracks(session);
    assert.deepEqual(loaded.map((t) => [t.name, t.loadIndex]), [['Bravo', 0], ['Alpha', 1], ['Charlie', 2]]);
    assert.deepEqual(await counters(session), ['3', '3']);
    assert.deepEqual(await toastTexts(session, 'success'), ['Added 3 tracks.']);
    // The drop overlay makes way for the list; Clear All shows.
    assert.ok(await session.page.locator('#drop-overlay.hidden').count());
    assert.equal(await session.page.locator('#sidebar.hidden').count(), 0);
    assert.ok(await session.page.locator('#btn-clear').isVisible());
    assert.deepEqual(await session.page.locator('.track-name').allTextContents(), ['Bravo', 'Alpha', 'Charlie']);
    await clear(session);
  });

  test('a ZIP of twenty rides gives twenty tracks; a document of two segments counts two', async () => {
    const zip = new JSZip();
    for (let i = 0; i < 20; i++) zip.file(`rides/ride-${String(i).padStart(2, '0')}.gpx`, ride(`Ride ${i}`, 48 + i * 0.01, 11));
    await choose(session, [file('export.zip', await zip.generateAsync({ type: 'uint8array' }))]);
    assert.equal((await tracks(session)).length, 20);
    assert.deepEqual(await counters(session), ['20', '20']);

    await choose(session, [file('two.gpx', gpx({ name: 'Two parts', segments: [line(47, 8), line(47.01, 8)] }))]);
    assert.deepEqual(await counters(session), ['21', '22']);
    await clear(session);
  });

  test('a bad file among good ones is named in one error toast while the good ones load', async () => {
    await choose(session, [
      file('good-1.gpx', ride('Good one', 45, 7)),
      file('broken.gpx', 'this is not xml'),
      file('empty.gpx', '<gpx version="1.1"></gpx>'),
      file('good-2.gpx', ride('Good two', 45.1, 7)),
    ]);
    assert.deepEqual((await tracks(session)).map((t) => t.name), ['Good one', 'Good two']);
    const errors = await toastTexts(session, 'error');
    assert.equal(errors.length, 1);
    assert.match(errors[0]!, /broken\.gpx/);
    assert.match(errors[0]!, /empty\.gpx/);
    // The same points again are skipped with a note.
    await session.page.evaluate(() => document.getElementById('toast-container')!.replaceChildren());
    await choose(session, [file('copy.gpx', ride('Good one again', 45, 7))]);
    assert.equal((await tracks(session)).length, 2);
    assert.match((await toastTexts(session, 'info')).join(' '), /copy\.gpx/);
    await clear(session);
    // An empty library brings the drop overlay back and hides the list and Clear All.
    assert.ok(await session.page.locator('#drop-overlay.visible').count());
    assert.ok(await session.page.locator('#sidebar.hidden').count());
    assert.equal(await session.page.locator('#btn-clear').isVisible(), false);
  });

  test('dragging files shows the drop box while empty and the drag hint once tracks are loaded', async () => {
    const drag = (type: string) =>
      session.page.evaluate((t) => {
        const data = new DataTransfer();
        data.items.add(new File(['<gpx/>'], 'x.gpx'));
        document.getElementById('map')!.dispatchEvent(new DragEvent(t, { dataTransfer: data, bubbles: true, cancelable: true }));
      }, type);
    const state = () =>
      session.page.evaluate(() => ({
        dragOver: document.getElementById('drop-overlay')!.classList.contains('drag-over'),
        hint: document.getElementById('drag-hint')!.classList.contains('active'),
      }));
    await drag('dragenter');
    assert.deepEqual(await state(), { dragOver: true, hint: false });
    await drag('dragleave');
    assert.deepEqual(await state(), { dragOver: false, hint: false });

    await choose(session, [file('one.gpx', ride('One', 44, 6))]);
    await drag('dragover');
    assert.deepEqual(await state(), { dragOver: false, hint: true });
    // A drop loads the files like the chooser and ends the drag look.
    await session.page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'dropped.gpx'));
      document.getElementById('map')!.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, ride('Dropped', 43, 6));
    await session.page.waitForFunction(() => (window as any).talvenorPage.library.size === 2);
    assert.deepEqual(await state(), { dragOver: false, hint: false });
    await clear(session);
  });

  test('"Load folder…" loads the track files of a folder and its sub-folders and counts the rest', async () => {
    await clear(session);
    const folder = await mkdtemp(path.join(tmpdir(), 'talvenor-folder-'));
    try {
      await mkdir(path.join(folder, 'Activity', '2024'), { recursive: true });
      await writeFile(path.join(folder, 'Activity', 'Top ride.gpx'), ride('Top ride', 51, 13));
      await writeFile(path.join(folder, 'Activity', '2024', 'Inner ride.gpx'), ride('Inner ride', 51.1, 13));
      await writeFile(path.join(folder, 'Activity', 'notes.txt'), 'not a ride');
      await writeFile(path.join(folder, 'Activity', '2024', 'photo.jpg'), 'not a ride');
      const chooser = session.page.waitForEvent('filechooser');
      await session.page.click('#drop-folder-btn');
      await (await chooser).setFiles(path.join(folder, 'Activity'));
      await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
      assert.deepEqual((await tracks(session)).map((t) => t.name).sort(), ['Inner ride', 'Top ride']);
      // (The progress toast may still be fading out.)
      assert.ok((await toastTexts(session, 'info')).includes('Passed over 2 files in the folders that are not GPX, FIT, TCX or ZIP files.'));
    } finally {
      await rm(folder, { recursive: true, force: true });
      await clear(session);
    }
  });

  test('sort, colours, visibility and delete reach the list and the map', async () => {
    await choose(session, [
      file('late.gpx', ride('Late', 46, 9, '2024-06-01T08:00:00Z')),
      file('early.gpx', ride('Early', 46.1, 9, '2024-01-01T08:00:00Z')),
      file('undated.gpx', '<gpx version="1.1"><trk><name>Undated</name><trkseg><trkpt lat="46.2" lon="9"/><trkpt lat="46.21" lon="9"/></trkseg></trk></gpx>'),
    ]);
    const names = () => session.page.locator('.track-name').allTextContents();
    await session.page.selectOption('#track-sort-select', 'date');
    assert.deepEqual(await names(), ['Early', 'Late', 'Undated']);
    await session.page.click('#track-sort-dir-btn');
    assert.deepEqual(await names(), ['Late', 'Early', 'Undated'], 'tracks without a date stay last');
    await session.page.selectOption('#track-sort-select', 'manual');
    assert.deepEqual(await names(), ['Undated', 'Early', 'Late']);
    await session.page.click('#track-sort-dir-btn');

    // One line per visible Track in its colour at the shared width.
    const loaded = await tracks(session);
    let drawn = await lines(session);
    assert.deepEqual(drawn.map((l) => l.color), loaded.map((t) => t.color));
    assert.ok(drawn.every((l) => l.weight === 3.5));
    await session.page.locator('#track-width-input').fill('6');
    assert.equal(await session.page.locator('#track-width-val').textContent(), '6');
    assert.ok((await lines(session)).every((l) => l.weight === 6));

    // Global colour and reset.
    await session.page.locator('#global-color-input').evaluate((input: HTMLInputElement) => {
      input.value = '#ff0000';
      input.dispatchEvent(new Event('change'));
    });
    assert.ok((await lines(session)).every((l) => l.color === '#ff0000'));
    await session.page.click('.reset-colors-btn');
    assert.deepEqual((await lines(session)).map((l) => l.color), loaded.map((t) => t.color));

    // Hide one, then all, then show all again.
    await session.page.locator('.track-item').nth(0).locator('.track-visibility-btn').click();
    assert.equal((await lines(session)).length, 2);
    assert.equal(await session.page.locator('.track-item.track-hidden').count(), 1);
    await session.page.click('#btn-toggle-all-visibility');
    assert.equal((await lines(session)).length, 0);
    assert.equal(await session.page.locator('.track-visibility-btn.off').count(), 3);
    assert.ok(await session.page.locator('#btn-toggle-all-visibility.off').count());
    await session.page.click('#btn-toggle-all-visibility');
    drawn = await lines(session);
    assert.equal(drawn.length, 3);
    assert.ok(drawn.every((l) => l.weight === 6), 'lines shown again take the width in force');

    // Delete the first row.
    await session.page.locator('.track-item').nth(0).locator('.track-delete-btn').click();
    assert.deepEqual(await names(), ['Early', 'Undated']);
    assert.equal((await lines(session)).length, 2);
    assert.deepEqual(await counters(session), ['2', '2']);

    // Selecting a row marks it active.
    await session.page.locator('.track-item').nth(1).locator('.track-name').click();
    assert.equal(await session.page.locator('.track-item.active .track-name').textContent(), 'Undated');
    assert.deepEqual(session.errors, []);
  });

  test('archives made to hurt: an entry that understates its size is refused at the limit, Windows names load', async () => {
    // 600 MiB of zeros deflate to about 600 KB; the entry's headers claim 12 bytes.
    await clear(session);
    const zeros = await deflatedZeros(600 * 2 ** 20);
    const archive = await zipWith([
      { name: 'rides\\..\\..\\win.gpx', data: Buffer.from(ride('From Windows', 46, 9)) },
      { name: 'liar.gpx', data: zeros, deflated: true, claimedSize: 12 },
      { name: 'after.gpx', data: Buffer.from(ride('After the liar', 46.1, 9)) },
    ]);
    await choose(session, [file('hostile.zip', archive)]);
    const errors = await toastTexts(session, 'error');
    assert.deepEqual((await tracks(session)).map((t) => t.name), ['From Windows', 'After the liar'], errors.join());
    assert.deepEqual(errors, ['1 file is too large to read: hostile.zip/liar.gpx (more than 512 MiB unpacked)']);
    // The refusal stays until the user closes it.
    await session.page.locator('.toast.error .toast-close').click();
    await session.page.locator('.toast.error').waitFor({ state: 'detached' });
    await clear(session);
  });

  test('Stop on the progress keeps what was read so far, counting the documents inside archives', async () => {
    await clear(session);
    const zip = new JSZip();
    for (let i = 0; i < 3000; i++) zip.file(`r${String(i).padStart(4, '0')}.gpx`, ride(`Ride ${i}`, 40 + i * 0.001, 5));
    await session.page.locator('#file-input').setInputFiles([file('many.zip', await zip.generateAsync({ type: 'uint8array' }))]);
    const progress = session.page.locator('.toast', { hasText: /Loading [\d,]+ \/ 3,000…/ });
    await progress.waitFor();
    // The progress text changes as it counts: the button need not hold still to be clicked.
    await progress.locator('.toast-action', { hasText: 'Stop' }).click({ force: true });
    await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
    const loaded = (await tracks(session)).length;
    assert.ok(loaded > 0 && loaded < 3000, `${loaded} tracks kept`);
    assert.deepEqual(await toastTexts(session, 'success'), [`Added ${loaded.toLocaleString('en-US')} tracks.`]);
    assert.match((await toastTexts(session, 'info')).join(' '), new RegExp(`Stopped: ${(3000 - loaded).toLocaleString('en-US')} files were not read\\.`));
    assert.equal(await session.page.evaluate(() => (window as any).talvenorPage.intake.readsInWorkers()), true);
    await clear(session);
  });

  test('a long listing shows the count of files found, and Stop ends the batch there', async () => {
    await clear(session);
    const zip = new JSZip();
    for (let i = 0; i < 40_000; i++) zip.file(`activities/${i}.gpx`, '<gpx/>');
    await session.page.locator('#file-input').setInputFiles([file('export.zip', await zip.generateAsync({ type: 'uint8array' }))]);
    // The count shows while the archive is listed; a fast listing may already have given way to
    // the reading's own progress, which Stop ends as well.
    const progress = session.page.locator('.toast', { hasText: /Listing: [\d,]+ track files? found…|Loading [\d,]+ \/ 40,000…/ });
    await progress.first().waitFor();
    // Stop lands while the archive is listed or, on a fast machine, once its documents are read.
    await session.page.locator('.toast-action', { hasText: 'Stop' }).click({ force: true });
    await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
    const stopped = (await toastTexts(session, 'info')).find((text) => text.startsWith('Stopped'));
    const left = stopped?.match(/^Stopped(?: while listing the archives)?: ([\d,]+) files? (?:were|was|found,) not read\.$/)?.[1];
    assert.ok(left !== undefined && Number(left.replace(/,/g, '')) < 40_000, stopped);
    await clear(session);
  });

  test('a toast shown while the page is held stays its full time once it can be seen', async () => {
    await clear(session);
    const shownFor = await session.page.evaluate(async () => {
      const { showToast } = (window as any).talvenorPage.toasts;
      showToast('Added 12 tracks.', 'success');
      // Work that holds the page for two seconds right after the toast is shown.
      const end = performance.now() + 2000;
      while (performance.now() < end);
      const free = performance.now();
      const toast = document.querySelector('.toast.success')!;
      await new Promise<void>((resolve) => new MutationObserver(() => toast.classList.contains('leaving') && resolve()).observe(toast, { attributes: true }));
      return performance.now() - free;
    });
    assert.ok(shownFor >= 3500, `shown for ${shownFor.toFixed(0)} ms after the page was free`);
  });
});

// `size` zeros deflated in 1 MiB steps, never held whole.
async function deflatedZeros(size: number): Promise<Buffer> {
  const deflate = createDeflateRaw();
  const chunks: Buffer[] = [];
  deflate.on('data', (c: Buffer) => chunks.push(c));
  const done = new Promise((resolve) => deflate.on('end', resolve));
  const block = Buffer.alloc(2 ** 20);
  for (let left = size; left > 0; left -= block.length) {
    if (!deflate.write(block)) await new Promise((r) => deflate.once('drain', r));
  }
  deflate.end();
  await done;
  return Buffer.concat(chunks);
}

// A ZIP whose entries are written as given: stored, or already deflated with the size they claim.
async function zipWith(entries: { name: string; data: Buffer; deflated?: boolean; claimedSize?: number }[]): Promise<Buffer> {
  const locals: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name);
    const size = e.claimedSize ?? e.data.length;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(e.deflated ? 8 : 0, 8);
    local.writeUInt32LE(e.data.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    const header = Buffer.alloc(46);
    header.writeUInt32LE(0x02014b50, 0);
    header.writeUInt16LE(20, 4);
    header.writeUInt16LE(20, 6);
    header.writeUInt16LE(e.deflated ? 8 : 0, 10);
    header.writeUInt32LE(e.data.length, 20);
    header.writeUInt32LE(size, 24);
    header.writeUInt16LE(name.length, 28);
    header.writeUInt32LE(offset, 42);
    locals.push(local, name, e.data);
    central.push(header, name);
    offset += 30 + name.length + e.data.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}
