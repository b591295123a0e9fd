// Surface analysis in the page, with Overpass answered by fixtures: a run over two tracks where
// one track's query fails, the panel and overlay results, the badges, a track loaded after the
// run, the classes drawn on the map and the results kept through a profile.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import type { Page, Request, Route } from 'playwright-core';
import { openPage, type PageSession } from './harness.ts';
import { file, gpx } from './gpx-fixtures.ts';

const M_PER_DEG = 6371008.8 * (Math.PI / 180);
const latAt = (north: number) => 48 + north / M_PER_DEG;

// A ride due north from (48° N, lon) over 2 km, a point every 20 m.
const northRide = (name: string, lon: number) =>
  gpx({ name, segments: [Array.from({ length: 101 }, (_, i) => [latAt(i * 20), lon] as [number, number])] });

// Along the Morning ride (11.0° E): asphalt over the first kilometre, a gravel track over the second.
const WAYS = {
  elements: [
    { type: 'way', id: 1, tags: { highway: 'tertiary', surface: 'asphalt', name: 'Hauptstraße' }, geometry: [0, 500, 1000].map((m) => ({ lat: latAt(m), lon: 11 })) },
    { type: 'way', id: 2, tags: { highway: 'track', tracktype: 'grade3' }, geometry: [1000, 1500, 2000].map((m) => ({ lat: latAt(m), lon: 11 })) },
  ],
};

const queryOf = (request: Request) => new URLSearchParams(request.postData() ?? '').get('data') ?? '';

async function load(page: Page, files: ReturnType<typeof file>[]): Promise<void> {
  await page.locator('#file-input').setInputFiles(files);
  await page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
}

const badges = (page: Page) =>
  page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.track-item')].map((r) => [r.querySelector('.track-name')!.textContent, r.querySelector('.track-surface-badge')!.className.replace('track-surface-badge ', '')])));

