// The cell maps in the page: the start state of buttons and legends, one map at a time, figures
// and end labels once computed, the same figures when switched off and on again, hidden tracks
// left out, and the popup of a clicked cell naming its rides.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loadThroughInput, openPage, type PageSession } from './harness.ts';
import { file, gpx } from './gpx-fixtures.ts';

// A ride north-east from (lat, lon): `count` points about 30 m apart, one a second (about 100 km/h:
// fixtures ride fast), its elevation rising a metre a point.
function path(lat: number, lon: number, count = 60): [number, number][] {
  return Array.from({ length: count }, (_, i) => [lat + i * 0.0002, lon + i * 0.0003] as [number, number]);
}

// The same ride without times or elevations.
function bare(name: string, points: [number, number][]): string {
  const pts = points.map(([lat, lon]) => `<trkpt lat="${lat}" lon="${lon}"></trkpt>`).join('');
  return `<?xml version="1.0"?><gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>${name}</name><trkseg>${pts}</trkseg></trk></gpx>`;
}

const KINDS = ['freq', 'speed', 'elev'] as const;
type Kind = (typeof KINDS)[number];
const GLOBALS: Record<Kind, string> = { freq: 'FREQ', speed: 'SPEED', elev: 'ELEV' };

interface LegendView {
  active: boolean;
  visible: boolean;
  ends: [string, string];
  figures: Record<string, string>;
  onMap: boolean;
  drawn: number | undefined;
}

async function legend(session: PageSession, kind: Kind): Promise<LegendView> {
  return session.page.evaluate(
    async ({ kind, name }) => {
      const control = (window as any)[name];
      await control.layer.idle();
      const map = (window as any).talvenorPage.mapView.map;
      const rows = [...document.querySelectorAll(`#${kind}-stats-box .freq-stat-row`)];
      return {
        active: document.getElementById(`${kind}-toggle-btn`)!.classList.contains('active'),
        visible: document.getElementById(`${kind}-legend`)!.classList.contains('visible'),
        ends: [`${kind}-leg-min`, `${kind}-leg-max`].map((id) => document.getElementById(id)!.textContent),
        figures: Object.fromEntries(rows.map((r) => [r.firstElementChild!.textContent, r.querySelector('.freq-stat-val')!.textContent])),
        onMap: map.hasLayer(control.layer),
        drawn: control.layer.lastFrame?.drawn,
      } as any;
    },
    { kind, name: GLOBALS[kind] },
  );
}

const toggle = (session: PageSession, kind: Kind) => session.page.evaluate((name) => (window as any)[name].toggle(), GLOBALS[kind]);
const idle = (session: PageSession) => session.page.evaluate(() => (window as any).FOW.model.whenIdle());

