// The notices of the third-party code that the page carries: each library's name, version,
// licence and its licence text as the installed npm package ships it.
import { readFile } from 'node:fs/promises';
import path from 'node:path';

// [package, licence file, what of it the page carries]
const BUNDLED = [
  ['leaflet', 'LICENSE', 'the map'],
  ['h3-js', 'LICENSE', 'the hexagon grid'],
  ['jszip', 'LICENSE.markdown', 'reading and writing ZIP archives'],
  ['pako', 'LICENSE', 'compression inside JSZip'],
];

/** The text of THIRD-PARTY-NOTICES.txt, from the packages in ROOT/node_modules. */
export async function thirdPartyNotices(root) {
  const parts = [
    'Talvenor includes the following third-party software. Each is distributed under its own',
    'licence, whose text follows.',
    '',
  ];
  for (const [name, licenceFile, use] of BUNDLED) {
    const dir = path.join(root, 'node_modules', name);
    const pkg = JSON.parse(await readFile(path.join(dir, 'package.json'), 'utf8'));
    const text = (await readFile(path.join(dir, licenceFile), 'utf8')).trim();
    const rule = '='.repeat(78);
    parts.push(rule, `${pkg.name} ${pkg.version} (${use})`, `Licence: ${pkg.license}`, rule, '', text, '', '');
  }
  return parts.join('\n');
}
