// Saving and loading: the GPX archive, profiles (round trip in a fresh page, damaged files that
// change nothing) and Clear All.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import type { Page } from 'playwright-core';
import { downloaded, openPage, type PageSession } from './harness.ts';
import { file, gpx, line, ride } from './gpx-fixtures.ts';
import { loadNodeEngine } from '../../web/scripts/testing/node-engine.ts';

const FIVE = [
  file('a.gpx', ride('Alpha', 50, 14)),
  file('b.gpx', ride('Beta / with slash', 50.1, 14)),
  file('c.gpx', gpx({ name: 'Gamma', segments: [line(50.2, 14), line(50.21, 14)] })),
  file('d.gpx', ride('Delta', 50.3, 14)),
  file('e.gpx', ride('Alpha', 50.4, 14)),
];

// Everything a Track keeps that a save must carry, with its points as plain arrays.
async function library(page: Page) {
  return page.evaluate(() =>
    (window as any).talvenorPage.library.tracks().map((t: any) => ({
      name: t.name,
      color: t.color,
      individualColor: t.individualColor,
      visible: t.visible,
      loadIndex: t.loadIndex,
      distance: t.measures.distance,
      points: [t.points.lat, t.points.lon, t.points.ele, t.points.time, t.points.segmentStarts].map((c: ArrayLike<number>) => Array.from(c)),
    })),
  );
}

async function load(page: Page, files: ReturnType<typeof file>[]): Promise<void> {
  await page.locator('#file-input').setInputFiles(files);
  await page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
}

// Chooses `contents` in the file chooser that PROFILES.load() opens and waits for the load.
async function loadProfile(page: Page, contents: string | Buffer): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.evaluate(() => { void (window as any).PROFILES.load(); })]);
  await chooser.setFiles({ name: 'profile.json', mimeType: 'application/json', buffer: Buffer.from(contents) });
  await page.waitForFunction(() => !document.getElementById('profile-load-overlay')!.classList.contains('visible'));
  await page.waitForFunction(() => document.querySelector('.toast.success, .toast.error'));
}

