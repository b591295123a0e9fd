// Page benchmarks in Chromium on the generated corpus (prints figures, asserts nothing):
//  - reading the GPX files: the engine's WebAssembly parseGpx against the browser's DOMParser
//    (alone, and with the points read out of the DOM), MB/s on the same bytes in the same page;
//  - intake end to end: the files chosen in the file input until the last row is listed and
//    every line is on the map, against the time to read the same files' bytes in the page, and
//    the longest task that held the page's thread meanwhile;
//  - memory held per loaded point (JavaScript heap and array buffers, after garbage collection);
//  - a profile of the whole corpus: its size, the time to save it and to load it back;
//  - with ZIP_FILE, the intake of one large archive: time, memory held per point, and the peak
//    memory of the whole browser (every process, workers included) while it loads.
//
//   node --import tsx bench/bench-page.ts CORPUS_DIR [ZIP_FILE]   (TALVENOR_PAGE_DIR: the built page)
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { corpusNames, openCorpusPage } from './corpus-page.ts';
import { heldBytes, intakeToLastLine, longestTask, watchLongTasks, zipEntryCount } from './page-intake.ts';
import { descendantMemory } from './processes.ts';

const corpus = path.resolve(process.argv[2] ?? 'build/bench/corpus');
const bigZip = process.argv[3] ? path.resolve(process.argv[3]) : undefined;
const names = await corpusNames(corpus);
const files = names.map((n) => path.join(corpus, n));
let totalBytes = 0;
for (const f of files) totalBytes += (await stat(f)).size;
const mb = totalBytes / 1e6;
console.log(`corpus: ${files.length} files, ${mb.toFixed(1)} MB`);

const session = await openCorpusPage(corpus);
const { page } = session;
const cdp = await page.context().newCDPSession(page);
page.on('dialog', (d) => void d.accept());

const heapBytes = () => heldBytes(cdp);

