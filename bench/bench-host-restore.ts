// The kept library in the real window (prints figures, asserts nothing): the host's test build
// under WebKitWebDriver on a private X server, as the journeys run it. The archive of many rides is
// chosen in the file input and kept; then the host starts again on the same home folder and reads
// the library back. Printed: the intake with its writes, the store's size on disk per point, and
// the restart to the last row and line, from the test build's process start (its own report) and
// from the page's navigation start.
//
//   node --import tsx bench/bench-host-restore.ts ZIP_FILE   (TALVENOR_TEST_HOST: the host's test build)
import { mkdtemp, readFile, readdir, rm, stat } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { startHost } from '../tests/webkit/harness.ts';
import { zipEntryCount } from './page-intake.ts';

const zip = path.resolve(process.argv[2] ?? 'build/bench/corpus-zip/rides-1000.zip');
const rides = await zipEntryCount(zip);
const load = () => loadavg()[0]!.toFixed(2);
const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

// Every file below `dir` with its size.
async function files(dir: string): Promise<[string, number][]> {
  const out: [string, number][] = [];
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...(await files(full)));
    else out.push([full, (await stat(full)).size]);
  }
  return out;
}

// Polled rather than awaited: a script may run for 30 s at most.
const LAST_LINE = `window.talvenorPage.mapView.linesDrawn().then(() => (window.benchLinesDrawn = performance.now())); return true;`;

const home = await mkdtemp(path.join(tmpdir(), 'talvenor-bench-restore-'));
const reportFile = path.join(home, 'report.txt');
const report = async () =>
  Object.fromEntries(
    (await readFile(reportFile, 'utf8'))
      .trim()
      .split('\n')
      .map((line) => line.split(' ') as [string, string]),
  );
try {
  let run = await startHost({ home });
  try {
    const { session } = run;
    const started = Date.now();
    await session.sendKeys('#file-input', zip);
    await session.waitFor(`return window.talvenorPage.library.size === ${rides}`, 1_800_000);
    const listed = Date.now() - started;
    await session.execute(LAST_LINE);
    await session.waitFor('return window.benchLinesDrawn', 600_000);
    const drawn = Date.now() - started;
    await session.execute('window.talvenorPage.store.then((s) => s.flushed()).then(() => (window.benchKept = true)); return true;');
    await session.waitFor('return window.benchKept === true', 1_800_000);
    const kept = Date.now() - started;
    console.log(`intake of ${rides} rides (load ${load()}): listed ${seconds(listed)}, last line ${seconds(drawn)}, all written to the store ${seconds(kept)}`);
  } finally {
    await run.close();
  }
  const stored = await files(path.join(home, 'data'));
  const storeBytes = stored.reduce((sum, [, size]) => sum + size, 0);
  const largest = stored.sort((a, b) => b[1] - a[1]).slice(0, 4);

  const t0 = Date.now();
  run = await startHost({ home, args: ['--report', reportFile] });
  try {
    const { session } = run;
    await session.waitFor(`return window.talvenorPage.library.size === ${rides}`, 600_000);
    const listedAt = await session.execute<number>('return performance.now()');
    await session.execute(LAST_LINE);
    const drawnAt = await session.waitFor<number>('return window.benchLinesDrawn', 600_000);
    const wall = Date.now() - t0;
    const pointCount = await session.execute<number>('return window.talvenorPage.library.tracks().reduce((n, t) => n + t.measures.pointCount, 0)');
    const r = await report();
    const times = await session.execute<{ started: number; decoded: number; listed: number }>('return (await window.talvenorPage.store).restored.times');
    console.log(`store on disk: ${(storeBytes / 1e6).toFixed(1)} MB for ${pointCount} points = ${(storeBytes / pointCount).toFixed(1)} bytes per point (the web view's whole data folder)`);
    for (const [file, size] of largest) console.log(`  ${(size / 1e6).toFixed(1).padStart(7)} MB  ${path.relative(home, file)}`);
    console.log(`restart with ${rides} kept rides (load ${load()}):`);
    console.log(`  test build's process start → page ready (engine loaded)     ${r['ready']} ms`);
    console.log(`  page's navigation start → restore begins (store open)       ${times.started.toFixed(0)} ms`);
    console.log(`  page's navigation start → every ride read and decoded       ${times.decoded.toFixed(0)} ms`);
    console.log(`  page's navigation start → library replaced, views updated   ${times.listed.toFixed(0)} ms`);
    console.log(`  page's navigation start → listed (found by polling)          ${listedAt.toFixed(0)} ms`);
    console.log(`  page's navigation start → every line drawn                  ${drawnAt.toFixed(0)} ms`);
    console.log(`  wall clock from starting Xvfb, the driver and the test build ${seconds(wall)}`);
  } finally {
    await run.close();
  }
} finally {
  await rm(home, { recursive: true, force: true });
}
