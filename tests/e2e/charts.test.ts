// The charts preview in the page: the cards of each range with their metrics, trends, peaks and
// tooltips, the badge and tooltip letting the pointer through, lifting cards and narrow windows.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, settled, type PageSession } from './harness.ts';
import { file, ride } from './gpx-fixtures.ts';

// Wednesday 10 June 2026, noon in Berlin.
const NOW = new Date('2026-06-10T10:00:00Z');
// The chart's plot starts right of its 40px scale.
const AXIS_WIDTH = 40;

const visible = (session: PageSession, selector: string) =>
  session.page.locator(selector).evaluate((e) => e.classList.contains('visible'));

describe('charts preview', () => {
  let session: PageSession;
  before(async () => {
    // The page's clock starts at NOW and runs on from there.
    session = await openPage({
      timezoneId: 'Europe/Berlin',
      beforeLoad: async (page) => {
        await page.clock.install({ time: NOW });
        await page.clock.resume();
      },
    });
    // Rides of 20 points 5 m apart: 0.1 km each; the dates decide the columns.
    await session.page.locator('#file-input').setInputFiles([
      file('this-week.gpx', ride('This week', 52.5, 13.4, '2026-06-09T06:00:00Z')),
      file('this-week-2.gpx', ride('Also this week', 52.51, 13.4, '2026-06-08T17:00:00Z')),
      file('last-week.gpx', ride('Last week', 52.52, 13.4, '2026-06-02T06:00:00Z')),
      file('winter.gpx', ride('Winter', 52.53, 13.4, '2026-01-15T10:00:00Z')),
      file('old.gpx', ride('Old', 52.54, 13.4, '2024-05-01T08:00:00Z')),
    ]);
    // Batches load in turn: an empty one settles after the one just started.
    await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
  });
  after(async () => {
    await session.close();
  });

  test('opens on the week range with five series in the stack and three patterns in the grid', async () => {
    const { page } = session;
    assert.ok(!(await visible(session, '#chartspreview-overlay')));
    assert.equal(await page.locator('#cp-range-select').inputValue(), 'week');
    await page.locator('#chartspreview-toggle-btn').click();
    assert.ok(await visible(session, '#chartspreview-overlay'));
    assert.equal(await page.locator('.cp-stack > .cp-card').count(), 5);
    assert.equal(await page.locator('.cp-grid3 > .cp-card').count(), 3);
    const rides = page.locator('.cp-card[data-card="rides"]');
    assert.equal(await rides.locator('.cp-metric-value').innerText(), '3');
    assert.equal(await rides.locator('.cp-metric-trend').getAttribute('class'), 'cp-metric-trend up');
    assert.equal(await rides.locator('.cp-metric-trend').innerText(), '▲ 200%');
    assert.equal(await rides.locator('.cp-metric-compare').innerText(), 'vs 1 in the 12 weeks before');
    assert.equal(await rides.locator('.cp-peak-badge-sub').innerText(), 'Week of 8 Jun 2026');
  });

  test('the peak badge stands centred over its column and lets the pointer through', async () => {
    const { page } = session;
    const card = page.locator('.cp-card[data-card="rides"]');
    await card.scrollIntoViewIfNeeded();
    const canvas = (await card.locator('canvas').boundingBox())!;
    const badge = (await card.locator('.cp-peak-badge').boundingBox())!;
    const slot = (canvas.width - AXIS_WIDTH) / 12;
    const columnCentre = canvas.x + AXIS_WIDTH + 11.5 * slot;
    assert.ok(Math.abs(badge.x + badge.width / 2 - columnCentre) < 1, 'centred on the last column');
    assert.ok(badge.y + badge.height <= canvas.y + 62 - 6 + 0.5, 'above the bars');
    const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.className, { x: columnCentre, y: badge.y + badge.height / 2 });
    assert.equal(under, 'cp-chart-canvas');
  });

  test('the tooltip names the column under the pointer and its change, and lets the pointer through', async () => {
    const { page } = session;
    const canvas = (await page.locator('.cp-card[data-card="rides"] canvas').boundingBox())!;
    const slot = (canvas.width - AXIS_WIDTH) / 12;
    await page.mouse.move(canvas.x + AXIS_WIDTH + 11.5 * slot, canvas.y + canvas.height - 30);
    assert.ok(await visible(session, '#cp-tooltip'));
    assert.equal(await page.locator('.cp-tt-head').textContent(), '📅Week of 8 Jun 2026');
    assert.equal(await page.locator('.cp-tt-value').textContent(), '2');
    assert.equal(await page.locator('.cp-tt-diff').getAttribute('class'), 'cp-tt-diff up');
    assert.equal(await page.locator('.cp-tt-diff').textContent(), '▲ 100% vs previous week');
    assert.equal(await page.locator('#cp-tooltip').evaluate((e) => getComputedStyle(e).pointerEvents), 'none');

    await page.mouse.move(canvas.x + AXIS_WIDTH + 10.5 * slot, canvas.y + canvas.height - 30);
    assert.equal(await page.locator('.cp-tt-head').textContent(), '📅Week of 1 Jun 2026');
    await page.mouse.move(canvas.x + 5, canvas.y - 40);
    assert.ok(!(await visible(session, '#cp-tooltip')), 'hidden off the chart');
  });

  test('a card rises 2px under the pointer', async () => {
    const { page } = session;
    const card = page.locator('.cp-card[data-card="distance"]');
    await card.hover();
    await settled(card);
    assert.equal(await card.evaluate((e) => new DOMMatrix(getComputedStyle(e).transform).m42), -2);
  });

  test('the year range shows every year from the first ride and compares this year with last year so far', async () => {
    const { page } = session;
    await page.locator('#cp-range-select').selectOption('year');
    const rides = page.locator('.cp-card[data-card="rides"]');
    assert.equal(await rides.locator('.cp-metric-label').textContent(), 'This year');
    assert.equal(await rides.locator('.cp-metric-value').innerText(), '4');
    assert.equal(await rides.locator('.cp-metric-compare').innerText(), 'vs 0 by this day of 2025');
    assert.equal(await rides.locator('.cp-peak-badge-sub').innerText(), '2026');
    const lengths = page.locator('.cp-card[data-card="lengths"]');
    assert.equal(await lengths.locator('.cp-peak-badge-value').innerText(), '0–20 km');
    await page.locator('#chartspreview-overlay .surface-overlay-close').click();
    assert.ok(!(await visible(session, '#chartspreview-overlay')));
    assert.deepEqual(session.errors, []);
  });
});

describe('charts preview in a window 980px wide', () => {
  test('lays the patterns out in one column', async () => {
    const session = await openPage({ width: 980, height: 800 });
    try {
      await session.page.evaluate(() => (window as any).CHARTSPREVIEW.open());
      const columns = await session.page.locator('.cp-grid3').evaluate((e) => getComputedStyle(e).gridTemplateColumns.split(' ').length);
      assert.equal(columns, 1);
      assert.equal(await session.page.locator('.cp-peak-badge').count(), 0, 'no rides, no peaks');
      assert.deepEqual(session.errors, []);
    } finally {
      await session.close();
    }
  });
});
