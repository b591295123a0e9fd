// The track lines on the map: drawn into the map's tiles where the Tracks are, at the detail of
// the zoom level, following visibility.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, type PageSession } from './harness.ts';
import { file, gpx } from './gpx-fixtures.ts';

// A winding ride of `count` points one second apart around (lat, lon).
function winding(name: string, lat: number, lon: number, count: number): string {
  const points = Array.from({ length: count }, (_, i) => [lat + 0.01 * Math.sin(i / 50), lon + i * 0.0002] as [number, number]);
  return gpx({ name, segments: [points] });
}

describe('track lines', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
    await session.page.locator('#file-input').setInputFiles([
      file('alps.gpx', winding('Alps', 46.5, 9.5, 2000)),
      file('north.gpx', winding('North', 62, 10, 2000)),
    ]);
    await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
  });
  after(async () => {
    await session.close();
  });

  // Moves the map to the Tracks (all when none are named) and waits until their tiles are drawn.
  const fit = (names?: string[]) =>
    session.page.evaluate(async (chosen) => {
      const { library, mapView } = (window as any).talvenorPage;
      const ids = chosen ? library.tracks().filter((t: any) => chosen.includes(t.name)).map((t: any) => t.id) : undefined;
      await mapView.linesDrawn();
      mapView.fitTracks(ids, false);
      await mapView.linesDrawn();
      const names = new Map(library.tracks().map((t: any) => [t.id, t.name]));
      return { zoom: mapView.map.getZoom(), drawn: mapView.drawnTrackIds().map((id: string) => names.get(id)).sort() };
    }, names);

  // How many pixels of the map's track tiles are painted, in the tiles the map shows (Leaflet keeps
  // a tile hidden until it is told the tile is ready).
  const paintedPixels = () =>
    session.page.evaluate(async () => {
      await (window as any).talvenorPage.mapView.linesDrawn();
      let painted = 0;
      for (const canvas of document.querySelectorAll<HTMLCanvasElement>('.track-lines canvas')) {
        if (getComputedStyle(canvas).visibility !== 'visible') continue;
        const { data } = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height);
        for (let i = 3; i < data.length; i += 4) if (data[i]! > 0) painted++;
      }
      return painted;
    });

  test('only the Tracks that meet the view are drawn', async () => {
    const alps = await fit(['Alps']);
    assert.ok(alps.zoom >= 8, `zoom ${alps.zoom}`);
    assert.deepEqual(alps.drawn, ['Alps']);
    const both = await fit();
    assert.deepEqual(both.drawn, ['Alps', 'North']);
    assert.ok((await paintedPixels()) > 100);
  });

  test('hidden Tracks leave the map; shown again, they come back', async () => {
    await fit(['Alps']);
    const shown = await paintedPixels();
    await session.page.click('#btn-toggle-all-visibility');
    assert.equal(await paintedPixels(), 0);
    await session.page.click('#btn-toggle-all-visibility');
    assert.equal(await paintedPixels(), shown);
    assert.deepEqual(session.errors, []);
  });

  test('tiles shown again after a zoom away are complete, and follow changes made meanwhile', async () => {
    await fit(['Alps']);
    const shown = await paintedPixels();
    const zoomBy = (delta: number) =>
      session.page.evaluate(async (by) => {
        const { mapView } = (window as any).talvenorPage;
        mapView.map.setZoom(mapView.map.getZoom() + by, { animate: false });
        await mapView.linesDrawn();
      }, delta);
    await zoomBy(-2);
    await zoomBy(2);
    assert.equal(await paintedPixels(), shown);
    await zoomBy(-2);
    await session.page.click('#btn-toggle-all-visibility');
    await zoomBy(2);
    assert.equal(await paintedPixels(), 0);
    await session.page.click('#btn-toggle-all-visibility');
    assert.equal(await paintedPixels(), shown);
    assert.deepEqual(session.errors, []);
  });
});
