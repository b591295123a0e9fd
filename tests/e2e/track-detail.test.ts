// The track details flyout: opened by a row, the figures with "n/a" where a ride has no times,
// the engine's charts and quality line, colour changes followed, closed on delete and by its button.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { formatKm } from '../../web/scripts/rides/format.ts';
import { boxInWorkspace, openPage, type PageSession } from './harness.ts';
import { file, gpx } from './gpx-fixtures.ts';

const path = (lat: number, lon: number, count = 120): [number, number][] =>
  Array.from({ length: count }, (_, i) => [lat + i * 0.0002, lon + i * 0.0003] as [number, number]);

async function rows(session: PageSession): Promise<Record<string, { text: string; na: boolean }>> {
  return session.page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('#track-flyout-body .stat-row')].map((r) => {
        const value = r.querySelector('.stat-row-value')!;
        return [r.querySelector('.stat-row-label')!.textContent, { text: value.textContent, na: value.classList.contains('na') }];
      }),
    ),
  );
}

describe('track details', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
    const untimed = gpx({ name: 'No clock', segments: [path(47.3, 11.4, 50)] }).replace(/<time>[^<]*<\/time>/g, '');
    await session.page.locator('#file-input').setInputFiles([
      file('timed.gpx', gpx({ name: 'A timed ride whose name is far too long to fit in the header of the flyout', segments: [path(47.26, 11.39), path(47.28, 11.41, 30)] })),
      file('untimed.gpx', untimed),
    ]);
    await session.page.waitForFunction(() => (window as any).talvenorPage.library.size === 2);
  });
  after(async () => {
    await session.close();
  });

  test('a row opens the flyout beside the list with the ride\'s figures, charts and quality line', async () => {
    const { page } = session;
    assert.equal(await page.locator('#track-detail-flyout').isVisible(), false);
    await page.locator('.track-row', { hasText: 'A timed ride' }).click();
    assert.equal(await page.locator('#track-detail-flyout').isVisible(), true);
    const title = page.locator('#track-flyout-title');
    assert.match((await title.textContent())!, /^A timed ride/);
    assert.ok(await title.evaluate((t) => t.scrollWidth > t.clientWidth), 'the long name is cut');
    assert.equal(await page.locator('.track-flyout-close').isVisible(), true);
    const f = await rows(session);
    assert.deepEqual([f['Segments']!.text, f['Points']!.text, f['File']!.text], ['2', '150', 'timed.gpx']);
    assert.equal(f['Moving time']!.na, false);
    const measures = await page.evaluate(() => (window as any).talvenorPage.library.tracks().find((t: any) => t.name.startsWith('A timed ride')).measures);
    assert.equal(f['Distance']!.text, formatKm(measures.distance));
    // Both times in one format, side by side.
    for (const label of ['Moving time', 'Elapsed time']) assert.match(f[label]!.text, /^\d+:\d\d(:\d\d)?$/, label);
    await page.locator('#track-flyout-body .track-speed-canvas').waitFor();
    assert.equal(await page.locator('#track-flyout-body .elevation-chart-canvas').count(), 2);
    assert.match((await page.locator('.track-flyout-quality').textContent())!, /\.$/);
    const box = await boxInWorkspace(page.locator('#track-detail-flyout'));
    assert.deepEqual([box.right, box.width], [292, 260]);
  });

  test('hovering a chart marks the place on the map', async () => {
    const { page } = session;
    const canvas = page.locator('#track-flyout-body .track-speed-canvas');
    await canvas.hover({ position: { x: 100, y: 40 } });
    const markers = () =>
      page.evaluate(() => {
        let count = 0;
        (window as any).talvenorPage.mapView.map.eachLayer((layer: any) => (count += layer instanceof (window as any).L.CircleMarker ? 1 : 0));
        return count;
      });
    assert.equal(await markers(), 1);
    assert.match((await canvas.getAttribute('title'))!, /km: /);
    await page.mouse.move(5, 5);
    assert.equal(await markers(), 0);
  });

  test('the flyout follows the ride\'s colour', async () => {
    const { page } = session;
    await page.evaluate(() => {
      const { library } = (window as any).talvenorPage;
      library.setColor(library.tracks()[0].id, '#123456');
    });
    assert.equal(await page.locator('#track-detail-flyout').evaluate((f) => f.style.getPropertyValue('--track-color')), '#123456');
  });

  test('in a narrow window the flyout spans the workspace and its charts are drawn at its width', async () => {
    const { page } = session;
    // Both charts drawn, each as wide as the flyout's body.
    const drawnAtBodyWidth = () =>
      page.waitForFunction(() => {
        const body = document.getElementById('track-flyout-body')!;
        const charts = [...body.querySelectorAll('.elevation-chart-canvas')];
        return charts.length === 2 && charts.every((c) => Math.abs(c.getBoundingClientRect().width - body.clientWidth) < 1);
      });
    const size = page.viewportSize()!;
    try {
      await page.setViewportSize({ width: 800, height: 700 });
      const box = await boxInWorkspace(page.locator('#track-detail-flyout'));
      assert.deepEqual([box.left, box.right], [12, 12]);
      assert.ok(box.width > 700, String(box.width));
      await drawnAtBodyWidth();
    } finally {
      await page.setViewportSize(size);
    }
    assert.equal((await boxInWorkspace(page.locator('#track-detail-flyout'))).width, 260);
    await drawnAtBodyWidth();
  });

  test('a ride with a heart-rate strap shows its average, maximum and a chart of it', async () => {
    const { page } = session;
    let beat = 0;
    const withHeartRate = gpx({ name: 'Pulse', segments: [path(47.2, 11.3, 60)] }).replace(
      /<\/trkpt>/g,
      () => `<extensions><TrackPointExtension><hr>${120 + (beat++ % 30)}</hr></TrackPointExtension></extensions></trkpt>`,
    );
    await page.locator('#file-input').setInputFiles([file('pulse.gpx', withHeartRate)]);
    await page.locator('.track-row', { hasText: 'Pulse' }).click();
    await page.locator('#track-flyout-body canvas[data-channel="heartRate"]').waitFor();
    const f = await rows(session);
    assert.deepEqual([f['Average heart rate']!.text, f['Max heart rate']!.text], ['135 bpm', '149 bpm']);
    assert.equal(f['Average power'], undefined, 'no power recorded, no power shown');
    assert.equal(await page.locator('#track-flyout-body .stats-chart-title', { hasText: 'Heart rate over distance' }).count(), 1);
    await page.locator('.track-item', { hasText: 'Pulse' }).locator('.track-delete-btn').click();
  });

  test('a ride without times shows n/a for every timed figure, and its speed chart as n/a', async () => {
    const { page } = session;
    await page.locator('.track-row', { hasText: 'No clock' }).click();
    assert.equal(await page.locator('#track-flyout-title').textContent(), 'No clock');
    const f = await rows(session);
    for (const label of ['Start', 'Moving time', 'Elapsed time', 'Average speed', 'Max speed']) {
      assert.deepEqual([f[label]!.text, f[label]!.na], ['n/a', true], label);
    }
    assert.equal(f['Elevation gain']!.na, false);
    await page.waitForFunction(() => !document.querySelector('#track-flyout-body .track-speed-canvas'));
    assert.equal((await rows(session))['No times recorded']!.na, true);
    assert.match((await page.locator('.track-flyout-quality').textContent())!, /^No times recorded/);
  });

  test('deleting the ride shown closes the flyout; the close button and Escape close it too', async () => {
    const { page } = session;
    await page.locator('.track-item', { hasText: 'No clock' }).locator('.track-delete-btn').click();
    assert.equal(await page.locator('#track-detail-flyout').isVisible(), false);
    assert.equal(await page.locator('#track-flyout-body').textContent(), '');
    await page.locator('.track-row').first().click();
    assert.equal(await page.locator('#track-detail-flyout').isVisible(), true);
    await page.locator('.track-flyout-close').click();
    assert.equal(await page.locator('#track-detail-flyout').isVisible(), false);
    await page.locator('.track-row').first().click();
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#track-detail-flyout').isVisible(), false);
  });

  test('nothing went wrong in the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