try {
  // 1. Reading speed, engine against DOMParser, on bytes already in the page.
  const reading = await page.evaluate(async (list: string[]) => {
    const buffers = await Promise.all(list.map(async (n) => new Uint8Array(await (await fetch(`https://corpus.invalid/${n}`)).arrayBuffer())));
    const engine = await (window as any).talvenorPage.engine;
    const best = async (run: () => void) => {
      let fastest = Infinity;
      for (let i = 0; i < 3; i++) {
        const t0 = performance.now();
        run();
        fastest = Math.min(fastest, performance.now() - t0);
        await new Promise((r) => setTimeout(r, 0));
      }
      return fastest;
    };
    let points = 0;
    const wasm = await best(() => {
      points = 0;
      for (let i = 0; i < buffers.length; i++) {
        const outcome = engine.parseGpx(buffers[i], list[i]);
        if (outcome.ok) points += outcome.measures.pointCount;
      }
    });
    const texts = buffers.map((b) => new TextDecoder().decode(b));
    const decodeOnce = await best(() => buffers.forEach((b) => new TextDecoder().decode(b)));
    const parser = new DOMParser();
    const domParse = await best(() => texts.forEach((t) => parser.parseFromString(t, 'application/xml')));
    const domRead = await best(() => {
      for (const t of texts) {
        const doc = parser.parseFromString(t, 'application/xml');
        for (const p of doc.getElementsByTagName('trkpt')) {
          Number(p.getAttribute('lat'));
          Number(p.getAttribute('lon'));
          const ele = p.getElementsByTagName('ele')[0];
          const time = p.getElementsByTagName('time')[0];
          if (ele) Number(ele.textContent);
          if (time) Date.parse(time.textContent ?? '');
        }
      }
    });
    return { wasm, decodeOnce, domParse, domRead, points };
  }, names);
  console.log(`points: ${reading.points}`);
  console.log(`engine parseGpx (WebAssembly, bytes in, columns out): ${(mb / (reading.wasm / 1000)).toFixed(0)} MB/s (${reading.wasm.toFixed(0)} ms)`);
  console.log(`DOMParser, parse only (text already decoded): ${(mb / (reading.domParse / 1000)).toFixed(1)} MB/s (${reading.domParse.toFixed(0)} ms)`);
  console.log(`DOMParser + UTF-8 decoding + reading the points: ${(mb / ((reading.domRead + reading.decodeOnce) / 1000)).toFixed(1)} MB/s (${(reading.domRead + reading.decodeOnce).toFixed(0)} ms)`);
  console.log(`engine / DOMParser (parse only): ${(reading.domParse / reading.wasm).toFixed(0)}×; / DOMParser with points: ${((reading.domRead + reading.decodeOnce) / reading.wasm).toFixed(0)}×`);

  // 2. Intake end to end against reading the same files' bytes, and 3. memory per point.
  await page.reload();
  await page.locator('html[data-ready]').waitFor({ state: 'attached' });
  // The files chosen in an input of the benchmark's own, and their bytes read in the page.
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.id = 'bench-read-input';
    input.hidden = true;
    document.body.append(input);
  });
  await page.locator('#bench-read-input').setInputFiles(files);
  const readMs = await page.evaluate(async () => {
    const chosen = [...(document.getElementById('bench-read-input') as HTMLInputElement).files!];
    const t = performance.now();
    await Promise.all(chosen.map((f) => f.arrayBuffer()));
    return performance.now() - t;
  });
  await page.evaluate(() => document.getElementById('bench-read-input')!.remove());
  const before = await heapBytes();
  await watchLongTasks(page);
  const intakeMs = await intakeToLastLine(page, files, files.length);
  const longest = await longestTask(page);
  const after = await heapBytes();
  const points = await page.evaluate(() => (window as any).talvenorPage.library.tracks().reduce((s: number, t: any) => s + t.measures.pointCount, 0));
  console.log(`reading the ${files.length} files' bytes in the page: ${(readMs / 1000).toFixed(2)} s`);
  console.log(`intake of ${files.length} files to the last row listed and lines drawn: ${(intakeMs / 1000).toFixed(2)} s = ${(intakeMs / readMs).toFixed(2)} × reading (goal ≤ 1.5)`);
  console.log(`longest task on the page's thread during intake: ${longest.toFixed(0)} ms (goal < 100)`);
  console.log(`memory held: ${((after - before) / 1e6).toFixed(1)} MB for ${points} points = ${((after - before) / points).toFixed(1)} bytes per point`);

  // 4. A profile of the whole corpus.
  const s0 = Date.now();
  const [download] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => (window as any).PROFILES.save())]);
  const saveMs = Date.now() - s0;
  const profile = await readFile((await download.path())!);
  console.log(`profile: ${(profile.length / 1e6).toFixed(1)} MB, saved in ${(saveMs / 1000).toFixed(2)} s`);
  const loadMs = await page.evaluate(async (text: string) => {
    const t = performance.now();
    await (window as any).talvenorPage.profiles.loadFile(new Blob([text]));
    return performance.now() - t;
  }, profile.toString('utf8'));
  const restored = await page.evaluate(() => (window as any).talvenorPage.library.size);
  console.log(`profile loaded back in ${(loadMs / 1000).toFixed(2)} s (${restored} tracks)`);

  // 5. One large archive.
  if (bigZip) {
    const rides = await zipEntryCount(bigZip);
    await page.reload();
    await page.locator('html[data-ready]').waitFor({ state: 'attached' });
    const base = await heapBytes();
    const idle = await descendantMemory();
    let peak = idle;
    const sampler = setInterval(() => void descendantMemory().then((m) => (peak = Math.max(peak, m))), 250);
    await watchLongTasks(page);
    const zipMs = await intakeToLastLine(page, [bigZip], rides);
    clearInterval(sampler);
    const held = (await heapBytes()) - base;
    const zipPoints = await page.evaluate(() => (window as any).talvenorPage.library.tracks().reduce((s: number, t: any) => s + t.measures.pointCount, 0));
    console.log(`ZIP of ${rides} rides (${((await stat(bigZip)).size / 1e6).toFixed(0)} MB): ${(zipMs / 1000).toFixed(1)} s to the last row and line; longest task ${(await longestTask(page)).toFixed(0)} ms`);
    console.log(`  memory held: ${(held / 1e6).toFixed(0)} MB for ${zipPoints} points = ${(held / zipPoints).toFixed(1)} bytes per point (goal ≤ 40)`);
    console.log(`  browser memory (all processes): ${(idle / 1e6).toFixed(0)} MB before, peak ${(peak / 1e6).toFixed(0)} MB while loading`);
  }
} finally {
  await session.close();
}
