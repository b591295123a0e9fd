// Years of rides on one map, in Chromium (prints figures, asserts nothing):
//  - the intake of one archive of many rides (the generated ZIP of 1,000): time to the last row
//    and line, and the longest task that held the page's thread meanwhile;
//  - map jumps (set a view, then two frames) and pans (by 200 pixels, then one frame) with all
//    those rides and with one: median and slowest, and the time until every line of the new view
//    is drawn;
//  - the track list's frames while it scrolls through every row.
//
//   node --import tsx bench/bench-map.ts ZIP_FILE   (TALVENOR_PAGE_DIR: the built page)
import { stat } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { openPage } from '../tests/e2e/harness.ts';
import { intakeToLastLine, longestTask, watchLongTasks, zipEntryCount } from './page-intake.ts';

const zip = path.resolve(process.argv[2] ?? 'build/bench/corpus-zip/rides-1000.zip');

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const ms = (value: number) => `${value.toFixed(1)} ms`;

// Jumps and pans over the views, measured in the page.
async function moves(page: Page, label: string): Promise<void> {
  const figures = await page.evaluate(async () => {
    const { mapView, library } = (window as any).talvenorPage;
    const map = mapView.map;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    // Views at the rides' starts, at zooms from region to street.
    const starts = library.tracks().map((t: any) => [t.points.lat[0], t.points.lon[0]]);
    const jumps: number[] = [];
    const drawn: number[] = [];
    for (let i = 0; i < 40; i++) {
      const center = starts[(i * 7919) % starts.length];
      const zoom = 8 + (i % 7);
      const t0 = performance.now();
      map.setView(center, zoom, { animate: false });
      await frame();
      await frame();
      jumps.push(performance.now() - t0);
      await mapView.linesDrawn();
      drawn.push(performance.now() - t0);
    }
    map.setView(starts[0], 12, { animate: false });
    await mapView.linesDrawn();
    const pans: number[] = [];
    for (let i = 0; i < 40; i++) {
      const t0 = performance.now();
      map.panBy([i % 20 < 10 ? 200 : -200, 0], { animate: false });
      await frame();
      pans.push(performance.now() - t0);
    }
    await mapView.linesDrawn();
    return { jumps, drawn, pans };
  });
  const { jumps, drawn, pans } = figures;
  console.log(`${label}: map jump (set the view, two frames) median ${ms(median(jumps))}, slowest ${ms(Math.max(...jumps))}; every line of the view drawn: median ${ms(median(drawn))}, slowest ${ms(Math.max(...drawn))}`);
  console.log(`${label}: pan by 200 px (one frame) median ${ms(median(pans))}, slowest ${ms(Math.max(...pans))}`);
}

const rides = await zipEntryCount(zip);
const session = await openPage({ width: 1600, height: 1000 });
const { page } = session;
try {
  page.on('dialog', (d) => void d.accept());
  // tsx names the functions it compiles through a helper that the page does not have.
  await page.evaluate('window.__name = (f) => f;');
  await watchLongTasks(page);
  const intakeMs = await intakeToLastLine(page, [zip], rides);
  const longest = await longestTask(page);
  console.log(`intake of ${rides} rides (${((await stat(zip)).size / 1e6).toFixed(0)} MB ZIP) to the last row and line: ${(intakeMs / 1000).toFixed(1)} s; longest task ${longest.toFixed(0)} ms`);

  await moves(page, `${rides} rides`);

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

  // The same moves with one ride.
  await page.evaluate(async () => {
    const { library, mapView } = (window as any).talvenorPage;
    library.replace(library.tracks().slice(0, 1));
    await mapView.linesDrawn();
  });
  await moves(page, '1 ride');
} finally {
  await session.close();
}
