// Points of interest in the page, with Overpass answered by fixtures: layers toggled by their
// rows, markers with glyph and popup text, a layer switched off while loading, a failed query,
// groups collapsed with their layers on, and the zoom limit; then a service that never answers
// (on a fake clock), and an answer of 20,000 objects with a malformed one among them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Request, Route } from 'playwright-core';
import { openPage, type PageSession } from './harness.ts';

// The query of a request to Overpass.
const queryOf = (request: Request) => new URLSearchParams(request.postData() ?? '').get('data') ?? '';

// Waits (in node) until `done` holds.
async function until(done: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 400 && !done(); i++) await new Promise((r) => setTimeout(r, 25));
  assert.ok(done(), what);
}

const CASTLES = {
  elements: [
    { type: 'node', id: 1, lat: 48.14, lon: 11.58, tags: { historic: 'castle', name: 'Burg <Grünwald>' } },
    { type: 'way', id: 2, center: { lat: 48.15, lon: 11.6 }, tags: { historic: 'castle' } },
  ],
};

describe('points of interest', () => {
  let session: PageSession;
  let releaseMuseums: () => void = () => {};
  const museumsHeld = new Promise<void>((resolve) => (releaseMuseums = resolve));
  const queries: string[] = [];

  before(async () => {
    session = await openPage({
      outside: [
        {
          match: /\/api\/interpreter$/,
          handle: async (route: Route, request: Request) => {
            const query = queryOf(request);
            queries.push(query);
            if (query.includes('"museum"')) {
              await museumsHeld;
              await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ elements: [{ type: 'node', id: 9, lat: 48.14, lon: 11.58, tags: { tourism: 'museum' } }] }) });
            } else if (query.includes('"castle"')) {
              await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(CASTLES) });
            } else if (query.includes('place_of_worship')) {
              await route.fulfill({ status: 400, contentType: 'text/html', body: '<!DOCTYPE html><html><body>Error: line 1: parse error</body></html>' });
            } else {
              await route.fulfill({ status: 200, contentType: 'application/json', body: '{"elements":[]}' });
            }
          },
        },
      ],
    });
    await session.page.evaluate(() => {
      (window as any).toggleLayersSidebar();
      (window as any).talvenorPage.mapView.map.setView([48.14, 11.58], 13, { animate: false });
    });
  });
  after(async () => {
    releaseMuseums();
    await session.close();
  });

  const mark = (key: string) => session.page.locator(`#ll-${key}`);

  test('five groups, all open, their names shown in capitals, every box unticked', async () => {
    const { page } = session;
    assert.deepEqual(await page.locator('.layers-group').evaluateAll((groups) => groups.map((g) => [g.id, g.classList.contains('open')])), [
      ['lg-heritage', true],
      ['lg-attractions', true],
      ['lg-active', true],
      ['lg-water', true],
      ['lg-infra', true],
    ]);
    assert.equal(await page.locator('.layer-row').count(), 18);
    assert.equal(await page.locator('.layer-row input:checked').count(), 0);
    assert.equal(await page.locator('#lg-heritage .layers-group-hdr').evaluate((e) => (e as HTMLElement).innerText.split('\n')[0]), '🏰 HERITAGE');
  });

  test('clicking a label loads the layer: a count in the indicator, one marker per place, name and kind as text', async () => {
    const { page } = session;
    await page.locator('.layer-row', { hasText: 'Castles' }).locator('.layer-row-label').click();
    await page.waitForFunction(() => document.getElementById('ll-castle')!.textContent === '2');
    assert.equal(await page.locator('.poi-marker').count(), 2);
    assert.match(queries.find((q) => q.includes('castle'))!, /^\[out:json\]\[timeout:25\];\(nwr\["historic"="castle"\]\(48\.\d+,11\.\d+,48\.\d+,11\.\d+\);\);out tags center 1000;$/);
    // The drop overlay lies over the map while no track is loaded.
    await page.locator('.poi-marker').first().dispatchEvent('click');
    await page.locator('.poi-popup').waitFor();
    assert.equal(await page.locator('.poi-popup-name').textContent(), 'Burg <Grünwald>');
    assert.equal(await page.locator('.poi-popup-kind').textContent(), 'Castle');
  });

  test('a layer switched off while loading puts nothing on the map', async () => {
    const { page } = session;
    const museums = page.locator('.layer-row', { hasText: 'Museums' });
    await museums.locator('.layer-row-icon').click();
    await page.waitForFunction(() => document.getElementById('ll-museum')!.textContent === '…');
    await museums.locator('input').click();
    assert.equal(await mark('museum').textContent(), '');
    releaseMuseums();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.poi-marker').count(), 2, 'only the castles');
    assert.equal(await page.evaluate(() => (window as any).LAYERS.shown('museum')), 0);
    assert.equal(await mark('museum').textContent(), '');
  });

  test('a failed query says what happened in words under the label; a click on them asks again', async () => {
    const { page } = session;
    await page.locator('.layer-row', { hasText: 'Churches' }).click();
    await page.waitForFunction(() => document.getElementById('ll-church')!.dataset['state'] === 'failed', undefined, { timeout: 30_000 });
    assert.equal(await mark('church').textContent(), 'Overpass refused the query (HTTP 400). Click to try again.');
    const [row, note] = await Promise.all([page.locator('.layer-row', { hasText: 'Churches' }).boundingBox(), mark('church').boundingBox()]);
    assert.ok(note!.width > 150 && note!.height >= 14 && note!.y > row!.y + 10, `a line of its own: ${JSON.stringify(note)}`);
    const asked = queries.filter((q) => q.includes('place_of_worship')).length;
    await mark('church').click();
    await until(() => queries.filter((q) => q.includes('place_of_worship')).length > asked, 'asked again');
    assert.equal(await page.locator('.layer-row', { hasText: 'Churches' }).locator('input').isChecked(), true, 'the box stays as set');
    await page.waitForFunction(() => document.getElementById('ll-church')!.dataset['state'] === 'failed', undefined, { timeout: 30_000 });
  });

  test('collapsing a group keeps its layers and markers; below zoom 12 the indicator asks to zoom in', async () => {
    const { page } = session;
    await page.locator('#lg-heritage .layers-group-hdr').click();
    assert.equal(await page.locator('#lg-heritage').evaluate((g) => g.classList.contains('open')), false);
    assert.equal(await page.locator('.poi-marker').count(), 2);
    await page.locator('#lg-heritage .layers-group-hdr').click();
    assert.equal(await page.locator('.layer-row', { hasText: 'Castles' }).locator('input').isChecked(), true);

    await page.evaluate(() => (window as any).talvenorPage.mapView.map.setZoom(10, { animate: false }));
    await page.waitForFunction(() => document.getElementById('ll-castle')!.textContent === 'zoom in');
    assert.equal(await page.locator('.poi-marker').count(), 2, 'places already shown stay');
    // The browser itself logs the fixture's 400 answers.
    assert.deepEqual(session.errors.filter((e) => !/status of 400/.test(e)), []);
  });
});

