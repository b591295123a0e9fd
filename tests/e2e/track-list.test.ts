// The track list with thousands of rows: only the rows in view are in the page, and sorting,
// selection by mouse and keyboard, and deletion work across the whole list.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, type PageSession } from './harness.ts';

const ROWS = 5000;

// Adds `count` two-point rides straight to the library: "Ride 0001" is 1 km long, "Ride 0002"
// 2 km, and so on.
async function addRides(session: PageSession, count: number): Promise<void> {
  await session.page.evaluate((n) => {
    const { library } = (window as any).talvenorPage;
    const rides = [];
    for (let i = 1; i <= n; i++) {
      const lat = 40 + (i % 100) * 0.05;
      const lon = 5 + Math.floor(i / 100) * 0.05;
      rides.push({
        fileName: `ride-${i}.gpx`,
        name: `Ride ${String(i).padStart(4, '0')}`,
        points: {
          lat: Float64Array.of(lat, lat + 0.001),
          lon: Float64Array.of(lon, lon + 0.001),
          ele: Float32Array.of(NaN, NaN),
          time: Float64Array.of(NaN, NaN),
          segmentStarts: Uint32Array.of(0, 2),
        },
        measures: {
          pointCount: 2, startTime: null, duration: null, distance: i * 1000, movingTime: null, movingDistance: null,
          avgSpeed: null, maxSpeed: null, elevationGain: null, elevationLoss: null, minElevation: null, maxElevation: null,
        },
        fingerprint: `f${i}`,
      });
    }
    library.add(rides);
  }, count);
}

describe('track list with thousands of rows', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
    await addRides(session, ROWS);
  });
  after(async () => {
    await session.close();
  });

  const names = () => session.page.locator('.track-name').allTextContents();
  // Scrolls the list; the rows follow in the next frame.
  const scrollTo = async (where: 'top' | 'middle' | 'bottom') => {
    await session.page.locator('#track-list').evaluate((list, w) => {
      list.scrollTop = w === 'top' ? 0 : w === 'middle' ? list.scrollHeight / 2 : list.scrollHeight;
    }, where);
    await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  };
  const active = () => session.page.locator('.track-item.active .track-name').textContent();

  test('only the rows in view are in the page, laid out one under the other', async () => {
    const shown = await session.page.locator('.track-item').count();
    assert.ok(shown > 5 && shown < 100, `${shown} rows in the page`);
    assert.equal(await session.page.evaluate(() => (window as any).talvenorPage.trackList.size), ROWS);
    assert.deepEqual((await names()).slice(0, 3), ['Ride 0001', 'Ride 0002', 'Ride 0003']);
    // Every row is as tall as the others and none overlaps the next.
    const boxes = await session.page.locator('.track-item').evaluateAll((rows) => rows.map((r) => r.getBoundingClientRect()).map((b) => [b.top, b.height]));
    for (let i = 1; i < boxes.length; i++) assert.equal(boxes[i]![0]! - boxes[i - 1]![0]!, boxes[0]![1]!, `row ${i}`);
    // Scrolled to the end, the last rows are in the page.
    await scrollTo('bottom');
    assert.equal((await names()).at(-1), 'Ride 5000');
    assert.ok((await session.page.locator('.track-item').count()) < 100);
  });

  test('sorting orders the whole list', async () => {
    await session.page.selectOption('#track-sort-select', 'dist');
    await session.page.click('#track-sort-dir-btn');
    await scrollTo('top');
    assert.deepEqual((await names()).slice(0, 2), ['Ride 5000', 'Ride 4999']);
    await session.page.click('#track-sort-dir-btn');
    assert.deepEqual((await names()).slice(0, 2), ['Ride 0001', 'Ride 0002']);
  });

  test('the keyboard moves the selection through the list and deletes the selected track', async () => {
    const { page } = session;
    await page.locator('.track-item').nth(1).locator('.track-name').click();
    assert.equal(await active(), 'Ride 0002');
    await page.keyboard.press('ArrowDown');
    assert.equal(await active(), 'Ride 0003');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await active(), 'Ride 0001');
    // The selection far down the list is scrolled into view.
    await page.keyboard.press('End');
    assert.equal(await active(), 'Ride 5000');
    await page.keyboard.press('PageUp');
    const paged = Number((await active())!.slice(5));
    assert.ok(paged > 4960 && paged < 5000, `Page Up selects ${paged}`);
    await page.keyboard.press('Home');
    assert.equal(await active(), 'Ride 0001');

    // Delete removes the selected track and selects the next one.
    await page.keyboard.press('Delete');
    assert.equal(await active(), 'Ride 0002');
    assert.equal(await page.evaluate(() => (window as any).talvenorPage.library.size), ROWS - 1);
    assert.equal(await page.locator('#stat-files').textContent(), (ROWS - 1).toLocaleString('en-US'));
  });

  test('a swatch gets its colour input once the pointer or the keyboard reaches it, and recolours its track', async () => {
    const { page } = session;
    await scrollTo('top');
    assert.equal(await page.locator('.track-color-input').count(), 0, 'no row makes its colour input before it is wanted');
    const row = page.locator('.track-item').nth(2);
    const name = (await row.locator('.track-name').textContent())!;
    const color = () => page.evaluate((n) => (window as any).talvenorPage.library.tracks().find((t: any) => t.name === n).color, name);
    await row.locator('.track-swatch').hover();
    const picker = row.locator('.track-color-input');
    assert.equal(await picker.inputValue(), await color());
    await picker.fill('#12ab34');
    assert.equal(await color(), '#12ab34');
    assert.equal(await row.locator('.track-swatch').evaluate((s) => getComputedStyle(s).backgroundColor), 'rgb(18, 171, 52)');
    // The swatch is a stop for the keyboard; focused, it has its input too.
    const next = page.locator('.track-item').nth(3);
    await next.locator('.track-swatch').focus();
    assert.equal(await next.locator('.track-color-input').count(), 1);
    assert.equal(await next.locator('.track-color-input').getAttribute('tabindex'), '-1');
  });

  test('a row far down the list keeps its controls', async () => {
    const { page } = session;
    await scrollTo('middle');
    const name = (await page.locator('.track-item').nth(10).locator('.track-name').textContent())!;
    const row = page.locator('.track-item', { has: page.locator('.track-name', { hasText: name }) });
    await row.locator('.track-visibility-btn').click();
    assert.equal(await page.evaluate((n) => (window as any).talvenorPage.library.tracks().find((t: any) => t.name === n).visible, name), false);
    assert.ok(await row.evaluate((r) => r.classList.contains('track-hidden')));
    await row.locator('.track-delete-btn').click();
    assert.equal(await page.evaluate(() => (window as any).talvenorPage.library.size), ROWS - 2);
    assert.equal(await page.locator('.track-name', { hasText: name }).count(), 0);
    assert.deepEqual(session.errors, []);
  });
});