describe('saving and loading', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
    session.page.on('dialog', (dialog) => void dialog.accept());
  });
  after(async () => {
    await session.close();
  });

  test('the GPX archive of five tracks loads back as the same five tracks', async () => {
    const { page } = session;
    await load(page, FIVE);
    const saved = await library(page);
    const archive = await downloaded(page, () => page.evaluate(() => (window as any).saveAllGPX()));
    assert.match(archive.name, /^talvenor-tracks-\d{4}-\d{2}-\d{2}\.zip$/);
    const zip = await JSZip.loadAsync(archive.bytes);
    assert.deepEqual(Object.keys(zip.files).sort(), ['Alpha (2).gpx', 'Alpha.gpx', 'Beta _ with slash.gpx', 'Delta.gpx', 'Gamma.gpx']);

    await page.evaluate(() => (window as any).clearAll());
    assert.deepEqual(await page.evaluate(() => [document.getElementById('stat-files')!.textContent, document.getElementById('stat-segments')!.textContent]), ['0', '0']);
    assert.equal(await page.locator('.track-item').count(), 0);
    await load(page, [file('archive.zip', archive.bytes)]);
    const back = await library(page);
    const key = (t: { name: string; points: unknown }) => JSON.stringify([t.name, t.points]);
    assert.deepEqual(back.map(key).sort(), saved.map(key).sort());
  });

  test('a profile restores tracks and settings in a fresh page', async () => {
    const { page } = session;
    // State to carry: one colour changed, one track hidden, sort, global colour, width, style.
    await page.evaluate(() => {
      const { library } = (window as any).talvenorPage;
      const [first, second] = library.tracks();
      library.setColor(first.id, '#123456');
      library.setVisible(second.id, false);
    });
    await page.selectOption('#track-sort-select', 'dist');
    await page.click('#track-sort-dir-btn');
    await page.locator('#track-width-input').fill('7.5');
    await page.evaluate(() => document.querySelector<HTMLElement>('.map-option[data-style="topo"]')!.click());
    await page.evaluate(() => {
      const w = window as any;
      w.FOW.setResolution('10');
      w.FOW.onEnableToggle(true);
      // A custom range whose two days differ, so that each must come back in its own place.
      (document.getElementById('fog-range-filter') as HTMLSelectElement).value = 'custom';
      (document.getElementById('fog-range-from') as HTMLInputElement).value = '2024-03-01';
      (document.getElementById('fog-range-to') as HTMLInputElement).value = '2024-04-30';
      w.onFogRangeFilterChange();
    });
    const saved = await library(page);
    const profile = await downloaded(page, () => page.evaluate(() => (window as any).PROFILES.save()));
    assert.match(profile.name, /^talvenor-profile-\d{4}-\d{2}-\d{2}\.json$/);
    const text = profile.bytes.toString('utf8');
    assert.doesNotMatch(text, /komoot|password|token/i, 'no Komoot login detail in a profile');

    const fresh = await openPage();
    try {
      await loadProfile(fresh.page, text);
      const restored = await library(fresh.page);
      assert.deepEqual(restored, saved);
      const controls = await fresh.page.evaluate(() => ({
        sort: (document.getElementById('track-sort-select') as HTMLSelectElement).value,
        direction: document.getElementById('track-sort-dir-btn')!.textContent,
        width: document.getElementById('track-width-val')!.textContent,
        style: document.querySelector('.map-option.active')!.getAttribute('data-style'),
        hiddenRows: document.querySelectorAll('.track-item.track-hidden').length,
        fog: [
          (document.getElementById('fog-resolution-select') as HTMLSelectElement).value,
          (document.getElementById('fog-enable-cb') as HTMLInputElement).checked,
          (document.getElementById('fog-range-filter') as HTMLSelectElement).value,
          (document.getElementById('fog-range-from') as HTMLInputElement).value,
          (document.getElementById('fog-range-to') as HTMLInputElement).value,
        ],
      }));
      assert.deepEqual(controls, { sort: 'dist', direction: '↑', width: '7.5', style: 'topo', hiddenRows: 1, fog: ['10', true, 'custom', '2024-03-01', '2024-04-30'] });
      assert.deepEqual(fresh.errors, []);
    } finally {
      await fresh.close();
    }
  });

  test('a file that is no profile changes nothing, says what is wrong and hides the progress', async () => {
    const { page } = session;
    const good = JSON.parse(
      (await downloaded(page, () => page.evaluate(() => (window as any).PROFILES.save()))).bytes.toString('utf8'),
    );
    const everyTrack = (change: (t: any) => void) => {
      const copy = structuredClone(good);
      copy.tracks.forEach(change);
      return JSON.stringify(copy);
    };
    const cases: [string, string, RegExp][] = [
      ['not JSON', 'hello', /not a profile/],
      ['truncated', JSON.stringify(good).slice(0, 200), /not a profile/],
      ['wrong format name', JSON.stringify({ ...good, format: 'other-app' }), /not a Talvenor profile/],
      ['newer version', JSON.stringify({ ...good, version: 99 }), /newer Talvenor/],
      ['no track readable', everyTrack((t) => delete t.points), /none of its tracks can be read \(track 1 \(".*"\): it has no points\)/],
      ['no track whose points decode', everyTrack((t) => (t.points = t.points.slice(0, 20))), /none of its tracks can be read/],
    ];
    const before = await library(page);
    const settingsBefore = await page.evaluate(() => (document.getElementById('track-width-val')!.textContent));
    for (const [what, contents, message] of cases) {
      await page.evaluate(() => document.getElementById('toast-container')!.replaceChildren());
      await loadProfile(page, contents);
      const errors = await page.locator('.toast.error').allTextContents();
      assert.equal(errors.length, 1, what);
      assert.match(errors[0]!, message, what);
      assert.equal(await page.locator('#profile-load-overlay.visible').count(), 0, what);
      assert.deepEqual(await library(page), before, what);
      assert.equal(await page.evaluate(() => document.getElementById('track-width-val')!.textContent), settingsBefore, what);
    }
  });

  test('a damaged track or feature part is left out and named; the sound rest loads', async () => {
    const { page } = session;
    const good = JSON.parse(
      (await downloaded(page, () => page.evaluate(() => (window as any).PROFILES.save()))).bytes.toString('utf8'),
    );
    assert.ok(good.tracks.length >= 2);
    // Times no date can hold, stored as the engine stores points (the saved track's own points,
    // every time moved far beyond the year 9999).
    const engine = await loadNodeEngine();
    const farTimes = (() => {
      const decoded = engine.decodePoints(good.tracks[0].points);
      assert.ok(decoded.ok);
      const points = { ...decoded.points, time: decoded.points.time.map(() => 1e15) };
      return engine.encodePoints(points);
    })();
    const withFirst = (change: (t: any) => void, settings = good.settings) => {
      const copy = structuredClone(good);
      change(copy.tracks[0]);
      copy.settings = settings;
      return JSON.stringify(copy);
    };
    const first = `track 1 \\("${good.tracks[0].name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}"\\)`;
    const cases: [string, string, RegExp, boolean][] = [
      ['missing points', withFirst((t) => delete t.points), new RegExp(`${first}: it has no points`), true],
      ['damaged points', withFirst((t) => (t.points = t.points.slice(0, 20))), new RegExp(`${first}: its points cannot be read`), true],
      ['times beyond any date', withFirst((t) => (t.points = farTimes)), new RegExp(`${first}: its points cannot be read .*years 1 to 9999`), true],
      ['wrong types', withFirst((t) => (t.visible = 'yes')), new RegExp(`${first}: it has no visibility`), true],
      ['bad setting', withFirst(() => {}, { ...good.settings, map: { style: 'nowhere', trackWidth: 3 } }), /the map settings: .*map style/, false],
      ['a day that does not exist', withFirst(() => {}, { ...good.settings, fog: { ...good.settings.fog, from: '9999-99-99' } }), /the fog settings: .*custom range dates/, false],
    ];
    const before = await library(page);
    for (const [what, contents, message, trackLeftOut] of cases) {
      await page.evaluate(() => document.getElementById('toast-container')!.replaceChildren());
      session.errors.length = 0;
      await loadProfile(page, contents);
      const errors = await page.locator('.toast.error').allTextContents();
      assert.equal(errors.length, 1, what);
      assert.match(errors[0]!, /^Left out of the profile, as damaged: /, what);
      assert.match(errors[0]!, message, what);
      assert.match(await page.locator('.toast.success').innerText(), /Profile loaded/, what);
      const loaded = await library(page);
      assert.deepEqual(loaded.map((t: any) => t.name), before.slice(trackLeftOut ? 1 : 0).map((t: any) => t.name), what);
      // Every view redraws after a change without an error.
      await page.evaluate(() => (window as any).talvenorPage.library.setVisible?.((window as any).talvenorPage.library.tracks()[0].id, false));
      await page.waitForTimeout(200);
      assert.deepEqual(session.errors, [], what);
    }
    // The full library back for the tests that follow.
    await loadProfile(page, JSON.stringify(good));
    assert.deepEqual((await library(page)).map((t: any) => t.name), before.map((t: any) => t.name));
  });

  test('what the app writes it reads back: positions renumbered in order, long names cut', async () => {
    const { page } = session;
    const saved = JSON.parse((await downloaded(page, () => page.evaluate(() => (window as any).PROFILES.save()))).bytes.toString('utf8'));
    const count = saved.tracks.length;
    assert.ok(count >= 2);
    // The last position as large as a position can be, the first track's name 50,000 characters.
    saved.tracks[count - 1].loadIndex = Number.MAX_SAFE_INTEGER;
    saved.tracks[0].name = `Très long ${'é'.repeat(50_000)}`;
    const names = saved.tracks.map((t: any) => t.name);
    await loadProfile(page, JSON.stringify(saved));
    const loaded: { name: string; loadIndex: number }[] = await library(page);
    assert.deepEqual(loaded.map((t) => t.loadIndex), [...Array(count).keys()]);
    assert.equal(Buffer.byteLength(loaded[0]!.name), 999, 'cut at a character boundary below 1,000 bytes');
    assert.ok(names[0].startsWith(loaded[0]!.name));
    assert.deepEqual(loaded.slice(1).map((t) => t.name), names.slice(1));

    await load(page, [file('new.gpx', ride('Added after', 51, 15))]);
    const again = (await downloaded(page, () => page.evaluate(() => (window as any).PROFILES.save()))).bytes.toString('utf8');
    assert.deepEqual(JSON.parse(again).tracks.map((t: any) => t.loadIndex), [...Array(count + 1).keys()]);
    await page.evaluate(() => document.getElementById('toast-container')!.replaceChildren());
    await loadProfile(page, again);
    assert.deepEqual(await page.locator('.toast.error').allTextContents(), []);
    assert.equal((await library(page)).at(-1)?.name, 'Added after');
  });
});