describe('points of interest: a service that never answers', () => {
  let session: PageSession;
  const asked: string[] = [];
  const failed: string[] = [];

  before(async () => {
    session = await openPage({
      beforeLoad: async (page) => {
        await page.clock.install();
        await page.clock.resume();
      },
      outside: [
        {
          match: /\/api\/interpreter$/,
          // Castles are never answered; museums are.
          handle: async (route: Route, request: Request) => {
            const query = queryOf(request);
            asked.push(query.includes('castle') ? 'castle' : 'museum');
            if (query.includes('castle')) return new Promise(() => {});
            await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ elements: [{ type: 'node', id: 9, lat: 48.14, lon: 11.58, tags: { tourism: 'museum' } }] }) });
          },
        },
      ],
    });
    session.page.on('requestfailed', (request) => {
      if (/\/api\/interpreter$/.test(request.url())) failed.push(request.url());
    });
    await session.page.evaluate(() => {
      (window as any).toggleLayersSidebar();
      (window as any).talvenorPage.mapView.map.setView([48.14, 11.58], 13, { animate: false });
    });
  });
  after(async () => {
    await session.close();
  });

  test('the request ends after its time-out, the mirror after a pause, then the layer says so; a layer asked meanwhile follows', async () => {
    const { page } = session;
    const text = (key: string) => page.locator(`#ll-${key}`).textContent();
    await page.locator('.layer-row', { hasText: 'Castles' }).click();
    await until(() => asked.length === 1, 'castles asked');
    await page.locator('.layer-row', { hasText: 'Museums' }).click();
    assert.deepEqual([await text('castle'), await text('museum')], ['…', '…']);
    await page.clock.fastForward(36_000);
    await until(() => failed.length === 1, 'the first request aborted at its time-out');
    await page.clock.fastForward(11_000);
    await until(() => asked.length === 2, 'the mirror asked after the pause');
    assert.deepEqual(asked, ['castle', 'castle'], 'one request at a time');
    await page.clock.fastForward(36_000);
    await page.waitForFunction(() => document.getElementById('ll-castle')!.dataset['state'] === 'failed');
    assert.equal(await text('castle'), 'Overpass did not answer within 35 s. Click to try again.');
    assert.equal(failed.length, 2);
    // The museums wait out the client's pause before they are asked.
    await page.waitForFunction(() => /waiting \d+ s/.test(document.getElementById('ll-museum')!.title));
    assert.equal(asked.length, 2);
    await page.clock.fastForward(21_000);
    await page.waitForFunction(() => document.getElementById('ll-museum')!.textContent === '1');
    assert.deepEqual(asked, ['castle', 'castle', 'museum']);
    assert.deepEqual(session.errors.filter((e) => !/ERR_FAILED|net::/.test(e)), []);
  });
});

describe('points of interest: 20,000 objects in one answer', () => {
  let session: PageSession;

  before(async () => {
    const elements: unknown[] = Array.from({ length: 20_000 }, (_, i) => ({ type: 'node', id: i + 1, lat: 48.1 + (i % 200) / 2000, lon: 11.5 + Math.floor(i / 200) / 1000, tags: { tourism: 'viewpoint', name: `View ${i}` } }));
    elements.splice(3, 0, null, { type: 'node', id: 'x' }, { type: 'node', id: 5, lat: 48.2, lon: 11.6, tags: { tourism: ['viewpoint'], name: 7 } });
    const body = JSON.stringify({ elements });
    session = await openPage({
      outside: [{ match: /\/api\/interpreter$/, handle: (route: Route) => route.fulfill({ status: 200, contentType: 'application/json', body }) }],
    });
    await session.page.evaluate(() => {
      (window as any).toggleLayersSidebar();
      (window as any).talvenorPage.mapView.map.setView([48.14, 11.58], 13, { animate: false });
    });
  });
  after(async () => {
    await session.close();
  });

  test('the cap is kept while reading and the places are drawn up to it, malformed objects skipped', async () => {
    const { page } = session;
    await page.locator('.layer-row', { hasText: 'Viewpoints' }).click();
    await page.waitForFunction(() => document.getElementById('ll-viewpoint')!.dataset['state'] === 'count', undefined, { timeout: 30_000 });
    assert.equal(await page.locator('#ll-viewpoint').textContent(), '1000+');
    assert.equal(await page.locator('.poi-marker').count(), 1000);
    assert.deepEqual(session.errors, []);
  });
});
