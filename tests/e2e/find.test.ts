// Finding a ride: the field above the track list narrows the list and the map's lines by name,
// file name and day, counts the matches, and clearing it (✕ or Escape) brings every row back;
// the statistics keep counting every visible ride throughout. Ctrl+F reaches the field.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, type PageSession } from './harness.ts';

// Name, file name, local start (year, month, day) and position of each ride.
const RIDES: [string, string, [number, number, number], number][] = [
  ['Morning Ride', 'garmin-a.gpx', [2023, 6, 14], 45],
  ['Lakeside', 'lake.gpx', [2023, 6, 30], 46],
  ['Evening loop', 'loop.gpx', [2023, 7, 2], 47],
  ['Winter commute', 'commute.gpx', [2024, 1, 5], 48],
];

describe('finding a ride', () => {
  let session: PageSession;
  const page = () => session.page;
  before(async () => {
    session = await openPage();
    await page().evaluate((rides) => {
      const { library } = (window as any).talvenorPage;
      library.add(
        rides.map(([name, fileName, [y, m, d], lat], i) => ({
          fileName,
          name,
          points: {
            lat: Float64Array.of(lat, lat + 0.01),
            lon: Float64Array.of(8, 8.01),
            ele: Float32Array.of(NaN, NaN),
            time: Float64Array.of(NaN, NaN),
            segmentStarts: Uint32Array.of(0, 2),
          },
          measures: {
            pointCount: 2, startTime: new Date(y, m - 1, d, 9).getTime() / 1000, duration: 3600, distance: 1000 * (i + 1), movingTime: 3600,
            movingDistance: 1000 * (i + 1), avgSpeed: 10, maxSpeed: 20, elevationGain: 0, elevationLoss: 0, minElevation: 0, maxElevation: 0,
          },
          fingerprint: `find-${i}`,
        })),
      );
    }, RIDES);
  });
  after(async () => {
    await session.close();
  });

  const names = () => page().locator('.track-name').allTextContents();
  const count = () => page().locator('#track-find-count').textContent();
  // The names of the rides whose lines the map draws, once every tile is drawn.
  const drawn = () =>
    page().evaluate(async () => {
      const { library, mapView } = (window as any).talvenorPage;
      mapView.fitTracks(undefined, false);
      await mapView.linesDrawn();
      const byId = new Map(library.tracks().map((t: any) => [t.id, t.name]));
      return mapView.drawnTrackIds().map((id: string) => byId.get(id)).sort();
    });
  const statistics = () =>
    page().evaluate(() => {
      const { library } = (window as any).talvenorPage;
      return { visible: library.tracks().filter((t: any) => t.visible).length, body: document.getElementById('stats-body')!.textContent };
    });

  test('typed words narrow the list and the map, and the count says how many match', async () => {
    // The statistics panel is drawn while open, after the rides come: open it and wait for it to
    // count all four.
    await page().evaluate(() => (window as any).toggleStatsSidebar());
    await page().waitForFunction(() => document.getElementById('stats-body')!.textContent!.startsWith('Rides4'));
    const before = await statistics();
    assert.deepEqual((await drawn()).length, 4);
    const cases: [string, string[], string][] = [
      ['2023-06', ['Morning Ride', 'Lakeside'], '2 of 4'],
      ['2023-06-14', ['Morning Ride'], '1 of 4'],
      ['2023', ['Morning Ride', 'Lakeside', 'Evening loop'], '3 of 4'],
      ['LOOP', ['Evening loop'], '1 of 4'],
      ['commute.gpx', ['Winter commute'], '1 of 4'],
      ['nowhere', [], '0 of 4'],
    ];
    for (const [query, expected, counted] of cases) {
      await page().fill('#track-find-input', query);
      assert.deepEqual(await names(), expected, query);
      assert.equal(await count(), counted, query);
      assert.deepEqual(await drawn(), [...expected].sort(), `map for ${query}`);
      assert.deepEqual(await statistics(), before, `statistics for ${query}`);
    }
    // The list tells assistive tools how many rows it holds.
    await page().fill('#track-find-input', '2023');
    const sizes = await page().locator('.track-item').evaluateAll((rows) => rows.map((r) => [r.getAttribute('aria-posinset'), r.getAttribute('aria-setsize')]));
    assert.deepEqual(sizes, [['1', '3'], ['2', '3'], ['3', '3']]);
  });

  test('✕ and Escape clear the search and bring every ride back; Ctrl+F finds the field', async () => {
    await page().fill('#track-find-input', 'lake');
    await page().click('#track-find-clear');
    assert.equal((await names()).length, 4);
    assert.equal(await count(), '');
    assert.equal((await drawn()).length, 4);
    assert.ok(await page().locator('#track-find-clear').isHidden());

    await page().locator('#track-list').focus();
    await page().keyboard.press('Control+f');
    assert.equal(await page().evaluate(() => document.activeElement?.id), 'track-find-input');
    await page().keyboard.type('winter');
    assert.deepEqual(await names(), ['Winter commute']);
    await page().keyboard.press('Escape');
    assert.equal(await page().inputValue('#track-find-input'), '');
    assert.equal((await names()).length, 4);
    assert.equal((await drawn()).length, 4);
    assert.equal(await page().getAttribute('#track-find-input', 'title'), 'Find a ride by name, file name or day (Ctrl+F)');
  });
});
