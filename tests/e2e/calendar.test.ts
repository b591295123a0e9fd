// The calendar heatmap in the page: rides on the days of the browser's own time zone, the year
// buttons' limits, the tooltip and the day panel, modes, and the exported image.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { formatKm } from '../../web/scripts/rides/format.ts';
import { downloaded, openPage, pngSize, type PageSession } from './harness.ts';
import { file, ride } from './gpx-fixtures.ts';

// The grid's geometry: weekday names left of the cells, month names above, 13px cells 3px apart.
const GRID = { left: 30, top: 18, pitch: 16 };

// The centre of a day's cell in 2024, whose 1 January is a Monday (column 0, row 0).
function cellCentre2024(month: number, date: number): { x: number; y: number } {
  const ordinal = (Date.UTC(2024, month, date) - Date.UTC(2024, 0, 1)) / 86400000;
  return { x: GRID.left + Math.floor(ordinal / 7) * GRID.pitch + 6, y: GRID.top + (ordinal % 7) * GRID.pitch + 6 };
}

async function hoverCanvas(session: PageSession, at: { x: number; y: number }): Promise<void> {
  const box = (await session.page.locator('#calh-canvas').boundingBox())!;
  await session.page.mouse.move(box.x + at.x, box.y + at.y);
}

const text = (session: PageSession, selector: string) => session.page.locator(selector).innerText();

