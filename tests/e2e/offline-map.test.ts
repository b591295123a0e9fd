// The map without its tiles (offline, or the tile server down): one small note says so, no toasts,
// and the fog stays readable over the map's plain background; once tiles arrive again the note
// goes and the fog is drawn for tiles again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { GREY_TILE_PNG, loadThroughInput, openPage, type PageSession } from './harness.ts';
import { file, gpx } from './gpx-fixtures.ts';
import { fogPixelAt } from './fog-pixels.ts';

const TILE_HOSTS = /tile|arcgisonline/;

// The fog's pixel over a position, as [r, g, b, a].
const fogAt = (session: PageSession, lat: number, lon: number) => fogPixelAt(session.page, 'fog-layer-canvas', lat, lon);

// Relative luminance of an sRGB colour.
function luminance([r, g, b]: readonly number[]): number {
  const linear = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r!) + 0.7152 * linear(g!) + 0.0722 * linear(b!);
}

// The fog's pixel laid over the map's background, and that background's contrast with it.
function contrastOverBackground(pixel: readonly number[], background: readonly number[]): number {
  const a = pixel[3]! / 255;
  const fogged = [0, 1, 2].map((i) => pixel[i]! * a + background[i]! * (1 - a));
  const [hi, lo] = [luminance(fogged), luminance(background)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

describe('the map without its tiles', () => {
  let session: PageSession;
  let tilesReachable = false;
  before(async () => {
    session = await openPage({
      outside: [
        {
          match: TILE_HOSTS,
          handle: (route) =>
            tilesReachable ? route.fulfill({ status: 200, contentType: 'image/png', body: GREY_TILE_PNG }) : route.abort('internetdisconnected'),
        },
      ],
    });
    const ride = Array.from({ length: 120 }, (_, i) => [47.26 + i * 0.0002, 11.39 + i * 0.0003] as [number, number]);
    await loadThroughInput(session.page, [file('ride.gpx', gpx({ name: 'Ride', segments: [ride] }))]);
    await session.page.evaluate(() => (window as any).toggleFogSidebar());
    await session.page.locator('#fog-enable-cb').check();
    await session.page.evaluate(async () => {
      (window as any).talvenorPage.mapView.map.setView([47.272, 11.408], 15, { animate: false });
      await (window as any).FOW.model.whenIdle();
    });
  });
  after(async () => {
    await session.close();
  });

  const notes = () => session.page.locator('.map-tiles-note');
  const background = () =>
    session.page.evaluate(() => getComputedStyle(document.getElementById('map')!).backgroundColor.match(/\d+/g)!.map(Number));

  test('one note says so, however many tiles fail, and no toast about it', async () => {
    await notes().first().waitFor();
    // Panning asks for more tiles, which fail too.
    await session.page.evaluate(() => (window as any).talvenorPage.mapView.map.panBy([600, 300], { animate: false }));
    await session.page.waitForTimeout(300);
    assert.equal(await notes().count(), 1);
    assert.equal(await notes().textContent(), 'Map tiles cannot be reached: tracks and overlays are shown without the map.');
    assert.equal(await session.page.locator('.toast', { hasText: /tile/i }).count(), 0);
    await session.page.evaluate(() => (window as any).talvenorPage.mapView.map.setView([47.272, 11.408], 15, { animate: false }));
  });

  test('the fog stays readable over the plain background, and clear over the ride', async () => {
    const fogged = await fogAt(session, 47.272, 11.42);
    assert.ok(contrastOverBackground(fogged, await background()) >= 2, `fog ${fogged.join(',')} over the background`);
    assert.equal((await fogAt(session, 47.272, 11.408))[3], 0, 'on the ride');
  });

  test('once tiles arrive again, the note goes and the fog darkens the tiles again', async () => {
    tilesReachable = true;
    await session.page.evaluate(() => (window as any).talvenorPage.mapView.map.panBy([512, 0], { animate: false }));
    await notes().waitFor({ state: 'detached' });
    // The fog is drawn again once the page has learnt that tiles arrive.
    await session.page.waitForFunction(() => {
      const canvas = document.querySelector<HTMLCanvasElement>('canvas.fog-layer-canvas');
      return canvas?.getContext('2d')!.getImageData(0, 0, 1, 1).data[0] === 15;
    });
    const fogged = await fogAt(session, 47.272, 11.42);
    assert.deepEqual(fogged.slice(0, 3), [15, 23, 42]);
  });
});
