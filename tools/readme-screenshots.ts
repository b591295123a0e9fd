// Writes the README's picture, docs/screenshot.png, from the product's own web view: the host's
// test build under WebDriver on a private X server (tests/webkit/harness.ts), five generated rides
// around one town loaded through the file input, the fog of war on with its panel open. The test
// build reaches no network, so the map shows no tiles and says so.
//
//   cmake --build build --target readme_screenshots
//   (or: NODE_OPTIONS=--import=tsx node tools/readme-screenshots.ts [OUT.png])
import { execFileSync } from 'node:child_process';
import { readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { startHost } from '../tests/webkit/harness.ts';

const out = path.resolve(process.argv[2] ?? 'docs/screenshot.png');
// The corpus writes its rides around ten towns in turn: every tenth ride starts in the same one.
const TOWNS = 10;
const RIDES = 5;

const run = await startHost();
try {
  const { session, scratch } = run;
  execFileSync(process.execPath, ['bench/generate-corpus.mjs', scratch, '--rides', String(TOWNS * (RIDES - 1) + 1), '--seconds', '3600'], {
    stdio: 'ignore',
  });
  const rides = (await readdir(scratch)).filter((name) => name.endsWith('.gpx')).sort();
  const chosen = rides.filter((_, i) => i % TOWNS === 0).map((name) => path.join(scratch, name));
  await session.sendKeys('#file-input', chosen.join('\n'));
  await session.waitFor(`return document.getElementById('stat-files').textContent === '${chosen.length}'`, 60_000);

  await session.click('#fog-toggle-btn');
  await session.waitFor(`const panel = document.getElementById('fog-sidebar');
    return panel.classList.contains('open') && panel.getAnimations().length === 0;`);
  await session.click('#fog-enable-cb');
  await session.waitFor("return window.FOW.model.whenIdle().then(() => document.querySelectorAll('#fog-stats .stat-row').length > 0)", 60_000);
  // The picture shows the page at rest: no toast, no achievement popup, nothing moving, for longer
  // than the popup's pause between two announcements, before and after it is taken (an unlock may
  // be announced late, once the fog's hexes are counted).
  const still = `const still = () => !document.querySelector('.toast') &&
      !document.querySelector('#ach-reward-popup.visible') && document.getAnimations().length === 0;
    if (!still()) return false;
    await new Promise((resolve) => setTimeout(resolve, 1500));
    return still();`;
  for (;;) {
    await session.waitFor(still, 90_000);
    const picture = await session.screenshot();
    if (!(await session.execute<boolean>(still))) continue;
    await writeFile(out, picture);
    break;
  }
  console.log(`wrote ${path.relative(process.cwd(), out)}`);
} finally {
  await run.close();
}
