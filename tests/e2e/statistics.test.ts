// The statistics panel and the bottom stats bar in the page: figures of the shown rides, the
// sections and the reserved height, the time filter on the surface section, the charts' width by
// range, and the fog section kept in step with the fog panel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { formatKm, formatMetres } from '../../web/scripts/rides/format.ts';
import { openPage, settled, type PageSession } from './harness.ts';
import { file, gpx } from './gpx-fixtures.ts';

const DAY_MS = 86400000;

// A ride north-east from (lat, lon): `count` points about 30 m apart, one a second.
const path = (lat: number, lon: number, count = 120): [number, number][] =>
  Array.from({ length: count }, (_, i) => [lat + i * 0.0002, lon + i * 0.0003] as [number, number]);

// The figures of the rows under `selector`, by label.
async function figures(session: PageSession, selector: string): Promise<Record<string, { text: string; na: boolean }>> {
  return session.page.evaluate((s) => {
    const rows = [...document.querySelectorAll(`${s} .stat-row, ${s} .stats-bar-flat-item`)];
    return Object.fromEntries(
      rows.map((r) => {
        const value = r.querySelector('.stat-row-value')!;
        return [r.querySelector('.stat-row-label')!.textContent, { text: value.textContent, na: value.classList.contains('na') }];
      }),
    );
  }, selector);
}

// Waits for the views' redraw after a library change (they redraw once per frame).
const nextFrame = (s: PageSession) => s.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function reservedHeight(s: PageSession): Promise<{ reserved: string; bar: number }> {
  return s.page.evaluate(() => ({
    reserved: getComputedStyle(document.getElementById('workspace')!).getPropertyValue('--stats-bar-h'),
    bar: document.getElementById('surface-stats-bar')!.getBoundingClientRect().height,
  }));
}

