// The user's journeys in the product's own web view (WebKitGTK), driven through WebDriver: the
// start screen, loading files through the file input, the fog panel with a change of hex size,
// its selects painted in the theme's colours, the map and its fog without tiles, typed days of the
// custom range, the stats bar's reserved height and the track details, and saving a profile, whose
// outcome the host reports back to the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { formatKm } from '../../web/scripts/rides/format.ts';
import { ride } from '../e2e/gpx-fixtures.ts';
import { startHost, type HostRun } from './harness.ts';
import { KEY } from './webdriver.ts';
import { contrast, luminance, paintedColours, parseRgb, type Rgb } from './paint.ts';

// A ride north-east from (lat, lon): enough points to cross several hexes at every size.
function longRide(name: string, lat: number, lon: number, start: string): string {
  const points = Array.from({ length: 120 }, (_, i) => [lat + i * 0.0002, lon + i * 0.0003] as const);
  const t0 = Date.parse(start);
  const body = points
    .map(([la, lo], i) => `<trkpt lat="${la.toFixed(6)}" lon="${lo.toFixed(6)}"><time>${new Date(t0 + i * 1000).toISOString()}</time></trkpt>`)
    .join('');
  return `<?xml version="1.0"?><gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>${name}</name><trkseg>${body}</trkseg></trk></gpx>`;
}

