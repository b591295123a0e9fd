// Outside input at hostile sizes: the file names of Save GPX for many rides named alike, the
// listing of a ZIP of 100,000 rides and "Stop" during it, a ZIP holding eight large archives, and
// a file far too large to be a profile. Prints figures; checks nothing.
//
//   TALVENOR_PAGE_DIR=build/page node --import tsx bench/bench-hostile-input.ts [WORK_DIR] [NESTED_MB]
//
// 1. In node: uniqueFileNames over 20,000 and 50,000 names alike.
// 2. In Chromium, with the built page (files chosen in the file input, read from WORK_DIR):
//    - a ZIP of 100,000 one-point rides: the time until the listing is done (the count of found
//      files shown meanwhile), then "Stop": the time until the batch has ended;
//    - a ZIP of eight archives of NESTED_MB MiB each (default 200), each a ride and padding: what
//      loads, what is refused, the longest task, the browser's peak resident memory;
//    - a profile file of 1 GiB (sparse): the time to its message and the peak memory.
import { mkdir, truncate, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import JSZip from 'jszip';
import type { Page } from 'playwright-core';
import { uniqueFileNames } from '../web/scripts/core/file-names.ts';
import { openPage } from '../tests/e2e/harness.ts';
import { longestTask, watchLongTasks } from './page-intake.ts';
import { descendants } from './processes.ts';

const workDir = path.resolve(process.argv[2] ?? 'build/bench/hostile');
const nestedMiB = Number(process.argv[3] ?? 200);
const MIB = 1024 * 1024;

const ms = (t: number) => `${t.toFixed(0)} ms`;
const mib = (bytes: number) => `${Math.round(bytes / MIB).toLocaleString('en-US')} MiB`;

function names(): void {
  for (const count of [20_000, 50_000]) {
    const stems = Array.from({ length: count }, (_, i) => (i % 2 ? 'Ride' : 'ride'));
    const t0 = performance.now();
    uniqueFileNames(stems, 'gpx');
    console.log(`Save GPX names, ${count.toLocaleString('en-US')} alike: ${ms(performance.now() - t0)}`);
  }
}

const ride = (i: number) =>
  `<gpx version="1.1"><trk><name>R${i}</name><trkseg><trkpt lat="${(40 + i / 1e5).toFixed(6)}" lon="10"/></trkseg></trk></gpx>`;

async function writeZip(file: string, fill: (zip: JSZip) => void, compression: 'STORE' | 'DEFLATE'): Promise<string> {
  const zip = new JSZip();
  fill(zip);
  await writeFile(file, await zip.generateAsync({ type: 'uint8array', compression }));
  return file;
}

// Samples the resident memory of the browser's processes until stopped; gives the peak.
function memoryPeak(): () => number {
  let peak = 0;
  let running = true;
  void (async () => {
    while (running) {
      const total = (await descendants()).reduce((sum, p) => sum + p.residentBytes, 0);
      peak = Math.max(peak, total);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  })();
  return () => {
    running = false;
    return peak;
  };
}

const toastTexts = (page: Page) => page.locator('.toast').allInnerTexts();

async function batchEnded(page: Page): Promise<void> {
  await page.waitForFunction(() => !(window as any).talvenorPage.intake.loading, undefined, { polling: 50, timeout: 1_800_000 });
}

async function manyRides(page: Page): Promise<void> {
  const file = await writeZip(path.join(workDir, 'rides-100000.zip'), (zip) => {
    for (let i = 0; i < 100_000; i++) zip.file(`activities/${i}.gpx`, ride(i));
  }, 'STORE');
  await watchLongTasks(page);
  const t0 = performance.now();
  await page.locator('#file-input').setInputFiles(file);
  let listingShown = '';
  for (;;) {
    const texts = (await toastTexts(page)).join(' | ');
    if (/Listing/.test(texts)) listingShown ||= texts;
    if (/Loading [\d,]+ \/ 100,000/.test(texts)) break;
    await page.waitForTimeout(20);
  }
  const listed = performance.now() - t0;
  const t1 = performance.now();
  await page.getByRole('button', { name: 'Stop' }).click();
  await batchEnded(page);
  const stopped = performance.now() - t1;
  console.log(`ZIP of 100,000 rides: listed in ${ms(listed)} (meanwhile: "${listingShown.slice(0, 60)}")`);
  console.log(`  "Stop" to the batch's end: ${ms(stopped)}; longest task: ${ms(await longestTask(page))}`);
  console.log(`  then: ${(await toastTexts(page)).filter((t) => /Stopped|Added/.test(t)).join(' | ')}`);
}

async function nestedArchives(page: Page): Promise<void> {
  const padding = new Uint8Array(nestedMiB * MIB);
  const inner = await new JSZip()
    .file('ride.gpx', ride(1))
    .file('padding.bin', padding)
    .generateAsync({ type: 'uint8array', compression: 'STORE' });
  const file = await writeZip(path.join(workDir, `nested-8x${nestedMiB}.zip`), (zip) => {
    for (let i = 1; i <= 8; i++) zip.file(`archive-${i}.zip`, inner);
  }, 'DEFLATE');
  await page.evaluate(() => document.getElementById('toast-container')!.replaceChildren());
  await watchLongTasks(page);
  const peak = memoryPeak();
  const t0 = performance.now();
  await page.locator('#file-input').setInputFiles(file);
  await batchEnded(page);
  const took = performance.now() - t0;
  console.log(`ZIP of 8 archives of ${nestedMiB} MiB: ${ms(took)}, longest task ${ms(await longestTask(page))}, browser peak ${mib(peak())}`);
  for (const text of await toastTexts(page)) console.log(`  ${text.replace(/\n/g, ' / ').slice(0, 240)}`);
}

async function hugeProfile(page: Page): Promise<void> {
  const file = path.join(workDir, 'profile-1GiB.json');
  await writeFile(file, '');
  await truncate(file, 1024 * MIB);
  await page.evaluate(() => document.getElementById('toast-container')!.replaceChildren());
  const peak = memoryPeak();
  const t0 = performance.now();
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.evaluate(() => void (window as any).PROFILES.load())]);
  await chooser.setFiles(file);
  await page.waitForSelector('.toast.error', { timeout: 600_000 });
  console.log(`Profile of 1 GiB: refused in ${ms(performance.now() - t0)}, browser peak ${mib(peak())}`);
  console.log(`  ${(await page.locator('.toast.error').allInnerTexts()).join(' | ')}`);
}

await mkdir(workDir, { recursive: true });
names();
const session = await openPage();
session.page.on('dialog', (dialog) => void dialog.accept());
try {
  await manyRides(session.page);
  await nestedArchives(session.page);
  await hugeProfile(session.page);
} finally {
  await session.close();
}
