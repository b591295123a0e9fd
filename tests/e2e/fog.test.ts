// The fog of war panel and its layers in the page: the start state, the fog cleared over ridden
// hexes, time ranges with the custom date row, the two highlights and the hex size.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loadThroughInput, openPage, type PageSession } from './harness.ts';
import { file, gpx } from './gpx-fixtures.ts';
import { fogPixelAt } from './fog-pixels.ts';

const DAY_MS = 86400000;

// A ride north-east from (lat, lon): `count` points about 30 m apart, one a second.
function path(lat: number, lon: number, count = 120): [number, number][] {
  return Array.from({ length: count }, (_, i) => [lat + i * 0.0002, lon + i * 0.0003] as [number, number]);
}

async function load(session: PageSession, files: ReturnType<typeof file>[]): Promise<void> {
  await loadThroughInput(session.page, files);
  await idle(session);
}

const idle = (s: PageSession) => s.page.evaluate(() => (window as any).FOW.model.whenIdle());

// The figures of a statistics block, by label.
async function figures(session: PageSession, id: string): Promise<Record<string, string>> {
  return session.page.evaluate((box) => {
    const rows = [...document.querySelectorAll(`#${box} .stat-row`)];
    return Object.fromEntries(rows.map((r) => [r.querySelector('.stat-row-label')!.textContent, r.querySelector('.stat-row-value')!.textContent]));
  }, id);
}

interface LayerView {
  onMap: boolean;
  drawn: number | undefined;
  tag: string | undefined;
}

// Each layer once its frame is drawn.
async function layers(session: PageSession): Promise<Record<'fog' | 'visited' | 'fresh' | 'grid', LayerView>> {
  return session.page.evaluate(async () => {
    const { mapView } = (window as any).talvenorPage;
    const fog = (window as any).FOW;
    const entries = Object.entries(fog.mapLayers).map(async ([name, layer]: [string, any]) => {
      await layer.idle();
      return [name, { onMap: mapView.map.hasLayer(layer), drawn: layer.lastFrame?.drawn, tag: layer.lastFrame?.tag }];
    });
    return Object.fromEntries(await Promise.all(entries)) as any;
  });
}

// The alpha of a layer over a position, 0 to 255.
async function alphaAt(session: PageSession, layerClass: string, lat: number, lon: number): Promise<number> {
  return (await fogPixelAt(session.page, layerClass, lat, lon))[3]!;
}

// Where a path crosses the edges of the map's 256-pixel squares in view: for each crossing, the
// centres of the two pixels on either side of the edge.
async function edgeCrossings(session: PageSession, points: [number, number][]): Promise<[number, number][]> {
  return session.page.evaluate((points) => {
    const map = (window as any).talvenorPage.mapView.map;
    const L = (window as any).L;
    const view = map.getPixelBounds();
    const world = points.map(([lat, lon]) => map.project([lat, lon]));
    const beside: [number, number][] = [];
    for (let i = 1; i < world.length; i++) {
      const [a, b] = [world[i - 1], world[i]];
      for (const axis of ['x', 'y'] as const) {
        const other = axis === 'x' ? 'y' : 'x';
        for (let edge = Math.ceil(Math.min(a[axis], b[axis]) / 256) * 256; edge < Math.max(a[axis], b[axis]); edge += 256) {
          const across = a[other] + ((edge - a[axis]) / (b[axis] - a[axis])) * (b[other] - a[other]);
          if (!view.contains(axis === 'x' ? L.point(edge, across) : L.point(across, edge))) continue;
          for (const side of [-0.5, 0.5]) beside.push(axis === 'x' ? [edge + side, across] : [across, edge + side]);
        }
      }
    }
    return beside.map(([x, y]) => {
      const at = map.unproject(L.point(x, y));
      return [at.lat, at.lng] as [number, number];
    });
  }, points);
}

