// The page's markup: the skeleton web/index.html with each feature's parts put in. A feature keeps
// its markup in features/<name>/<name>.html as parts, each opened by a line
//   <!-- part NAME: what it is -->
// and the skeleton names the place of each part by a line of its own, `@@feature:part@@` (its
// indentation is the part's own). Every placeholder must name a part and every part must be
// placed once, so markup can be neither lost nor doubled.
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';

const PART = /^<!-- part ([a-z-]+)(?::[^]*?)? -->$/;
const PLACE = /^[ \t]*@@([a-z-]+):([a-z-]+)@@$/;

/** The parts of one fragment file, by name; blank lines that end a part separate it from the next. */
export function partsOf(text, file) {
  const parts = new Map();
  let current;
  for (const line of text.split('\n')) {
    const opened = PART.exec(line);
    if (opened) {
      if (parts.has(opened[1])) throw new Error(`${file}: part ${opened[1]} twice`);
      current = [];
      parts.set(opened[1], current);
    } else if (current) {
      current.push(line);
    } else if (line.trim() !== '') {
      throw new Error(`${file}: markup before the first part`);
    }
  }
  for (const lines of parts.values()) while (lines.length && lines.at(-1).trim() === '') lines.pop();
  return parts;
}

/** The skeleton with every placeholder line replaced by its part; `fragments` maps a feature to its parts. */
export function assemble(skeleton, fragments) {
  const placed = new Set();
  const lines = skeleton.split('\n').flatMap((line) => {
    const place = PLACE.exec(line);
    if (!place) return [line];
    const [, feature, name] = place;
    const part = fragments.get(feature)?.get(name);
    if (!part) throw new Error(`no part ${name} in the markup of feature ${feature}`);
    const key = `${feature}:${name}`;
    if (placed.has(key)) throw new Error(`part ${key} placed twice`);
    placed.add(key);
    return part;
  });
  for (const [feature, parts] of fragments) {
    for (const name of parts.keys()) if (!placed.has(`${feature}:${name}`)) throw new Error(`part ${feature}:${name} has no place in the skeleton`);
  }
  return lines.join('\n');
}

/** The page's markup from web/index.html and the fragments of web/scripts/features/. */
export async function pageMarkup(web) {
  const features = path.join(web, 'scripts/features');
  const fragments = new Map();
  for (const entry of await readdir(features, { withFileTypes: true })) {
    if (!entry.isDirectory()) continue;
    const file = path.join(features, entry.name, `${entry.name}.html`);
    const text = await readFile(file, 'utf8').catch((error) => (error.code === 'ENOENT' ? undefined : Promise.reject(error)));
    if (text !== undefined) fragments.set(entry.name, partsOf(text, file));
  }
  return assemble(await readFile(path.join(web, 'index.html'), 'utf8'), fragments);
}
