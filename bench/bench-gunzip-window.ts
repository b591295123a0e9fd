// A gzip bomb chosen in the product's own web view (WebKitGTK): 2 GiB of zeros packed into about
// 2 MB, refused past the page's 512 MiB limit; as written (its trailer states its size) and with
// that size changed to 0. Prints, for each, the peak resident memory of the host's processes (the
// web view's included), sampled every 50 ms until the intake has reported and 5 s more. Prints
// figures; checks nothing.
//
//   TALVENOR_TEST_HOST=build/host/tests/talvenor-test-host node --import tsx bench/bench-gunzip-window.ts
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { descendants } from './processes.ts';
import { withoutSize, zerosGz } from './gzip-bomb.ts';
import { startHost } from '../tests/webkit/harness.ts';

const MiB = 1024 * 1024;
const folder = await mkdtemp(path.join(tmpdir(), 'talvenor-gunzip-'));
const bomb = await zerosGz(2048 * MiB);
const files: [string, Uint8Array][] = [['zeros.gpx.gz', bomb], ['zeros-unsized.gpx.gz', withoutSize(bomb)]];
for (const [name, bytes] of files) {
  const file = path.join(folder, name);
  await writeFile(file, bytes);
  await measure(file);
}
await rm(folder, { recursive: true, force: true });

async function measure(file: string): Promise<void> {
  const run = await startHost();
  try {
    const sample = async () => (await descendants()).reduce((sum, p) => sum + p.residentBytes, 0);
    const idle = await sample();
    let peak = idle;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, await sample());
        await new Promise((r) => setTimeout(r, 50));
      }
    })();
    const start = Date.now();
    await run.session.sendKeys('#file-input', file);
    // The intake's report (the toast that says why the file was refused) ends it.
    await run.session.waitFor("return [...document.querySelectorAll('.toast')].some((t) => /too large|damaged|could not|stopped/i.test(t.textContent))", 120_000);
    const seconds = (Date.now() - start) / 1000;
    await new Promise((r) => setTimeout(r, 5000));
    sampling = false;
    await sampler;
    const toasts = await run.session.execute<string[]>("return [...document.querySelectorAll('.toast')].map((t) => t.textContent)");
    console.log(`${path.basename(file)}: reported after ${seconds.toFixed(1)} s: ${toasts.join(' | ')}`);
    console.log(`  host processes: ${(idle / MiB).toFixed(0)} MiB before, peak ${(peak / MiB).toFixed(0)} MiB`);
  } finally {
    await run.close();
  }
}