describe('fog of war', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
    await session.page.evaluate(() => (window as any).toggleFogSidebar());
  });
  after(async () => {
    await session.close();
  });

  test('starts with everything off, "All time", the date row hidden and the medium hex size', async () => {
    const { page } = session;
    assert.equal(await page.locator('#fog-enable-cb').isChecked(), false);
    assert.equal(await page.locator('#fog-grid-cb').isChecked(), false);
    assert.equal(await page.locator('#fog-range-visited-cb').isChecked(), false);
    assert.equal(await page.locator('#fog-range-new-cb').isChecked(), false);
    assert.equal(await page.locator('#fog-range-filter').inputValue(), 'all');
    assert.equal(await page.locator('#fog-resolution-select').inputValue(), '9');
    assert.equal(await page.locator('#fog-range-custom-row').isVisible(), false);
    assert.equal(await page.locator('#fog-stats').textContent(), 'Load GPX files to see fog statistics.');
    assert.equal(await page.locator('#fog-range-stats').textContent(), '');
    assert.match((await page.locator('#fog-range-info').textContent())!, /resolution-9 cell: a hexagon about 174 m across, covering roughly 105,300 m²/);
  });

  test('enabled without tracks, the fog covers the whole map', async () => {
    await session.page.locator('#fog-enable-cb').check();
    const { fog } = await layers(session);
    assert.deepEqual([fog.onMap, fog.drawn], [true, 0]);
    assert.ok((await alphaAt(session, 'fog-layer-canvas', 50, 10)) > 100);
    await session.page.locator('#fog-enable-cb').uncheck();
    assert.equal((await layers(session)).fog.onMap, false);
  });

  test('the fog clears over every hex a ride passed and stays over the rest', async () => {
    const ride = path(47.26, 11.39);
    await load(session, [file('ride.gpx', gpx({ name: 'Ride', segments: [ride] }))]);
    await session.page.evaluate(() => (window as any).talvenorPage.mapView.map.setView([47.272, 11.408], 15, { animate: false }));
    await session.page.locator('#fog-enable-cb').check();
    const { fog } = await layers(session);
    assert.ok(fog.onMap && fog.drawn! > 0);
    assert.equal(await alphaAt(session, 'fog-layer-canvas', 47.272, 11.408), 0, 'on the ride');
    assert.ok((await alphaAt(session, 'fog-layer-canvas', 47.272, 11.42)) > 100, 'over half a kilometre beside it');
    const stats = await figures(session, 'fog-stats');
    assert.equal(stats['Tracks counted'], '1');
    // Each band of the frame counts the hexes it draws: those across two bands count twice.
    assert.ok(fog.drawn! >= Number(stats['Discovered hexes']), `${fog.drawn} drawn of ${stats['Discovered hexes']}`);
    assert.match(stats['Largest cluster']!, /^\d+ hexes$/);
    // The hexes along the ride are cleared on either side of the square edges it crosses.
    const beside = await edgeCrossings(session, ride);
    assert.ok(beside.length >= 4, `${beside.length / 2} crossings in view`);
    for (const [lat, lon] of beside) assert.ok((await alphaAt(session, 'fog-layer-canvas', lat, lon)) < 10, `cleared at ${lat}, ${lon}`);
    await session.page.locator('#fog-enable-cb').uncheck();
    await session.page.evaluate(() => (window as any).talvenorPage.library.clear());
    await idle(session);
  });

  describe('with a ride last year and one two days ago, partly on the same road', () => {
    before(async () => {
      await session.page.evaluate(() => (window as any).talvenorPage.library.clear());
      const recent = new Date(Date.now() - 2 * DAY_MS).toISOString();
      const old = new Date(Date.now() - 400 * DAY_MS).toISOString();
      await load(session, [
        file('old.gpx', gpx({ name: 'Old', segments: [path(45.9, 6.12)], start: old })),
        file('recent.gpx', gpx({ name: 'Recent', segments: [path(45.9, 6.12, 200)], start: recent })),
      ]);
      await session.page.evaluate(() => (window as any).talvenorPage.mapView.map.setView([45.92, 6.15], 15, { animate: false }));
    });

    test('with "All time" every visited hex is new; the last week holds only the new stretch as new', async () => {
      const all = await figures(session, 'fog-range-stats');
      assert.equal(all['Tracks in range'], '2');
      assert.equal(all['New hexes'], all['Visited hexes']);
      await session.page.locator('#fog-range-filter').selectOption('week');
      const week = await figures(session, 'fog-range-stats');
      assert.equal(week['Tracks in range'], '1');
      assert.equal(week['Visited hexes'], all['Visited hexes'], 'the recent ride passed every hex');
      assert.ok(Number(week['New hexes']) > 0 && Number(week['New hexes']) < Number(week['Visited hexes']));
    });

    test('"Custom range…" shows the date row, each date recomputes at once, other ranges hide it', async () => {
      const { page } = session;
      await page.locator('#fog-range-filter').selectOption('custom');
      assert.equal(await page.locator('#fog-range-custom-row').isVisible(), true);
      assert.equal((await figures(session, 'fog-range-stats'))['Tracks in range'], '2', 'both ends open');
      const day = (ms: number) => new Date(ms).toLocaleDateString('sv-SE');
      await page.locator('#fog-range-from').fill(day(Date.now() - 3 * DAY_MS));
      assert.equal((await figures(session, 'fog-range-stats'))['Tracks in range'], '1');
      await page.locator('#fog-range-to').fill(day(Date.now() - 3 * DAY_MS));
      assert.equal((await figures(session, 'fog-range-stats'))['Tracks in range'], '0');
      await page.locator('#fog-range-to').fill(day(Date.now() - 4 * DAY_MS));
      assert.equal(await page.locator('#fog-range-stats').textContent(), 'The range is reversed: its first day comes after its last.');
      await page.locator('#fog-range-filter').selectOption('all');
      assert.equal(await page.locator('#fog-range-custom-row').isVisible(), false);
    });

    test('the two highlights are independent, and a click on a row\'s text toggles its box', async () => {
      const { page } = session;
      await page.locator('#fog-range-filter').selectOption('week');
      await page.locator('label.fog-check-row', { hasText: 'visited' }).getByText('hexes on map').click();
      assert.equal(await page.locator('#fog-range-visited-cb').isChecked(), true);
      await page.locator('#fog-range-new-cb').check();
      let l = await layers(session);
      assert.deepEqual([l.visited.onMap, l.fresh.onMap], [true, true]);
      assert.ok(l.visited.drawn! > l.fresh.drawn! && l.fresh.drawn! > 0);
      assert.ok((await alphaAt(session, 'fog-new-canvas', 45.9 + 150 * 0.0002, 6.12 + 150 * 0.0003)) > 0, 'green on the new stretch');
      await page.locator('#fog-range-visited-cb').uncheck();
      l = await layers(session);
      assert.deepEqual([l.visited.onMap, l.fresh.onMap], [false, true]);
      await page.locator('#fog-range-new-cb').uncheck();
      await page.locator('#fog-range-filter').selectOption('all');
    });

    test('changing the hex size redraws the fog, the grid and the highlights at the new size', async () => {
      const { page } = session;
      await page.locator('#fog-enable-cb').check();
      await page.locator('#fog-grid-cb').check();
      await page.locator('#fog-range-visited-cb').check();
      let l = await layers(session);
      assert.deepEqual([l.fog.tag, l.grid.tag, l.visited.tag], ['9', '9', '9 all']);
      assert.ok(l.grid.drawn! > 0);
      const before = { fog: l.fog.drawn! };
      await page.locator('#fog-resolution-select').selectOption('10');
      await idle(session);
      l = await layers(session);
      assert.deepEqual([l.fog.tag, l.grid.tag, l.visited.tag], ['10', '10', '10 all']);
      assert.ok(l.fog.drawn! > before.fog && l.visited.drawn === l.fog.drawn);
      assert.match((await page.locator('#fog-range-info').textContent())!, /resolution-10 cell/);
      // Zoom 15 is close enough for the grid of resolution 10, not for that of 11.
      assert.ok(l.grid.drawn! > 0);
      assert.equal(await page.locator('#fog-grid-note').isVisible(), false);
      await page.locator('#fog-resolution-select').selectOption('11');
      await idle(session);
      l = await layers(session);
      assert.deepEqual([l.grid.tag, l.grid.drawn], ['11', 0]);
      assert.match((await page.locator('#fog-grid-note').textContent())!, /Zoom in to level 16/);
      await page.locator('#fog-resolution-select').selectOption('9');
      await idle(session);
    });
  });

  test('nothing went wrong in the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