describe('calendar heatmap', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage({ timezoneId: 'Europe/Berlin' });
    await session.page.locator('#file-input').setInputFiles([
      // 23:30 on 1 June in UTC is 01:30 on Sunday 2 June in Berlin.
      file('late.gpx', ride('Night owl', 52.5, 13.4, '2024-06-01T23:30:00Z')),
      file('noon.gpx', ride('Noon loop', 52.5, 13.5, '2024-06-02T10:00:00Z')),
      file('old.gpx', ride('Last summer', 52.4, 13.4, '2023-08-15T07:00:00Z')),
    ]);
    await session.page.waitForFunction(() => (window as any).talvenorPage.library.size === 3);
  });
  after(async () => {
    await session.close();
  });

  test('opens on the latest year with rides, distance first, the next year out of reach', async () => {
    const { page } = session;
    await page.locator('#calendar-toggle-btn').click();
    assert.ok(await page.locator('#calendar-overlay').evaluate((e) => e.classList.contains('visible')));
    assert.equal(await text(session, '#calh-year-label'), '2024');
    assert.deepEqual(
      await page.locator('#calh-mode-select option').evaluateAll((options) => options.map((o) => [(o as HTMLOptionElement).value, o.textContent])),
      [['distance', 'Distance'], ['time', 'Moving time'], ['elevation', 'Elevation gain'], ['rides', 'Rides']],
    );
    assert.equal(await page.locator('#calh-mode-select').inputValue(), 'distance');
    assert.ok(await page.locator('.calh-year-btn').nth(1).isDisabled());
    const summary = await text(session, '#calh-summary');
    assert.match(summary, /Rides 2/);
    assert.match(summary, /Active days 1/);
    assert.match(summary, /Busiest day Sun, 2 Jun 2024/);
    // The year's distance is the library's own sum over the rides that started in 2024.
    const distance2024 = await page.evaluate(() =>
      (window as any).talvenorPage.library.tracks()
        .filter((t: any) => t.measures.startTime !== null && new Date(t.measures.startTime * 1000).getFullYear() === 2024)
        .reduce((s: number, t: any) => s + t.measures.distance, 0),
    );
    assert.ok(distance2024 > 0);
    assert.match(summary, new RegExp(`Distance ${formatKm(distance2024).replace('.', '\\.')}`));
    assert.match(await text(session, '#calh-legend'), /No rides.*Days in local time \(Europe\/Berlin\)/s);
  });

  test('the tooltip shows the day under the pointer, beside it, and never catches the pointer', async () => {
    const { page } = session;
    await hoverCanvas(session, cellCentre2024(5, 2));
    const tooltip = page.locator('#calh-tooltip');
    assert.ok(await tooltip.evaluate((e) => e.classList.contains('visible')));
    assert.equal(await text(session, '.calh-tt-date'), 'Sun, 2 Jun 2024');
    assert.deepEqual(await page.locator('.calh-tt-row').first().innerText().then((t) => t.split(/\s+/)), ['Rides', '2']);
    assert.equal(await tooltip.evaluate((e) => getComputedStyle(e).pointerEvents), 'none');
    const canvasBox = (await page.locator('#calh-canvas').boundingBox())!;
    const tipBox = (await tooltip.boundingBox())!;
    const pointer = cellCentre2024(5, 2);
    assert.ok(Math.abs(tipBox.x - (canvasBox.x + pointer.x + 14)) < 1, 'placed right of the pointer');

    // The next day, then the gap between two cells: still a day each time.
    await hoverCanvas(session, cellCentre2024(5, 3));
    assert.equal(await text(session, '.calh-tt-date'), 'Mon, 3 Jun 2024');
    await hoverCanvas(session, { x: cellCentre2024(5, 3).x + 8, y: cellCentre2024(5, 3).y });
    assert.ok(await tooltip.evaluate((e) => e.classList.contains('visible')));
    await hoverCanvas(session, { x: 5, y: 5 });
    assert.ok(!(await tooltip.evaluate((e) => e.classList.contains('visible'))), 'hidden over the labels');
  });

  test('a click on a day lists its rides, one row each, and a row selects its ride', async () => {
    const { page } = session;
    const at = cellCentre2024(5, 2);
    const box = (await page.locator('#calh-canvas').boundingBox())!;
    await page.mouse.click(box.x + at.x, box.y + at.y);
    assert.ok(await page.locator('#calh-day-panel').evaluate((e) => e.classList.contains('visible')));
    assert.equal(await text(session, '#calh-day-panel-title'), 'Sun, 2 Jun 2024');
    const rows = page.locator('.calh-day-ride-item');
    assert.deepEqual(await page.locator('.calh-day-ride-name').allInnerTexts(), ['Night owl', 'Noon loop']);
    assert.match(await rows.first().locator('.calh-day-ride-meta').innerText(), /^01:30 · 0\.\d km · /);
    assert.deepEqual(
      await rows.evaluateAll((items) => items.map((i) => getComputedStyle(i).borderBottomStyle)),
      ['solid', 'none'],
    );
    assert.ok(await page.locator('#calh-day-charts').isVisible());
    const chartWidth = await page.locator('#calh-chart-distance').evaluate((c) => (c as HTMLCanvasElement).width);
    assert.ok(chartWidth > 100, `the chart is drawn (${chartWidth} px)`);

    await rows.nth(1).click();
    assert.equal(await page.locator('.track-item.active .track-name').innerText(), 'Noon loop');
    assert.ok(await page.locator('#calendar-overlay').evaluate((e) => e.classList.contains('visible')), 'the overlay stays');
  });

  test('closing the day panel keeps year, mode and canvas; modes and years redraw', async () => {
    const { page } = session;
    const before = await page.locator('#calh-canvas').evaluate((c) => (c as HTMLCanvasElement).toDataURL());
    await page.locator('.calh-day-panel-close').click();
    assert.ok(!(await page.locator('#calh-day-panel').evaluate((e) => e.classList.contains('visible'))));
    assert.equal(await text(session, '#calh-year-label'), '2024');
    assert.equal(await page.locator('#calh-canvas').evaluate((c) => (c as HTMLCanvasElement).toDataURL()), before);

    await page.locator('#calh-mode-select').selectOption('rides');
    assert.match(await text(session, '#calh-summary'), /Busiest day Sun, 2 Jun 2024 \(2\)/);
    assert.match(await text(session, '#calh-legend'), /≤ 2/);

    await page.locator('.calh-year-btn').first().click();
    assert.equal(await text(session, '#calh-year-label'), '2023');
    assert.ok(await page.locator('.calh-year-btn').first().isDisabled(), 'no year before the first ride');
    await page.evaluate(() => (window as any).CALHEAT.prevYear());
    assert.equal(await text(session, '#calh-year-label'), '2023');
    assert.match(await text(session, '#calh-summary'), /Rides 1/);
  });

  test('exports the heatmap with its summary and legend as a PNG at twice its size', async () => {
    const { page } = session;
    await page.locator('.calh-year-btn').nth(1).click();
    const png = await downloaded(page, () => page.locator('.calh-export-btn').click());
    assert.equal(png.name, 'talvenor-calendar-2024-rides.png');
    // 53 week columns of 16px less a gap, 30px of labels and 24px margins; title, two summary
    // rows, grid and legend.
    assert.deepEqual(pngSize(png.bytes), { width: 1846, height: 582 });
    assert.deepEqual(session.errors, []);
  });
});

describe('calendar heatmap without rides', () => {
  test('shows this year empty, with both year buttons at their limits', async () => {
    const session = await openPage();
    try {
      const { page } = session;
      await page.evaluate(() => (window as any).CALHEAT.open());
      assert.equal(await text(session, '#calh-year-label'), String(new Date().getFullYear()));
      assert.ok(await page.locator('.calh-year-btn').first().isDisabled());
      assert.ok(await page.locator('.calh-year-btn').nth(1).isDisabled());
      assert.match(await text(session, '#calh-summary'), /Rides 0.*Busiest day -/s);
      await page.evaluate(() => (window as any).CALHEAT.close());
      assert.ok(!(await page.locator('#calendar-overlay').evaluate((e) => e.classList.contains('visible'))));
      assert.deepEqual(session.errors, []);
    } finally {
      await session.close();
    }
  });
});