describe('journeys in the real web view', () => {
  let run: HostRun;
  before(async () => {
    run = await startHost();
  });
  after(async () => {
    await run?.close();
  });

  test('the start screen: themed, with the tool stack, the logo and the drop zone', async () => {
    const { session } = run;
    assert.equal(await session.title(), 'Talvenor V0.7.3');
    // The start screen shows once the kept library has been read and found empty.
    const view = await session.execute<Record<string, unknown>>(`
      await window.talvenorPage.store;
      const logo = document.querySelector('.drop-logo');
      return {
        background: getComputedStyle(document.body).backgroundColor,
        dropOverlay: document.getElementById('drop-overlay').className,
        toolButtons: document.querySelectorAll('.left-toggle-btn').length > 5,
        logo: logo.complete && logo.naturalWidth > 0,
        bridge: typeof window.talvenor.downloads.outcome,
        agent: navigator.userAgent.split(' ').slice(-2).join(' '),
        credit: document.querySelector('.leaflet-control-attribution a[href="https://www.openstreetmap.org/copyright"]')?.textContent,
      };`);
    assert.deepEqual(view, {
      background: 'rgb(15, 17, 23)',
      dropOverlay: 'visible',
      toolButtons: true,
      logo: true,
      bridge: 'function',
      // Tile servers and Overpass see who asks, and where the project is.
      agent: 'Talvenor/0.7.3 (+https://code.example.org/marrowen/talvenor)',
      credit: 'OpenStreetMap contributors',
    });
  });

  test('files chosen through the file input become tracks', async () => {
    const { session, scratch } = run;
    const files = [
      ['morning.gpx', longRide('Morning loop', 50.08, 14.42, '2024-05-01T07:00:00Z')],
      ['evening.gpx', longRide('Evening loop', 50.1, 14.45, '2024-05-02T18:00:00Z')],
      ['short.gpx', ride('Short one', 50.2, 14.5, '2024-05-03T08:00:00Z')],
    ] as const;
    const paths = [];
    for (const [name, text] of files) {
      const file = path.join(scratch, name);
      await writeFile(file, text);
      paths.push(file);
    }
    await session.sendKeys('#file-input', paths.join('\n'));
    await session.waitFor("return document.getElementById('stat-files').textContent === '3'");
    const view = await session.execute<Record<string, unknown>>(`return {
      segments: document.getElementById('stat-segments').textContent,
      names: [...document.querySelectorAll('.track-name')].map((e) => e.textContent).sort(),
      dropOverlay: document.getElementById('drop-overlay').classList.contains('hidden'),
    };`);
    assert.deepEqual(view, { segments: '3', names: ['Evening loop', 'Morning loop', 'Short one'], dropOverlay: true });
    // Their lines are painted into map tiles that the map shows.
    const painted = await session.execute<number>(`await window.talvenorPage.mapView.linesDrawn();
      let painted = 0;
      for (const canvas of document.querySelectorAll('.track-lines canvas')) {
        if (getComputedStyle(canvas).visibility !== 'visible') continue;
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted++;
      }
      return painted;`);
    assert.ok(painted > 100, `${painted} painted pixels of track lines in shown tiles`);
  });

  test('Ctrl+F reaches the search field, a day narrows the list, and Escape brings every ride back', async () => {
    const { session } = run;
    // The faded drop overlay is out of sight, so Tab finds none of its buttons.
    await session.waitFor("return getComputedStyle(document.getElementById('drop-overlay')).visibility === 'hidden'");
    await session.press(KEY.control, 'f');
    await session.waitFor("return document.activeElement.id === 'track-find-input'");
    await session.sendKeys('#track-find-input', '2024-05-02');
    const found = await session.execute<Record<string, unknown>>(`return {
      names: [...document.querySelectorAll('.track-name')].map((e) => e.textContent),
      count: document.getElementById('track-find-count').textContent,
    };`);
    assert.deepEqual(found, { names: ['Evening loop'], count: '1 of 3' });
    await session.press(KEY.escape);
    await session.waitFor("return document.querySelectorAll('.track-name').length === 3 && document.getElementById('track-find-input').value === ''");
  });

  test('the fog panel: enabled, then a smaller hex size', async () => {
    const { session } = run;
    await session.click('#fog-toggle-btn');
    // Controls take clicks once the panel has slid into place.
    await session.waitFor(`const panel = document.getElementById('fog-sidebar');
      return panel.classList.contains('open') && panel.getAnimations().length === 0;`);
    await session.click('#fog-enable-cb');
    await session.waitFor("return document.querySelectorAll('#fog-stats .stat-row').length > 0");
    const hexesAt = (resolution: string) =>
      session.waitFor<string>(`
        await window.FOW.model.whenIdle();
        if (!document.getElementById('fog-range-info').textContent.includes('resolution-${resolution} cell')) return '';
        const row = [...document.querySelectorAll('#fog-stats .stat-row')]
          .find((r) => /hex/i.test(r.querySelector('.stat-row-label').textContent));
        return row ? row.querySelector('.stat-row-value').textContent : '';`);
    const medium = Number((await hexesAt('9')).replace(/\D/g, ''));
    await session.click('#fog-resolution-select option[value="10"]');
    const small = Number((await hexesAt('10')).replace(/\D/g, ''));
    assert.equal(await session.execute("return document.getElementById('fog-resolution-select').value"), '10');
    assert.ok(medium > 0 && small > medium, `${medium} hexes at 9, ${small} at 10`);
    // The panel's figure is the fog's own count of discovered hexes.
    assert.equal(small, await session.execute<number>('return window.FOW.model.figures().discovered'));
  });

  test('selects are painted dark with light text, not as light system widgets', async () => {
    const { session } = run;
    for (const css of ['#track-sort-select', '#fog-resolution-select', '#fog-range-filter']) {
      const style = await session.execute<{ background: string; color: string; appearance: string }>(
        `const style = getComputedStyle(document.querySelector(${JSON.stringify(css)}));
        return { background: style.backgroundColor, color: style.color, appearance: style.appearance };`,
      );
      const computed = { background: parseRgb(style.background), text: parseRgb(style.color) };
      const painted = await paintedColours(session, css);
      for (const [what, colours] of [['computed', computed], ['painted', painted]] as const) {
        const detail = `${css} ${what}: background ${colours.background.join(',')}, text ${colours.text.join(',')}`;
        assert.ok(luminance(colours.background) < 0.05, `dark background, ${detail}`);
        assert.ok(luminance(colours.text) > 0.5, `light text, ${detail}`);
        assert.ok(contrast(colours.background, colours.text) >= 7, `contrast, ${detail}`);
      }
      assert.equal(style.appearance, 'none', `${css} draws its own arrow`);
    }
  });

  test('without tiles (the test build reaches no network) one note says so and the fog stays readable', async () => {
    const { session } = run;
    const note = await session.waitFor<{ count: number; text: string }>(`
      const notes = document.querySelectorAll('.map-tiles-note');
      return notes.length && { count: notes.length, text: notes[0].textContent };`);
    assert.deepEqual(note, { count: 1, text: 'Map tiles cannot be reached: tracks and overlays are shown without the map.' });
    // The fog is on (see above). Its canvas reaches beyond the view, where no ride passed: its most
    // fogged pixel is fog; cleared ground shows the map's background.
    const { background, corner } = await session.waitFor<{ background: string; corner: number[] }>(`
      await window.FOW.mapLayers.fog.idle();
      const canvas = document.querySelector('canvas.fog-layer-canvas');
      if (!canvas) return false;
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let most = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > data[most + 3]) most = i - 3;
      return {
        background: getComputedStyle(document.getElementById('map')).backgroundColor,
        corner: Array.from(data.slice(most, most + 4)),
      };`);
    const cleared = parseRgb(background);
    const alpha = corner[3]! / 255;
    const fogged = cleared.map((c, i) => Math.round(corner[i]! * alpha + c * (1 - alpha))) as unknown as Rgb;
    assert.ok(contrast(fogged, cleared) >= 2, `fog ${fogged.join(',')} over the background ${cleared.join(',')}`);
  });

  test('the custom range: empty days look empty, typed days count', async () => {
    const { session } = run;
    await session.click('#fog-range-filter option[value="custom"]');
    const fields = () =>
      session.execute<{ value: string; empty: boolean; invalid: boolean }[]>(`
        return ['fog-range-from', 'fog-range-to'].map((id) => {
          const field = document.getElementById(id);
          return { value: field.value, empty: field.matches(':placeholder-shown'), invalid: field.getAttribute('aria-invalid') === 'true' };
        });`);
    assert.deepEqual(await fields(), [
      { value: '', empty: true, invalid: false },
      { value: '', empty: true, invalid: false },
    ]);
    const inRange = () =>
      session.waitFor<string>(`
        await window.FOW.model.whenIdle();
        const box = document.getElementById('fog-range-stats');
        const row = [...box.querySelectorAll('.stat-row')].find((r) => r.querySelector('.stat-row-label').textContent === 'Tracks in range');
        return row ? row.querySelector('.stat-row-value').textContent : box.textContent;`);
    assert.equal(await inRange(), '3');
    const ENTER = '\uE007';
    await session.sendKeys('#fog-range-from', `2024-5-2${ENTER}`);
    assert.deepEqual((await fields())[0], { value: '2024-05-02', empty: false, invalid: false });
    assert.equal(await inRange(), '2');
    await session.sendKeys('#fog-range-to', `soon${ENTER}`);
    assert.deepEqual((await fields())[1], { value: 'soon', empty: false, invalid: true });
    assert.equal(await inRange(), 'Type each day as YYYY-MM-DD, for example 2024-05-01.');
    await session.clear('#fog-range-to');
    await session.clear('#fog-range-from');
    await session.click('#fog-range-filter option[value="all"]');
  });

  test('the stats bar reserves its final height, and a row opens the track details with their charts', async () => {
    const { session } = run;
    // Section 2 first: the buttons ride on the bar as section 1 grows, so a click after it could
    // land where a button was.
    await session.click('#surface-stats-bar-more-btn');
    await session.click('#surface-stats-bar-toggle-btn');
    // Read at once, while section 1 is still opening: the stored height is already the final one.
    const early = await session.execute<string>("return getComputedStyle(document.getElementById('workspace')).getPropertyValue('--stats-bar-h')");
    const settled = await session.waitFor<{ reserved: string; bar: number; totals: string; distance: string; metres: number }>(`
      const bar = document.getElementById('surface-stats-bar');
      if (bar.getAnimations({ subtree: true }).length) return null;
      const total = (label) => [...document.querySelectorAll('#surface-stats-bar-global .stats-bar-flat-item')]
        .find((i) => i.querySelector('.stat-row-label').textContent === label)?.querySelector('.stat-row-value').textContent;
      // The section's rows are drawn as it opens: wait for them.
      if (total('Rides') === undefined) return null;
      return {
        reserved: getComputedStyle(document.getElementById('workspace')).getPropertyValue('--stats-bar-h'),
        bar: bar.getBoundingClientRect().height,
        totals: total('Rides'),
        distance: total('Distance'),
        metres: window.talvenorPage.library.tracks().reduce((s, t) => s + t.measures.distance, 0),
      };`);
    assert.equal(settled.reserved, `${settled.bar}px`);
    assert.equal(early, settled.reserved);
    assert.equal(settled.totals, '3');
    assert.equal(settled.distance, formatKm(settled.metres), 'the total is the library\'s own sum');
    await session.click('#surface-stats-bar-more-btn');
    await session.click('#surface-stats-bar-toggle-btn');

    await session.execute("[...document.querySelectorAll('.track-row')].find((r) => r.textContent.includes('Morning loop')).click()");
    const flyout = await session.waitFor<{ title: string; charts: number; quality: string }>(`
      const flyout = document.getElementById('track-detail-flyout');
      const quality = document.querySelector('.track-flyout-quality');
      if (!flyout.classList.contains('visible') || !quality || quality.textContent.startsWith('Checking')) return null;
      return {
        title: document.getElementById('track-flyout-title').textContent,
        charts: document.querySelectorAll('#track-flyout-body canvas').length,
        quality: quality.textContent,
      };`);
    assert.deepEqual(flyout, { title: 'Morning loop', charts: 1, quality: 'No elevations recorded.' });
    const detail = await session.execute<{ shown: string; metres: number }>(`
      const row = [...document.querySelectorAll('#track-flyout-body .stat-row')].find((r) => r.querySelector('.stat-row-label').textContent === 'Distance');
      return {
        shown: row.querySelector('.stat-row-value').textContent,
        metres: window.talvenorPage.library.tracks().find((t) => t.name === 'Morning loop').measures.distance,
      };`);
    assert.equal(detail.shown, formatKm(detail.metres));
    await session.click('.track-flyout-close');
    assert.equal(await session.execute("return document.getElementById('track-detail-flyout').classList.contains('visible')"), false);
  });

  test('saving a profile writes the file and says so once it is written', async () => {
    const { session, downloads } = run;
    await session.click('#btn-save-profile');
    const toast = await session.waitFor<string>(
      "const t = [...document.querySelectorAll('.toast')].find((e) => /profile/i.test(e.textContent)); return t ? t.className + ': ' + t.textContent : '';",
    );
    const saved = (await readdir(downloads)).filter((name) => /^talvenor-profile-\d{4}-\d\d-\d\d\.json$/.test(name));
    assert.equal(saved.length, 1, `downloads: ${saved.join(', ')}`);
    assert.equal(toast, `toast success: Profile saved with 3 tracks as ${saved[0]}.`);
    const profile = JSON.parse(await readFile(path.join(downloads, saved[0]!), 'utf8'));
    assert.equal(profile.tracks.length, 3);
  });
});
