// Builds the page folder that the host compiles into its asset table:
//   index.html (the skeleton web/index.html with the features' markup put in, see page-markup.mjs)
//   with the style sheets of web/styles/ and the script bundle inlined, the page icon
//   and header logo as data URLs; the pictures; the engine's .wasm; and the three libraries from
//   node_modules under the paths they have on their CDNs.
//
//   node web/build/build-page.mjs --out DIR --icons RENDERED_ICONS_DIR --engine ENGINE_WASM_DIR --version X.Y.Z
//
//   The menu shows the version and the time of this build (UTC; SOURCE_DATE_EPOCH when set, so
//   that a packager's build is reproducible). The third-party notices go to notices/, which the
//   menu's About card reads and the install puts beside the documentation.
import { build } from 'esbuild';
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { attributeText, stravaBookmarklet } from './bookmarklet.mjs';
import { thirdPartyNotices } from './notices.mjs';
import { pageMarkup } from './page-markup.mjs';

const { values: args } = parseArgs({
  options: { out: { type: 'string' }, icons: { type: 'string' }, engine: { type: 'string' }, version: { type: 'string' } },
});
for (const name of ['out', 'icons', 'engine', 'version']) {
  if (!args[name]) throw new Error(`missing --${name}`);
}

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const web = path.join(root, 'web');
const out = path.resolve(args.out);

// Libraries served from the asset table under their CDN paths, so the page needs no network.
const LIBRARIES = [
  ['node_modules/leaflet/dist/leaflet.js', 'leaflet@1.9.4/dist/leaflet.js'],
  ['node_modules/leaflet/dist/leaflet.css', 'leaflet@1.9.4/dist/leaflet.css'],
  ['node_modules/h3-js/dist/h3-js.umd.js', 'h3-js@3.7.2/dist/h3-js.umd.js'],
  ['node_modules/jszip/dist/jszip.min.js', 'ajax/libs/jszip/3.10.1/jszip.min.js'],
];

async function copyInto(from, to) {
  await mkdir(path.dirname(to), { recursive: true });
  await copyFile(from, to);
}

// The engine's Emscripten loader in place of the `talvenor-engine` import.
function enginePlugin() {
  const engineLoader = path.join(path.resolve(args.engine), 'talvenor-engine.js');
  return {
    name: 'talvenor-engine',
    setup(b) {
      b.onResolve({ filter: /^talvenor-engine$/ }, () => ({ path: engineLoader }));
    },
  };
}

async function bundle(entry, plugins) {
  const result = await build({
    entryPoints: [path.join(web, entry)],
    bundle: true,
    write: false,
    format: 'iife',
    target: 'es2022',
    minify: true,
    legalComments: 'none',
    // The engine loader also carries code for node that never runs in the page.
    external: ['fs', 'path', 'crypto', 'url', 'module', 'worker_threads'],
    plugins: [enginePlugin(), ...plugins],
  });
  return result.outputFiles[0].text;
}

// The page's script, with the intake worker's own bundle inside it as text (the page starts the
// worker from a Blob address, which works whatever the page's origin).
async function bundleScripts() {
  const worker = await bundle('scripts/page/intake-worker.ts', []);
  const workerSource = {
    name: 'talvenor-intake-worker',
    setup(b) {
      b.onResolve({ filter: /^talvenor-intake-worker$/ }, () => ({ path: 'intake-worker', namespace: 'worker-source' }));
      b.onLoad({ filter: /.*/, namespace: 'worker-source' }, () => ({ contents: worker, loader: 'text' }));
    },
  };
  const code = await bundle('scripts/main.ts', [workerSource]);
  if (/<\/script/i.test(code)) throw new Error('the bundle contains "</script" and cannot be inlined');
  return code;
}

async function styleSheets() {
  const dir = path.join(web, 'styles');
  const names = (await readdir(dir)).filter((n) => n.endsWith('.css')).sort();
  const sheets = await Promise.all(names.map((n) => readFile(path.join(dir, n), 'utf8')));
  return sheets.join('\n');
}

async function dataUrl(file) {
  return `data:image/png;base64,${(await readFile(file)).toString('base64')}`;
}

function fill(template, name, value) {
  const marker = `@${name}@`;
  if (!template.includes(marker)) throw new Error(`index.html has no ${marker}`);
  return template.split(marker).join(value);
}

// 20261218.0415 for 2026-12-18 04:15 UTC.
function buildStamp() {
  const epoch = process.env.SOURCE_DATE_EPOCH;
  const at = epoch ? new Date(Number(epoch) * 1000) : new Date();
  if (Number.isNaN(at.getTime())) throw new Error(`SOURCE_DATE_EPOCH "${epoch}" is not a time`);
  const iso = at.toISOString();
  return `${iso.slice(0, 10).replaceAll('-', '')}.${iso.slice(11, 13)}${iso.slice(14, 16)}`;
}

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });

const icons = path.resolve(args.icons);
let html = await pageMarkup(web);
html = fill(html, 'STYLES', `<style>\n${await styleSheets()}\n</style>`);
html = fill(html, 'SCRIPT', `<script>${await bundleScripts()}</script>`);
html = fill(html, 'PAGE_ICON', await dataUrl(path.join(icons, 'page-icon.png')));
html = fill(html, 'HEADER_LOGO', await dataUrl(path.join(icons, 'header-logo.png')));
html = fill(html, 'VERSION', args.version);
html = fill(html, 'BUILD', buildStamp());
html = fill(html, 'STRAVA_BOOKMARKLET', attributeText(await stravaBookmarklet(root)));
await writeFile(path.join(out, 'index.html'), html);

for (const [from, to] of LIBRARIES) await copyInto(path.join(root, from), path.join(out, to));
for (const image of await readdir(path.join(root, 'node_modules/leaflet/dist/images'))) {
  await copyInto(path.join(root, 'node_modules/leaflet/dist/images', image), path.join(out, 'leaflet@1.9.4/dist/images', image));
}

// Tool pictures under icons/ and, as the page has always offered, the same files under icons/icons/.
for (const name of await readdir(path.join(icons, 'icons'))) {
  await copyInto(path.join(icons, 'icons', name), path.join(out, 'icons', name));
  await copyInto(path.join(icons, 'icons', name), path.join(out, 'icons/icons', name));
}
await copyInto(path.join(icons, 'IkonaTalvenor.png'), path.join(out, 'IkonaTalvenor.png'));
await mkdir(path.join(out, 'notices'), { recursive: true });
await writeFile(path.join(out, 'notices/THIRD-PARTY-NOTICES.txt'), await thirdPartyNotices(root));
await copyInto(path.join(path.resolve(args.engine), 'talvenor-engine.wasm'), path.join(out, 'engine/talvenor-engine.wasm'));
console.log(`page built in ${out}`);
