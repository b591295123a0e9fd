// Points of interest in the page, with Overpass answered by fixtures: layers toggled by their
// rows, markers with glyph and popup text, a layer switched off while loading, a failed query,
// groups collapsed with their layers on, and the zoom limit.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Request, Route } from 'playwright-core';
import { openPage, type PageSession } from './harness.ts';

// The query of a request to Overpass.
const queryOf = (request: Request) => new URLSearchParams(request.postData() ?? '').get('data') ?? '';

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
              await route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><html><body>Error: runtime error</body></html>' });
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

  test('a query answered with an error page ends in a failure mark with the reason as its tooltip', async () => {
    const { page } = session;
    await page.locator('.layer-row', { hasText: 'Churches' }).click();
    await page.waitForFunction(() => document.getElementById('ll-church')!.textContent === '⚠');
    assert.match((await mark('church').getAttribute('title'))!, /error page/);
    assert.equal(await page.locator('.layer-row', { hasText: 'Churches' }).locator('input').isChecked(), true, 'the box stays as set');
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
    assert.deepEqual(session.errors, []);
  });
});