describe('surface analysis', () => {
  let session: PageSession;
  let release: () => void = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));

  before(async () => {
    session = await openPage({
      outside: [
        {
          match: /\/api\/interpreter$/,
          handle: async (route: Route, request: Request) => {
            const query = queryOf(request);
            await held;
            // The Evening ride (11.1° E) meets an overloaded service on both instances.
            if (query.includes(',11.100000')) await route.fulfill({ status: 504, contentType: 'text/html', body: '<html>Gateway Timeout</html>' });
            else await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(WAYS) });
          },
        },
      ],
    });
    await session.page.evaluate(() => (window as any).toggleSurfaceSidebar());
  });
  after(async () => {
    release();
    await session.close();
  });

  test('starts with no tracks, the start status, no progress and no results', async () => {
    const { page } = session;
    assert.equal(await page.locator('#surface-track-list').textContent(), 'No GPX files loaded.');
    assert.equal(await page.locator('#surface-status').textContent(), 'Load GPX files then click Analyze.');
    assert.equal(await page.locator('#surface-progress').isVisible(), false);
    assert.equal(await page.locator('#surface-results').innerHTML(), '');
  });

  test('"None" and "All" change the selection only', async () => {
    const { page } = session;
    await load(page, [file('morning.gpx', northRide('Morning', 11)), file('evening.gpx', northRide('Evening', 11.1))]);
    await page.locator('.surface-track-row').nth(1).waitFor();
    await page.getByRole('button', { name: 'None', exact: true }).click();
    assert.equal(await page.locator('.surface-track-row input:checked').count(), 0);
    assert.equal(await page.locator('.surface-run-btn:disabled').count(), 2, 'nothing to run without a selection');
    await page.getByRole('button', { name: 'All', exact: true }).click();
    assert.equal(await page.locator('.surface-track-row input:checked').count(), 2);
    assert.equal(await page.locator('#surface-progress').isVisible(), false, 'no run started');
    assert.deepEqual(await badges(page), { Morning: 'not-analyzed', Evening: 'not-analyzed' });
  });

  test('a run: Stop in place of the run buttons while it goes, results for the track that worked, the failed one named', async () => {
    const { page } = session;
    await page.getByRole('button', { name: '⚡ Quick' }).click();
    await page.waitForFunction(() => document.getElementById('surface-status')!.textContent!.startsWith('Analysing'));
    assert.equal(await page.locator('#surface-body button:disabled').count(), 4);
    assert.deepEqual(await page.locator('#surface-body .surface-btn-row:not(.surface-select-row) button').evaluateAll((bs) => bs.filter((b) => (b as HTMLElement).offsetParent).map((b) => b.textContent)), ['■ Stop']);
    assert.equal(await page.locator('#surface-progress').isVisible(), true);
    release();
    await page.waitForFunction(() => !(window as any).SURFACE.busy);

    assert.match((await page.locator('#surface-status').textContent())!, /^Analysed 1 of 2 tracks\. Failed: "Evening" \(Overpass is overloaded \(HTTP 504\)\.\)$/);
    assert.equal(await page.locator('.surface-run-btn:disabled').count(), 0);
    assert.equal(await page.locator('#surface-stop-btn').isVisible(), false);
    // Half the tracks were analysed: the bar shows that share in red, never a full blue bar.
    assert.deepEqual(
      await page.locator('#surface-progress-bar').evaluate((e) => [(e as HTMLElement).style.width, e.className, getComputedStyle(e).backgroundColor]),
      ['50%', 'surface-progress-bar failed', 'rgb(239, 68, 68)'],
    );
    assert.deepEqual(await badges(page), { Morning: 'analyzed', Evening: 'not-analyzed' });

    const bars = await page.locator('#surface-results .surface-bar-row').evaluateAll((rows) =>
      rows.map((r) => [r.querySelector('.surface-bar-name')!.textContent, r.querySelector('.surface-bar-pct')!.textContent, r.querySelector('.surface-bar-km')!.textContent]),
    );
    assert.equal(bars.length, 9);
    assert.deepEqual(bars.slice(0, 5), [
      ['Paved (asphalt)', '50%', '1.00 km'],
      ['Concrete', '0%', '0.00 km'],
      ['Cobbles / paving stones', '0%', '0.00 km'],
      ['Compacted gravel', '0%', '0.00 km'],
      ['Gravel / unpaved', '50%', '1.00 km'],
    ]);
    assert.equal(await page.locator('#surface-overlay').evaluate((e) => e.classList.contains('visible')), true);
    assert.equal(await page.locator('#surface-cards .surface-card').count(), 9);
    assert.equal(await page.locator('#surface-cards .surface-card.zero').count(), 7);
    assert.equal(await page.locator('.surface-card.zero').first().evaluate((e) => getComputedStyle(e).opacity), '0.35');
  });

  test('the overlay closes alone; a track loaded later is not analysed; the classes can be drawn on the map', async () => {
    const { page } = session;
    await page.locator('#surface-overlay .surface-overlay-close').click();
    assert.equal(await page.locator('#surface-overlay').isVisible(), false);
    assert.equal(await page.locator('#surface-results .surface-bar-row').count(), 9);

    await load(page, [file('night.gpx', northRide('Night', 11.2))]);
    await page.locator('.surface-track-row').nth(2).waitFor();
    assert.deepEqual(await badges(page), { Morning: 'analyzed', Evening: 'not-analyzed', Night: 'not-analyzed' });

    await page.locator('#surface-map-cb').check();
    const colours = await page.evaluate(() => {
      const lines: string[] = [];
      (window as any).talvenorPage.mapView.map.eachLayer((l: any) => {
        if (l.options?.weight === 6 && l.getLatLngs) lines.push(l.options.color);
      });
      return lines;
    });
    assert.deepEqual(colours.sort(), ['#60a5fa', '#f97316'], 'one line of paved, one of gravel');
    // The browser itself logs the fixture's 504 answers.
    assert.deepEqual(session.errors.filter((e) => !/status of 504/.test(e)), []);
  });

  test('results are kept through a profile', async () => {
    const { page } = session;
    const [download] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => (window as any).PROFILES.save())]);
    const text = await readFile((await download.path())!, 'utf8');
    const fresh = await openPage();
    try {
      await fresh.page.evaluate((t) => (window as any).talvenorPage.profiles.loadFile(new Blob([t])), text);
      assert.deepEqual(await badges(fresh.page), { Morning: 'analyzed', Evening: 'not-analyzed', Night: 'not-analyzed' });
      const surface = await fresh.page.evaluate(() => (window as any).talvenorPage.library.tracks()[0].surface);
      assert.deepEqual([surface.paved.km, surface.gravel.km, surface.paved.percent].map((v: number) => Math.round(v * 100) / 100), [1, 1, 50]);
      assert.equal(await fresh.page.locator('#surface-results .surface-bar-row').count(), 9);
      assert.deepEqual(fresh.errors, []);
    } finally {
      await fresh.close();
    }
  });
});

