// The year in review in the page: the latest year at the first opening, the year buttons'
// limits, the download disabled for a year without rides, the image scaled on screen and saved whole.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { downloaded, openPage, pngSize, type PageSession } from './harness.ts';
import { file, ride } from './gpx-fixtures.ts';

const label = (session: PageSession) => session.page.locator('#yr-year-label').innerText();
const downloadDisabled = (session: PageSession) => session.page.locator('#yr-download-btn').isDisabled();

describe('year in review', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage({ width: 1400, height: 900 });
    await session.page.locator('#file-input').setInputFiles([
      file('a.gpx', ride('Spring', 52.5, 13.4, '2022-04-01T08:00:00Z')),
      file('b.gpx', ride('Summer', 52.52, 13.42, '2024-07-01T08:00:00Z')),
      file('c.gpx', ride('Autumn', 52.48, 13.38, '2024-10-01T08:00:00Z')),
    ]);
    await session.page.waitForFunction(() => (window as any).talvenorPage.library.size === 3);
  });
  after(async () => {
    await session.close();
  });

  test('starts with the label "-", then opens on the latest year with rides, ready to download', async () => {
    const { page } = session;
    assert.equal(await label(session), '-');
    await page.locator('#yearreview-toggle-btn').click();
    await page.waitForFunction(() => !(document.getElementById('yr-download-btn') as HTMLButtonElement).disabled);
    assert.equal(await label(session), '2024');
    assert.ok(await page.locator('.yr-year-btn').nth(1).isDisabled(), 'no year after the last ride');
  });

  test('the canvas is drawn at 1080 × 1350 and shown at most 400px wide, in proportion', async () => {
    const { page } = session;
    const canvas = await page.locator('#yr-canvas').evaluate((c) => {
      const box = c.getBoundingClientRect();
      const pixel = (c as HTMLCanvasElement).getContext('2d')!.getImageData(540, 10, 1, 1).data;
      return { width: (c as HTMLCanvasElement).width, height: (c as HTMLCanvasElement).height, shown: [box.width, box.height], alpha: pixel[3] };
    });
    assert.deepEqual([canvas.width, canvas.height], [1080, 1350]);
    assert.equal(canvas.shown[0], 400);
    assert.ok(Math.abs(canvas.shown[1]! - 500) < 0.5);
    assert.equal(canvas.alpha, 255, 'painted');
  });

  test('a year without rides between two with rides: shown, but not for download', async () => {
    const { page } = session;
    await page.locator('.yr-year-btn').first().click();
    assert.equal(await label(session), '2023');
    assert.ok(await downloadDisabled(session));
    let downloads = 0;
    page.on('download', () => downloads++);
    await page.evaluate(() => (window as any).YEARREVIEW.exportPNG());
    await page.locator('#yr-download-btn').click({ force: true });
    await page.waitForTimeout(300);
    assert.equal(downloads, 0, 'clicking the disabled button does nothing');

    await page.evaluate(() => (window as any).YEARREVIEW.prevYear());
    assert.equal(await label(session), '2022');
    assert.ok(await page.locator('.yr-year-btn').first().isDisabled(), 'no year before the first ride');
    await page.evaluate(() => (window as any).YEARREVIEW.prevYear());
    assert.equal(await label(session), '2022');
  });

  test('downloads the PNG at its full size; a later opening keeps the year', async () => {
    const { page } = session;
    await page.waitForFunction(() => !(document.getElementById('yr-download-btn') as HTMLButtonElement).disabled);
    const png = await downloaded(page, () => page.locator('#yr-download-btn').click());
    assert.equal(png.name, 'talvenor-year-in-review-2022.png');
    assert.deepEqual(pngSize(png.bytes), { width: 1080, height: 1350 });

    await page.locator('#yearreview-overlay .surface-overlay-close').click();
    assert.ok(!(await page.locator('#yearreview-overlay').evaluate((e) => e.classList.contains('visible'))));
    await page.evaluate(() => (window as any).YEARREVIEW.open());
    assert.equal(await label(session), '2022');
    assert.deepEqual(session.errors, []);
  });
});

describe('year in review in a narrow window', () => {
  test('keeps its 320px minimum width', async () => {
    const session = await openPage({ width: 340, height: 700 });
    try {
      await session.page.evaluate(() => (window as any).YEARREVIEW.open());
      const width = await session.page.locator('#yearreview-overlay').evaluate((e) => e.getBoundingClientRect().width);
      assert.equal(width, 320);
      assert.ok(await session.page.locator('#yr-download-btn').isDisabled(), 'no rides, nothing to download');
      assert.deepEqual(session.errors, []);
    } finally {
      await session.close();
    }
  });
});
