// Years of rides on one map in the real window (prints figures, asserts nothing): the host's test
// build under WebKitWebDriver on a private X server, as the journeys run it. The archive of many
// rides is chosen in the file input; then the map is dragged and zoomed around the town with the
// most rides, lines only and with the fog on at its finest hexes, and the page records the time
// between its animation frames from each gesture's start until every line and the fog is drawn.
//
// WebKit gives no trace of its frames to a page, and WebKitWebDriver no wheel: the drag is mouse
// events dispatched to the map one animation frame apart (Leaflet handles them as a user's), the
// zoom is Leaflet's animated zoom by one level (what a wheel notch ends in). The test build sends
// outside requests nowhere, so the map shows no base tiles here.
//
//   node --import tsx bench/bench-host-map.ts ZIP_FILE   (TALVENOR_TEST_HOST: the host's test build)
import { loadavg } from 'node:os';
import path from 'node:path';
import { startHost } from '../tests/webkit/harness.ts';
import { median, ms } from './map-frames.ts';
import { zipEntryCount } from './page-intake.ts';
import { descendantCpuSeconds } from './processes.ts';

const zip = path.resolve(process.argv[2] ?? 'build/bench/corpus-zip/rides-1000.zip');
const rides = await zipEntryCount(zip);
const FINEST_FOG = '11';

const load = () => loadavg()[0]!.toFixed(2);

// Runs in the page: the gestures and their frames, left in window.benchHostMap once done.
const GESTURES = `
  const { library, mapView } = window.talvenorPage;
  const map = mapView.map;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const towns = new Map();
  for (const t of library.tracks()) {
    const town = String(t.name).replace(/^.* around /, '');
    towns.set(town, [...(towns.get(town) ?? []), [t.points.lat[0], t.points.lon[0]]]);
  }
  const starts = [...towns.values()].sort((a, b) => b.length - a.length)[0];
  const centre = [starts.reduce((a, p) => a + p[0], 0) / starts.length, starts.reduce((a, p) => a + p[1], 0) / starts.length];
  // Every line and the frames of the fog's layers drawn.
  const drawn = async () => {
    await mapView.linesDrawn();
    await Promise.all(Object.values(window.FOW?.mapLayers ?? {}).map((layer) => layer.idle()));
  };
  const record = async (gesture) => {
    map.setView(centre, 11, { animate: false });
    await drawn();
    const intervals = [];
    let on = true;
    let last = 0;
    const tick = (now) => {
      if (!on) return;
      if (last > 0) intervals.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    await gesture();
    await drawn();
    for (let i = 0; i < 5; i++) await frame();
    on = false;
    return intervals;
  };
  const drag = async () => {
    const box = map.getContainer().getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const mouse = (target, type, dx) =>
      target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x + dx, clientY: y + dx / 3, button: 0, buttons: 1, view: window }));
    for (const direction of [-1, 1]) {
      mouse(map.getPane('mapPane'), 'mousedown', 0);
      for (let i = 1; i <= 40; i++) {
        mouse(document, 'mousemove', direction * i * 12);
        await frame();
      }
      mouse(document, 'mouseup', direction * 40 * 12);
    }
  };
  const zoom = async () => {
    for (const delta of [1, 1, 1, -1, -1, -1]) {
      const ended = new Promise((resolve) => map.once('zoomend', resolve));
      map.setZoom(map.getZoom() + delta);
      await ended;
      await mapView.linesDrawn();
    }
  };
  window.benchHostMap = { drag: await record(drag), zoom: await record(zoom) };
`;

const run = await startHost();
try {
  const { session } = run;
  const started = Date.now();
  const cpuBefore = await descendantCpuSeconds();
  await session.sendKeys('#file-input', zip);
  await session.waitFor(`return window.talvenorPage.library.size === ${rides}`, 1_800_000);
  // (A script may run for 30 s at most: long waits are polled.)
  await session.execute('window.talvenorPage.mapView.linesDrawn().then(() => (window.benchLinesDrawn = true)); return true;');
  await session.waitFor('return window.benchLinesDrawn === true', 600_000);
  const size = await session.execute<string>('return `${window.innerWidth} × ${window.innerHeight}`');
  const cpu = (await descendantCpuSeconds()) - cpuBefore;
  console.log(`real window (${size}): intake of ${rides} rides to the last row and line ${((Date.now() - started) / 1000).toFixed(1)} s, ${cpu.toFixed(1)} CPU-seconds (load ${load()})`);
  // The fog's hexes are built whether it shows or not: built first, so that no build runs beneath
  // the gestures.
  const t0 = Date.now();
  await session.execute(`FOW.setResolution('${FINEST_FOG}'); FOW.model.whenIdle().then(() => (window.benchFogBuilt = true)); return true;`);
  await session.waitFor('return window.benchFogBuilt === true', 1_800_000);
  const built = `${((Date.now() - t0) / 1000).toFixed(1)} s`;
  console.log('time between animation frames from each gesture until every line is drawn (16.7 ms when none is late):');

  const measure = async (label: string) => {
    await session.execute('delete window.benchHostMap; (async () => {' + GESTURES + '})(); return true;');
    const result = await session.waitFor<{ drag: number[]; zoom: number[] }>('return window.benchHostMap', 600_000);
    for (const [gesture, frames] of Object.entries(result)) {
      console.log(
        `  ${label}, ${gesture === 'drag' ? 'drag 2 × 480 px' : 'zoom 11→14→11'}: ${frames.length} frames, median ${ms(median(frames))}, ` +
          `slowest ${ms(Math.max(...frames))}, ${frames.filter((v) => v > 33.4).length} over 33 ms (load ${load()})`,
      );
    }
  };
  await measure(`${rides} rides, lines only`);
  await session.execute('FOW.onEnableToggle(true); return true;');
  console.log(`  (fog at resolution ${FINEST_FOG}: its hexes built in ${built})`);
  await measure(`${rides} rides, fog at resolution ${FINEST_FOG}`);
  // The same with one ride, lines only: what the window costs whatever the rides.
  await session.execute(
    "FOW.onEnableToggle(false); const { library } = window.talvenorPage; library.replace(library.tracks().slice(0, 1)); window.talvenorPage.mapView.linesDrawn().then(() => (window.benchOneRide = true)); return true;",
  );
  await session.waitFor('return window.benchOneRide === true', 600_000);
  await measure('1 ride, lines only');
} finally {
  await run.close();
}
