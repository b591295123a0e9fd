// FIT and TCX in the page (Chromium), against GPX on the same rides: the engine's read speed on
// bytes already in the page (MB/s and points/s, best of three), then a Strava-style account
// export (activities/*.fit.gz in one ZIP) chosen in the file input until the last row is listed
// and every line is drawn, with the longest task on the page's thread. Prints figures; checks
// nothing.
//
//   node --import tsx bench/bench-page-formats.ts <gpx-folder> <fit-folder> <tcx-folder> <export.zip> [rides]
//   (TALVENOR_PAGE_DIR: the built page; `rides`: how many of each folder are read, 50 by default)
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { openPage } from '../tests/e2e/harness.ts';
import { intakeToLastLine, longestTask, watchLongTasks, zipEntryCount } from './page-intake.ts';

const [gpxFolder, fitFolder, tcxFolder, exportZip, rideArg] = process.argv.slice(2);
if (!gpxFolder || !fitFolder || !tcxFolder || !exportZip) {
  console.error('usage: node --import tsx bench/bench-page-formats.ts <gpx-folder> <fit-folder> <tcx-folder> <export.zip> [rides]');
  process.exit(2);
}
const rides = Number(rideArg ?? 50);
const folders: Record<string, string> = { gpx: gpxFolder, fit: fitFolder, tcx: tcxFolder };

const session = await openPage({
  outside: [
    {
      // https://corpus.invalid/<format>/<name>, answered from the folder of that format.
      match: /^https:\/\/corpus\.invalid\//,
      handle: async (route, request) => {
        const [format, name] = new URL(request.url()).pathname.split('/').slice(1);
        await route.fulfill({ status: 200, contentType: 'application/octet-stream', body: await readFile(path.join(folders[format!]!, path.basename(name!))) });
      },
    },
  ],
});
const { page } = session;
// tsx names the functions it compiles through a helper that the page does not have.
const nameHelper = 'window.__name = (f) => f;';
await page.addInitScript({ content: nameHelper });
await page.evaluate(nameHelper);

try {
  console.log(`the page's engine on the first ${rides} rides of each format (best of 3 passes):`);
  for (const format of ['gpx', 'fit', 'tcx']) {
    const names = (await readdir(folders[format]!)).filter((n) => n.endsWith(`.${format}`)).sort().slice(0, rides);
    const figures = await page.evaluate(
      async ({ format, names }) => {
        const buffers = await Promise.all(names.map(async (n) => new Uint8Array(await (await fetch(`https://corpus.invalid/${format}/${n}`)).arrayBuffer())));
        const engine = await (window as any).talvenorPage.engine;
        const read = format === 'fit' ? engine.parseFit.bind(engine) : format === 'tcx' ? engine.parseTcx.bind(engine) : engine.parseGpx.bind(engine);
        let best = Infinity;
        let points = 0;
        for (let pass = 0; pass < 3; pass++) {
          const t0 = performance.now();
          points = 0;
          buffers.forEach((b, i) => (points += read(b, names[i]).measures.pointCount));
          best = Math.min(best, performance.now() - t0);
          await new Promise((r) => setTimeout(r, 0));
        }
        return { bytes: buffers.reduce((s, b) => s + b.length, 0), points, ms: best };
      },
      { format, names },
    );
    console.log(
      `  ${format.toUpperCase()}: ${(figures.bytes / 1e6).toFixed(1).padStart(6)} MB  ${((figures.bytes / 1e6) / (figures.ms / 1000)).toFixed(0).padStart(4)} MB/s` +
        `  ${((figures.points / 1e6) / (figures.ms / 1000)).toFixed(2)} M points/s  (${figures.ms.toFixed(0)} ms)`,
    );
  }

  const entries = await zipEntryCount(exportZip);
  await page.reload();
  await page.locator('html[data-ready]').waitFor({ state: 'attached' });
  await watchLongTasks(page);
  const ms = await intakeToLastLine(page, [exportZip], entries);
  const longest = await longestTask(page);
  console.log(
    `Strava-style export of ${entries} rides (activities/*.fit.gz, ${((await stat(exportZip)).size / 1e6).toFixed(0)} MB): ` +
      `${(ms / 1000).toFixed(1)} s to the last row and line; longest task ${longest.toFixed(0)} ms`,
  );
} finally {
  await session.close();
}