describe('cell maps', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('start off, with their legends hidden, the start labels and every figure "-"', async () => {
    const starts: Record<Kind, [string, string]> = { freq: ['Low', 'High'], speed: ['Slow', 'Fast'], elev: ['Flat', 'Steep'] };
    for (const kind of KINDS) {
      const view = await legend(session, kind);
      assert.deepEqual([view.active, view.visible, view.onMap], [false, false, false], kind);
      assert.deepEqual(view.ends, starts[kind]);
      assert.ok(Object.values(view.figures).every((v) => v === '-'), `${kind}: ${JSON.stringify(view.figures)}`);
    }
    assert.equal(await session.page.locator('#freq-legend').isVisible(), false);
  });

  describe('with two rides on one road, one of them also beyond it, and a ride without times elsewhere', () => {
    before(async () => {
      await loadThroughInput(session.page, [
        file('morning.gpx', gpx({ name: 'Morning', segments: [path(47.26, 11.39, 40)] })),
        file('evening.gpx', gpx({ name: 'Evening &lt;b&gt;ride&lt;/b&gt;', segments: [path(47.26, 11.39, 80)], start: '2024-05-02T18:00:00Z' })),
        file('bare.gpx', bare('Bare', path(46.5, 8.0))),
      ]);
      await idle(session);
      await session.page.evaluate(() => (window as any).talvenorPage.mapView.map.setView([47.262, 11.393], 15, { animate: false }));
    });

    test('the HeatMap counts rides per cell and shows its scale and figures', async () => {
      await toggle(session, 'freq');
      const view = await legend(session, 'freq');
      assert.deepEqual([view.active, view.visible, view.onMap], [true, true, true]);
      assert.ok(view.drawn! > 0);
      assert.equal(view.figures['Max visits'], '2');
      const cells = Number(view.figures['Visited cells']);
      assert.ok(cells > Number(view.figures['Visited once']) && Number(view.figures['Visited once']) > 0);
      assert.equal(view.figures['Visited 10+×'], '0');
      assert.deepEqual(view.ends, ['1', '2 rides']);
    });

    test('one map at a time: the SpeedMap switches the HeatMap off; the untimed ride adds no speed', async () => {
      const heat = (await legend(session, 'freq')).figures;
      await toggle(session, 'speed');
      const [freq, speed] = [await legend(session, 'freq'), await legend(session, 'speed')];
      assert.deepEqual([freq.active, freq.visible, freq.onMap], [false, false, false]);
      assert.deepEqual([speed.active, speed.visible, speed.onMap], [true, true, true]);
      assert.match(speed.figures['Avg speed']!, /^\d+\.\d km\/h$/);
      assert.match(speed.ends[1], /^\d+(\.\d)? km\/h$/);
      // Only the two timed rides give speeds: fewer cells than all visited ones.
      const bareCells = Number(heat['Visited cells']) - Number(speed.figures['Cells with data']);
      assert.ok(bareCells > 0, `${JSON.stringify(heat)} / ${JSON.stringify(speed.figures)}`);
      assert.deepEqual(freq.ends, ['1', '2 rides'], 'labels stay as computed');
    });

    test('switched off and on again, a map shows the same figures', async () => {
      const first = await legend(session, 'speed');
      await toggle(session, 'speed');
      assert.equal((await legend(session, 'speed')).onMap, false);
      await toggle(session, 'speed');
      const again = await legend(session, 'speed');
      assert.deepEqual([again.figures, again.ends, again.drawn], [first.figures, first.ends, first.drawn]);
      await toggle(session, 'speed');
    });

    test('hidden tracks are left out at once', async () => {
      await toggle(session, 'freq');
      const id = await session.page.evaluate(() => (window as any).talvenorPage.library.tracks()[0].id);
      await session.page.evaluate((id) => (window as any).talvenorPage.library.setVisible(id, false), id);
      assert.equal((await legend(session, 'freq')).figures['Max visits'], '1');
      await session.page.evaluate((id) => (window as any).talvenorPage.library.setVisible(id, true), id);
      assert.equal((await legend(session, 'freq')).figures['Max visits'], '2');
    });

    test('a click on a cell lists the rides through it; a click on a name selects that ride', async () => {
      const { page } = session;
      const at = await page.evaluate(() => {
        const map = (window as any).talvenorPage.mapView.map;
        const point = map.latLngToContainerPoint([47.26 + 10 * 0.0002, 11.39 + 10 * 0.0003]);
        const box = map.getContainer().getBoundingClientRect();
        return { x: box.left + point.x, y: box.top + point.y };
      });
      await page.mouse.click(at.x, at.y);
      const popup = page.locator('.cell-popup');
      await popup.waitFor();
      assert.deepEqual(await popup.locator('.cell-popup-ride').allTextContents(), ['Morning', 'Evening <b>ride</b>']);
      assert.match((await popup.textContent())!, /Rides\s*2/);
      await popup.locator('.cell-popup-ride', { hasText: 'Evening' }).click();
      const selected = await page.locator('.track-item.active .track-name').textContent();
      assert.equal(selected, 'Evening <b>ride</b>');
      await toggle(session, 'freq');
      // The popup closes with its map (after its fade).
      await popup.waitFor({ state: 'detached', timeout: 10000 });
    });
  });

  test('nothing went wrong in the page', () => {
    assert.deepEqual(session.errors, []);
  });
});
