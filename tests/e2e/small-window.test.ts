// The page at the window's minimum size (900 × 600): every header control can be seen and used,
// and tracks are fitted into the part of the map that the tool column and the track list leave.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, type PageSession } from './harness.ts';
import { file, ride } from './gpx-fixtures.ts';

describe('at 900 × 600', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage({ width: 900, height: 600 });
    await session.page.locator('#file-input').setInputFiles([file('a.gpx', ride('West', 47.0, 11.0)), file('b.gpx', ride('East', 47.02, 11.05))]);
    await session.page.locator('.track-item').nth(1).waitFor();
  });
  after(() => session.close());

  test('every header control lies whole in the window and is the element hit at its centre', async () => {
    const hidden = await session.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('header button')]
        .filter((b) => {
          const r = b.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return r.left < 0 || r.right > innerWidth || r.width === 0 || !hit || !b.contains(hit);
        })
        .map((b) => b.id || b.textContent),
    );
    assert.deepEqual(hidden, []);
  });

  test('the header buttons answer a click', async () => {
    const { page } = session;
    const overlays: Array<[string, string]> = [
      ['#menu-toggle-btn', '#about-overlay'],
      ['header .btn-support', '#support-overlay'],
    ];
    for (const [button, overlay] of overlays) {
      await page.click(button);
      assert.ok(await page.locator(`${overlay}.visible`).isVisible(), overlay);
      await page.keyboard.press('Escape');
    }
    await page.click('#komoot-toggle-btn');
    assert.ok(await page.locator('#komoot-sidebar.open').isVisible());
    await page.click('#komoot-toggle-btn');
    page.once('dialog', (dialog) => void dialog.accept()); // loading a profile replaces the tracks
    for (const button of ['#btn-load-profile', 'header button[data-key-action="load-files"]']) {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(button)]);
      assert.ok(chooser, button);
    }
    for (const button of ['#btn-save-profile', 'header button[data-key-action="save-gpx"]']) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      assert.match(download.suggestedFilename(), /^talvenor-(profile|tracks)-.*\.(json|zip)$/, button);
    }
  });

  test('loaded tracks are fitted beside the tool column and the track list, not under them', async () => {
    const { page } = session;
    await page.waitForFunction(() => !(window as any).talvenorPage.mapView.map._animatingZoom);
    const seen = await page.evaluate(() => {
      const { library, mapView } = (window as any).talvenorPage;
      const map = mapView.map;
      const box = map.getContainer().getBoundingClientRect();
      const points = library.tracks().flatMap((t: any) => [0, t.points.lat.length - 1].map((i) => map.latLngToContainerPoint([t.points.lat[i], t.points.lon[i]])));
      const column = document.getElementById('left-toggle-stack')!.getBoundingClientRect();
      const list = document.getElementById('sidebar')!.getBoundingClientRect();
      return {
        leftOfList: points.every((p: any) => box.left + p.x < list.left),
        rightOfColumn: points.every((p: any) => box.left + p.x > column.right),
      };
    });
    assert.deepEqual(seen, { leftOfList: true, rightOfColumn: true });
  });

  test('"Clear All" asks first and then empties the library', async () => {
    const { page } = session;
    page.once('dialog', (dialog) => void dialog.accept());
    await page.click('#btn-clear');
    assert.equal(await page.locator('.track-item').count(), 0);
  });
});