describe('surface analysis: the track list follows the library, opened or not', () => {
  let session: PageSession;
  before(async () => (session = await openPage()));
  after(async () => await session.close());

  // Adds named two-point rides straight to the library; returns their ids.
  const add = (page: Page, names: string[]) =>
    page.evaluate((names) => {
      const { library } = (window as any).talvenorPage;
      const points = { lat: Float64Array.of(47, 47.01), lon: Float64Array.of(11, 11.01), ele: Float32Array.of(500, 520), time: Float64Array.of(NaN, NaN), segmentStarts: Uint32Array.of(0, 2) };
      const measures = { pointCount: 2, startTime: null, duration: null, distance: 1300, movingTime: null, movingDistance: null, avgSpeed: null, maxSpeed: null, elevationGain: null, elevationLoss: null, minElevation: null, maxElevation: null };
      return library.add(names.map((name) => ({ fileName: `${name}.gpx`, name, fingerprint: name, points, measures }))).map((t: any) => t.id) as string[];
    }, names);
  const rows = (page: Page) =>
    page.evaluate(() => [...document.querySelectorAll<HTMLElement>('#surface-track-list > *')].map((r) => `${r.textContent}${r.querySelector('input')?.checked === false ? ' (off)' : ''}`));
  const run = (page: Page, code: string) => page.evaluate(code);

  test('a closed panel lists nothing until opened, then the library as it is by then', async () => {
    const { page } = session;
    const [a, , c] = await add(page, ['A', 'B', 'C', 'D']);
    await run(page, `(() => { const l = talvenorPage.library; window.removedA = l.remove('${a}'); l.remove('${c}'); l.setVisible(l.tracks()[0].id, false); })()`);
    assert.deepEqual(await rows(page), ['No GPX files loaded.'], 'no work while closed');
    await add(page, ['E']);
    await run(page, 'talvenorPage.library.restore(window.removedA)');
    await run(page, 'toggleSurfaceSidebar()');
    await page.locator('#surface-sidebar.open').waitFor();
    assert.deepEqual(await rows(page), ['A', 'B', 'D', 'E']);
  });

  test('while open, a removed and restored track moves no other row and keeps the selection', async () => {
    const { page } = session;
    await page.locator('.surface-track-row input').nth(3).uncheck();
    // Every row put into or taken out of the list from here on.
    await run(
      page,
      `window.moved = []; new MutationObserver((records) => records.forEach((r) => { r.addedNodes.forEach((n) => moved.push('+' + n.textContent)); r.removedNodes.forEach((n) => moved.push('-' + n.textContent)); })).observe(document.getElementById('surface-track-list'), { childList: true })`,
    );
    const [b] = await run(page, `talvenorPage.library.tracks().filter((t) => t.name === 'B').map((t) => t.id)`) as string[];
    await run(page, `window.removedB = talvenorPage.library.remove('${b}')`);
    assert.deepEqual(await rows(page), ['A', 'D', 'E (off)']);
    await run(page, 'talvenorPage.library.restore(window.removedB)');
    await add(page, ['F']);
    assert.deepEqual(await rows(page), ['A', 'B', 'D', 'E (off)', 'F'], 'a restored track is back at its place, selected');
    assert.deepEqual(await run(page, 'moved'), ['-B', '+B', '+F'], 'the rows of tracks that stayed were not touched');
    await run(page, 'talvenorPage.library.clear()');
    assert.deepEqual(await rows(page), ['No GPX files loaded.']);
    await add(page, ['G']);
    assert.deepEqual(await rows(page), ['G']);
  });
});

// Waits (in node) until `done` holds.
async function until(done: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 200 && !done(); i++) await new Promise((r) => setTimeout(r, 25));
  assert.ok(done(), what);
}

describe('surface analysis: Stop with a service that never answers', () => {
  let session: PageSession;
  const failed: string[] = [];

  before(async () => {
    session = await openPage({
      outside: [
        {
          match: /\/api\/interpreter$/,
          // The Morning ride is answered; every other query hangs for ever.
          handle: async (route: Route, request: Request) => {
            if (queryOf(request).includes(',11.000000')) await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(WAYS) });
            else await new Promise(() => {});
          },
        },
      ],
    });
    session.page.on('requestfailed', (request) => {
      if (/\/api\/interpreter$/.test(request.url())) failed.push(request.url());
    });
    await session.page.evaluate(() => (window as any).toggleSurfaceSidebar());
  });
  after(async () => {
    await session.close();
  });

  test('Stop ends the run at once: the request is aborted, the track done keeps its result, the rest is named', async () => {
    const { page } = session;
    await load(page, [file('morning.gpx', northRide('Morning', 11)), file('evening.gpx', northRide('Evening', 11.1))]);
    await page.locator('.surface-track-row').nth(1).waitFor();
    await page.getByRole('button', { name: '⚡ Quick' }).click();
    await page.waitForFunction(() => document.getElementById('surface-status')!.textContent!.includes('"Evening"'));
    await page.locator('#surface-stop-btn').click();
    await page.waitForFunction(() => !(window as any).SURFACE.busy);
    assert.equal(await page.locator('#surface-status').textContent(), 'Stopped: analysed 1 of 2 tracks. Not analysed (stopped): "Evening".');
    assert.deepEqual(await badges(page), { Morning: 'analyzed', Evening: 'not-analyzed' });
    assert.deepEqual(await page.locator('#surface-progress-bar').evaluate((e) => [(e as HTMLElement).style.width, e.className]), ['50%', 'surface-progress-bar stopped']);
    assert.equal(await page.locator('#surface-stop-btn').isVisible(), false);
    assert.equal(await page.locator('.surface-run-btn:visible:enabled').count(), 2, 'the run buttons are back');
    assert.equal(await page.locator('#surface-overlay').evaluate((e) => e.classList.contains('visible')), false);
    await until(() => failed.length === 1, 'the hanging request was aborted');
    assert.deepEqual(session.errors, []);
  });
});
