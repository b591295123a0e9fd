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
import { existsSync } from 'node:fs';
import { mkdir, truncate, writeFile } from 'node:fs/promises';
import { crc32, deflateRawSync } from 'node:zlib';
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

// Writes the archive once: a run after the first uses it as it is.
async function writeZip(file: string, fill: (zip: JSZip) => void, compression: 'STORE' | 'DEFLATE'): Promise<string> {
  if (existsSync(file)) return file;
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
  await page.getByRole('button', { name: 'Stop' }).click({ force: true });
  await page.locator('.toast', { hasText: 'Stopping' }).waitFor();
  const answered = performance.now() - t1;
  await batchEnded(page);
  const stopped = performance.now() - t1;
  console.log(`ZIP of 100,000 rides: listed in ${ms(listed)} (meanwhile: "${listingShown.replace(/\s+/g, ' ').slice(0, 60)}")`);
  console.log(`  "Stop": answered in ${ms(answered)}, the batch ended (documents in flight read, the tracks read added) ${ms(stopped)} after it`);
  console.log(`  longest task: ${ms(await longestTask(page))}`);
  console.log(`  then: ${(await toastTexts(page)).filter((t) => /Stopped|Added/.test(t)).join(' | ')}`);
}

// A ZIP of stored or deflated entries, deflated here by zlib (large entries take JSZip minutes).
function zipOf(entries: { name: string; data: Uint8Array }[], method: 0 | 8): Buffer {
  const locals: Uint8Array[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const packed = method === 8 ? deflateRawSync(data, { level: 1 }) : data;
    const fields = Buffer.alloc(26);
    fields.writeUInt16LE(20, 0);
    fields.writeUInt16LE(method, 4);
    fields.writeUInt32LE(crc32(data), 10);
    fields.writeUInt32LE(packed.length, 14);
    fields.writeUInt32LE(data.length, 18);
    fields.writeUInt16LE(Buffer.byteLength(name), 22);
    const head = Buffer.concat([Buffer.from([0x50, 0x4b, 0x03, 0x04]), fields, Buffer.from(name)]);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    fields.copy(entry, 6, 0, 26);
    entry.writeUInt32LE(offset, 42);
    central.push(Buffer.concat([entry, Buffer.from(name)]));
    locals.push(head, packed);
    offset += head.length + packed.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

async function nestedArchives(page: Page): Promise<void> {
  // Each nested archive holds a ride and NESTED_MB MiB of stored padding; the outer archive
  // deflates them (to about a thousandth).
  const inner = zipOf([
    { name: 'ride.gpx', data: Buffer.from(ride(1)) },
    { name: 'padding.bin', data: new Uint8Array(nestedMiB * MIB) },
  ], 0);
  const file = path.join(workDir, `nested-8x${nestedMiB}.zip`);
  await writeFile(file, zipOf(Array.from({ length: 8 }, (_, i) => ({ name: `archive-${i + 1}.zip`, data: inner })), 8));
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