describe('statistics', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('at start the panel asks for files, every section is closed and the filter reads "All tracks"', async () => {
    const { page } = session;
    assert.equal(await page.locator('#stats-body .stats-empty').evaluate((e) => e.innerHTML), 'Load GPX files<br>to see statistics.');
    assert.equal(await page.locator('#surface-stats-bar .open').count(), 0);
    assert.equal(await page.locator('#surface-stats-bar-filter').inputValue(), 'all');
    assert.equal((await page.locator('#surface-stats-bar-handle').boundingBox())!.height, 22);
    assert.equal(await page.locator('#surface-stats-bar-credit').textContent(), 'Created by Marrowen');
  });

  test('each toggle opens its own section, and the reserved height is the bar\'s final height', async () => {
    const { page } = session;
    const bar = page.locator('#surface-stats-bar');
    for (const n of [1, 2, 3, 4, 5, 1, 3, 2, 4, 5]) {
      await page.evaluate((k) => (window as any).toggleStatsBarSection(k), n);
      // Stored at once, before section 1's animation has run: it must already be the end height.
      const early = await reservedHeight(session);
      await settled(bar);
      const late = await reservedHeight(session);
      assert.equal(early.reserved, `${late.bar}px`, `after toggling ${n}`);
      assert.equal(late.reserved, `${late.bar}px`);
    }
    assert.equal(await page.locator('#surface-stats-bar .open').count(), 0);
    assert.equal((await reservedHeight(session)).reserved, '23px', 'the handle and the bar\'s top border');
    // The track list reads it as its bottom spacing.
    const spacing = await page.evaluate(() => getComputedStyle(document.getElementById('sidebar')!).getPropertyValue('padding-bottom'));
    assert.equal(spacing, '23px');
  });

  describe('with three rides: two recent, one a year ago without elevation, one hidden later', () => {
    before(async () => {
      const recent = new Date(Date.now() - 2 * DAY_MS).toISOString();
      const older = new Date(Date.now() - 20 * DAY_MS).toISOString();
      const yearAgo = new Date(Date.now() - 300 * DAY_MS).toISOString();
      const flat = gpx({ name: 'Flat', segments: [path(46.5, 7.0, 60)], start: yearAgo }).replace(/<ele>[^<]*<\/ele>/g, '');
      await session.page.locator('#file-input').setInputFiles([
        file('recent.gpx', gpx({ name: 'Recent', segments: [path(47.26, 11.39)], start: recent })),
        file('older.gpx', gpx({ name: 'Older', segments: [path(47.3, 11.4, 200)], start: older })),
        file('flat.gpx', flat),
      ]);
      await session.page.waitForFunction(() => (window as any).talvenorPage.library.size === 3);
      await session.page.evaluate(() => (window as any).toggleStatsSidebar());
      await nextFrame(session);
    });

    test('the panel sums the rides and gives every figure a row', async () => {
      const f = await figures(session, '#stats-body');
      assert.equal(f['Rides']!.text, '3');
      assert.equal(f['Active days']!.text, '3');
      assert.match(f['Distance']!.text, /^\d+\.\d km$/);
      assert.equal(f['Elevation gain']!.na, false);
      assert.equal(await session.page.locator('#stats-body .elevation-chart-canvas').count(), 1);
    });

    test("the panel's and the bar's figures are the library's own sums, per ride over the rides counted", async () => {
      const sums = await session.page.evaluate(() => {
        const tracks: any[] = (window as any).talvenorPage.library.tracks();
        return {
          rides: tracks.length,
          distance: tracks.reduce((s, t) => s + t.measures.distance, 0),
          elevationGain: tracks.reduce((s, t) => s + (t.measures.elevationGain ?? 0), 0),
        };
      });
      assert.ok(sums.elevationGain > 0 && sums.rides > 1, 'the fixture climbs, over several rides');
      const panel = await figures(session, '#stats-body');
      assert.equal(panel['Distance']!.text, formatKm(sums.distance));
      await session.page.evaluate(() => (window as any).toggleStatsBarSection(2));
      assert.equal(panel['Elevation gain']!.text, formatMetres(sums.elevationGain));
      const bar = await session.page.evaluate(() =>
        [...document.querySelectorAll('#surface-stats-bar-global .stats-bar-flat-row')].map((row) => [
          row.querySelector('.stats-bar-flat-title')!.textContent,
          Object.fromEntries([...row.querySelectorAll('.stats-bar-flat-item')].map((i) => [i.querySelector('.stat-row-label')!.textContent, i.querySelector('.stat-row-value')!.textContent])),
        ]),
      );
      const rows = Object.fromEntries(bar) as Record<string, Record<string, string>>;
      assert.equal(rows['Totals']!['Distance'], formatKm(sums.distance));
      assert.equal(rows['Totals']!['Climbing'], formatMetres(sums.elevationGain));
      assert.equal(rows['Per ride']!['Distance'], formatKm(sums.distance / sums.rides));
      assert.equal(rows['Per ride']!['Climbing'], formatMetres(sums.elevationGain / sums.rides));
      await session.page.evaluate(() => (window as any).toggleStatsBarSection(2));
    });

    test('the elevation chart follows the selected ride, n/a for one without elevations', async () => {
      const { page } = session;
      await page.locator('.track-row', { hasText: 'Flat' }).click();
      await nextFrame(session);
      assert.deepEqual(await figures(session, '#stats-body').then((f) => f['No elevation recorded']), { text: 'n/a', na: true });
      assert.equal(await page.locator('#stats-body .elevation-chart-canvas').count(), 0);
      await page.locator('.track-row', { hasText: 'Recent' }).click();
      await nextFrame(session);
      assert.match((await page.locator('#stats-body .stats-chart-title').first().textContent())!, /Recent$/);
      assert.equal(await page.locator('#stats-body .elevation-chart-canvas').count(), 1);
      await page.locator('.track-flyout-close').click();
    });

    test('a hidden ride is not counted, and the panel says so', async () => {
      const { page } = session;
      await page.evaluate(() => {
        const { library } = (window as any).talvenorPage;
        library.setVisible(library.tracks()[2].id, false);
      });
      await nextFrame(session);
      const f = await figures(session, '#stats-body');
      assert.equal(f['Rides']!.text, '2');
      assert.equal(f['Hidden, not counted']!.text, '1');
      await page.evaluate(() => {
        const { library } = (window as any).talvenorPage;
        library.setVisible(library.tracks()[2].id, true);
      });
      await nextFrame(session);
    });

    test('the time filter changes the surface section; types without distance stay, dimmed', async () => {
      const { page } = session;
      // Surface results as the analysis leaves them: the recent ride on tarmac, the older on gravel.
      await page.evaluate(() => {
        const { library } = (window as any).talvenorPage;
        const [recent, older] = library.tracks();
        library.setSurface(recent.id, { paved: { km: 3.5, percent: 100 } });
        library.setSurface(older.id, { gravel: { km: 5, percent: 100 } });
      });
      await nextFrame(session);
      await page.evaluate(() => (window as any).toggleStatsBarSection(1));
      const items = () =>
        page.evaluate(() =>
          Object.fromEntries(
            [...document.querySelectorAll('#surface-stats-bar-surface .stats-bar-item')].map((i) => [
              i.querySelector('.stats-bar-item-name')!.textContent,
              i.classList.contains('zero') ? 'zero' : i.querySelector('.accent')!.textContent,
            ]),
          ),
        );
      let shown = await items();
      assert.deepEqual([shown['Paved (asphalt)'], shown['Gravel / unpaved'], shown['Dirt / forest trail']], ['3.5 km', '5.0 km', 'zero']);
      await page.locator('#surface-stats-bar-filter').selectOption('week');
      shown = await items();
      assert.deepEqual([shown['Paved (asphalt)'], shown['Gravel / unpaved']], ['3.5 km', 'zero']);
      await page.locator('#surface-stats-bar-filter').selectOption('all');
      await page.evaluate(() => (window as any).toggleStatsBarSection(1));
    });

    test('closed, the panel and the sections wait; opened after changes, they show the library as it is then', async () => {
      const { page } = session;
      const open = () => page.evaluate(() => (window as any).toggleStatsSidebar());
      await open();
      await page.locator('#stats-sidebar:not(.open)').waitFor({ state: 'attached' });
      const before = { panel: await page.locator('#stats-body').innerHTML(), totals: await page.locator('#surface-stats-bar-global').innerHTML() };
      await page.evaluate(() => {
        const { library } = (window as any).talvenorPage;
        library.setVisible(library.tracks()[0].id, false);
        library.setColor(library.tracks()[1].id, '#123456');
      });
      await nextFrame(session);
      assert.equal(await page.locator('#stats-body').innerHTML(), before.panel, 'a closed panel is not redrawn');
      assert.equal(await page.locator('#surface-stats-bar-global').innerHTML(), before.totals, 'nor a closed section');
      await open();
      const panel = await figures(session, '#stats-body');
      assert.deepEqual([panel['Rides']!.text, panel['Hidden, not counted']!.text], ['2', '1']);
      await page.evaluate(() => (window as any).toggleStatsBarSection(2));
      assert.equal((await figures(session, '#surface-stats-bar-global'))['Rides']!.text, '2');
      await page.evaluate(() => {
        const { library } = (window as any).talvenorPage;
        library.setVisible(library.tracks()[0].id, true);
      });
      await nextFrame(session);
      assert.equal((await figures(session, '#stats-body'))['Rides']!.text, '3', 'open, it follows every change');
      assert.equal((await figures(session, '#surface-stats-bar-global'))['Rides']!.text, '3');
      await page.evaluate(() => (window as any).toggleStatsBarSection(2));
    });

    test('the activity charts grow wider with the range, one column width for all', async () => {
      const { page } = session;
      await page.evaluate(() => (window as any).toggleStatsBarSection(4));
      const widths = async () =>
        page.evaluate(() =>
          [...document.querySelectorAll<HTMLCanvasElement>('#surface-stats-bar-charts canvas')].map((c) => [c.width, c.getBoundingClientRect().width - 2]),
        );
      const ranges: Record<string, number> = {};
      for (const range of ['12w', '52w', 'all']) {
        await page.locator('#stats-bar-charts-range').selectOption(range);
        const w = await widths();
        assert.equal(w.length, 4);
        assert.ok(w.every(([pixels, layout]) => pixels === w[0]![0] && layout === pixels), `${range}: ${JSON.stringify(w)}`);
        ranges[range] = w[0]![0]!;
      }
      assert.ok(ranges['12w']! < ranges['52w']!, JSON.stringify(ranges));
      assert.equal(ranges['52w']! / 52, ranges['12w']! / 12);
      const section = await page.locator('#surface-stats-bar-charts').evaluate((s) => [s.scrollWidth, s.clientWidth]);
      assert.ok(section[0]! <= section[1]! || ranges['all']! > section[1]!, 'it scrolls sideways only when wider than the bar');
      await page.evaluate(() => (window as any).toggleStatsBarSection(4));
    });

    test('the fog section and the fog panel follow each other', async () => {
      const { page } = session;
      await page.evaluate(() => (window as any).toggleStatsBarSection(3));
      await page.locator('#stats-bar-fow-resolution-select').selectOption('8');
      assert.equal(await page.locator('#fog-resolution-select').inputValue(), '8');
      await page.locator('#stats-bar-fow-filter').selectOption('custom');
      assert.equal(await page.locator('#fog-range-filter').inputValue(), 'custom');
      assert.equal(await page.locator('#stats-bar-fow-custom-row').isVisible(), true);
      await page.locator('#stats-bar-fow-from').fill(new Date(Date.now() - 10 * DAY_MS).toLocaleDateString('sv-SE'));
      assert.equal(await page.locator('#fog-range-from').inputValue(), new Date(Date.now() - 10 * DAY_MS).toLocaleDateString('sv-SE'));
      await page.locator('#surface-stats-bar-fow .stats-bar-fow-toggle.visited').click();
      assert.equal(await page.locator('#fog-range-visited-cb').isChecked(), true);

      // And back: the panel's own controls show in the bar.
      await page.evaluate(() => (window as any).toggleFogSidebar());
      await page.locator('#fog-range-filter').selectOption('year');
      await page.locator('#fog-range-visited-cb').uncheck();
      await page.locator('#fog-range-new-cb').check();
      await page.locator('#fog-resolution-select').selectOption('9');
      await page.evaluate(() => (window as any).FOW.model.whenIdle());
      assert.equal(await page.locator('#stats-bar-fow-filter').inputValue(), 'year');
      assert.equal(await page.locator('#stats-bar-fow-custom-row').isVisible(), false);
      assert.equal(await page.locator('#stats-bar-fow-resolution-select').inputValue(), '9');
      assert.deepEqual(
        await page.locator('#surface-stats-bar-fow .stats-bar-fow-toggle').evaluateAll((b) => b.map((x) => x.classList.contains('active'))),
        [false, true],
      );
      const f = await figures(session, '#stats-bar-fow-figures');
      assert.equal(f['Hexes']!.text, await page.evaluate(() => String((window as any).FOW.model.figures().discovered)));
      await page.locator('#fog-range-new-cb').uncheck();
      await page.evaluate(() => (window as any).toggleFogSidebar());
    });

    test('all five sections open stay within their heights, and the track list ends above the bar', async () => {
      const { page } = session;
      for (const n of [1, 2, 4, 5]) await page.evaluate((k) => (window as any).toggleStatsBarSection(k), n);
      await settled(page.locator('#surface-stats-bar'));
      const heights = await page.evaluate(() =>
        ['content', 'global', 'fow', 'charts', 'patterns'].map((s) => document.getElementById(`surface-stats-bar-${s}`)!.getBoundingClientRect().height),
      );
      [60, 320, 320, 380, 200].forEach((max, i) => assert.ok(heights[i]! <= max + 1, `section ${i + 1}: ${heights[i]}`));
      const { reserved, bar } = await reservedHeight(session);
      assert.equal(reserved, `${bar}px`);
      for (const n of [1, 2, 3, 4, 5]) await page.evaluate((k) => (window as any).toggleStatsBarSection(k), n);
    });
  });

  test('nothing went wrong in the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
