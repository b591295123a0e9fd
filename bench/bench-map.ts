// Years of rides on one map, in Chromium (prints figures, asserts nothing):
//  - the intake of one archive of many rides (the generated ZIP of 1,000): time to the last row
//    and line, and the longest task that held the page's thread meanwhile;
//  - the map's frames while it is dragged and wheel-zoomed around the town with the most rides
//    (see map-frames.ts), with the track lines only and with the fog on at its finest hexes, with
//    all those rides and with one;
//  - the memory the page holds per point: after the intake, after the gestures over the lines and
//    after those with the fog;
//  - the track list's frames while it scrolls through every row.
//
//   node --import tsx bench/bench-map.ts ZIP_FILE   (TALVENOR_PAGE_DIR: the built page)
//
// With TALVENOR_BENCH_PROFILE=DIR each gesture runs under the CPU profiler and its profile is
// written to DIR (open it in Chromium's developer tools), its busiest functions printed.
import { mkdir, stat } from 'node:fs/promises';
import { loadavg } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { openPage } from '../tests/e2e/harness.ts';
import { installRecorder, localTiles, median, ms, printFrames, recordGesture, type Gesture } from './map-frames.ts';
import { heldBytes, intakeToLastLine, longestTask, watchLongTasks, zipEntryCount } from './page-intake.ts';

const zip = path.resolve(process.argv[2] ?? 'build/bench/corpus-zip/rides-1000.zip');
const profileDir = process.env['TALVENOR_BENCH_PROFILE'];
const FINEST_FOG = '11';


// The view the gestures start from: the town with the most rides, seen whole.
async function startView(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const { library, mapView } = (window as any).talvenorPage;
    const towns = new Map<string, [number, number][]>();
    for (const t of library.tracks()) {
      const town = String(t.name).replace(/^.* around /, '');
      towns.set(town, [...(towns.get(town) ?? []), [t.points.lat[0], t.points.lon[0]]]);
    }
    const starts = [...towns.values()].sort((a, b) => b.length - a.length)[0]!;
    const centre = [starts.reduce((a, p) => a + p[0], 0) / starts.length, starts.reduce((a, p) => a + p[1], 0) / starts.length];
    mapView.map.setView(centre, 11, { animate: false });
    await mapView.linesDrawn();
  });
}

async function gestures(page: Page, label: string): Promise<void> {
  const cdp = profileDir ? await page.context().newCDPSession(page) : undefined;
  for (const gesture of ['drag', 'zoom'] as Gesture[]) {
    await startView(page);
    const file = cdp ? path.join(profileDir!, `${label.replace(/[^a-z0-9]+/gi, '-')}-${gesture}.cpuprofile`) : '';
    const figures = await recordGesture(page, gesture, cdp ? { cdp, file } : undefined);
    printFrames(`  ${gesture === 'drag' ? 'drag 2 × 480 px' : 'wheel zoom 11→14→11'}`, figures);
  }
  await cdp?.detach();
}

async function fog(page: Page, on: boolean): Promise<void> {
  await page.evaluate(
    async ({ on, resolution }) => {
      const fog = (window as any).FOW;
      fog.setResolution(resolution);
      fog.onEnableToggle(on);
      await fog.model.whenIdle();
    },
    { on, resolution: FINEST_FOG },
  );
}

// The page's script heap and array buffers after garbage collection, per point loaded.
async function memoryPerPoint(page: Page, when: string): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  const held = await heldBytes(cdp);
  await cdp.detach();
  const points = await page.evaluate(() => (window as any).talvenorPage.library.tracks().reduce((s: number, t: any) => s + t.points.lat.length, 0));
  console.log(`  memory held ${when}: ${(held / 1e6).toFixed(0)} MB for ${points} points = ${(held / points).toFixed(1)} bytes per point`);
}

async function scenarios(page: Page, rides: string): Promise<void> {
  const load = () => loadavg()[0]!.toFixed(2);
  // The fog's hexes are built whether it shows or not: built first, so that no build runs
  // beneath the gestures.
  const t0 = Date.now();
  await fog(page, false);
  const built = `${((Date.now() - t0) / 1000).toFixed(1)} s`;
  console.log(`${rides}, track lines only (load ${load()}):`);
  await gestures(page, `${rides} lines`);
  await memoryPerPoint(page, 'after these gestures (the fog built but off)');
  await fog(page, true);
  console.log(`${rides}, fog on at resolution ${FINEST_FOG} (its hexes built in ${built}; load ${load()}):`);
  await gestures(page, `${rides} fog`);
  await memoryPerPoint(page, 'after these gestures');
  await fog(page, false);
}

if (profileDir) await mkdir(profileDir, { recursive: true });
const rides = await zipEntryCount(zip);
const session = await openPage({ width: 1600, height: 1000 });
const { page } = session;
try {
  page.on('dialog', (d) => void d.accept());
  // tsx names the functions it compiles through a helper that the page does not have.
  await page.evaluate('window.__name = (f) => f;');
  await localTiles(page);
  await installRecorder(page);
  await watchLongTasks(page);
  const intakeMs = await intakeToLastLine(page, [zip], rides);
  const longest = await longestTask(page);
  console.log(`intake of ${rides} rides (${((await stat(zip)).size / 1e6).toFixed(0)} MB ZIP) to the last row and line: ${(intakeMs / 1000).toFixed(1)} s; longest task ${longest.toFixed(0)} ms`);
  await memoryPerPoint(page, 'after the intake');
  console.log(
    'map frames, from the gesture until every line is drawn: the main thread\'s work per frame (the page\'s own cost; a frame is late past 16.7 ms),\n' +
      'the display compositor\'s (software here: it bounds the frame rate whatever the page does), and the time between frames; window 1600 × 1000, base tiles from a data: address',
  );

  await scenarios(page, `${rides} rides`);

  // The list scrolled through every row, a screenful a frame.
  const scroll = await page.evaluate(async () => {
    const list = document.getElementById('track-list')!;
    const frames: number[] = [];
    let last = performance.now();
    for (let top = 0; top < list.scrollHeight - list.clientHeight; top += list.clientHeight) {
      list.scrollTop = top;
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      frames.push(now - last);
      last = now;
    }
    return { frames, rows: document.querySelectorAll('.track-item').length };
  });
  console.log(`track list scrolled through ${rides} rows a screenful a frame: frame median ${ms(median(scroll.frames))}, slowest ${ms(Math.max(...scroll.frames))} (${scroll.rows} rows in the page)`);

  // The same gestures with one ride.
  await page.evaluate(async () => {
    const { library, mapView } = (window as any).talvenorPage;
    library.replace(library.tracks().slice(0, 1));
    await mapView.linesDrawn();
  });
  await scenarios(page, '1 ride');
  if (session.errors.length) console.log('page errors:', session.errors.slice(0, 5));
} finally {
  await session.close();
}
