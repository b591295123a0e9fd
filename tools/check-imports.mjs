// Fails when an import in the page's scripts runs against the one direction of dependencies:
// core → engine → hex → map, page, rides, osm and store → features → main.ts. A folder imports only from
// itself and from folders before it; map, page, rides, osm and store never import one another; a feature
// imports only its own folder and features/context.ts, never another feature. testing/ is for
// tests alone.
import fs from 'node:fs';
import path from 'node:path';

const root = path.resolve(process.argv[2] ?? 'web/scripts');
const RANK = { core: 0, engine: 1, hex: 2, map: 3, page: 3, rides: 3, osm: 3, store: 3, features: 4, 'main.ts': 5 };

// Where a file sits: its top folder and, under features/, the feature's name.
function place(file) {
  const [top, second] = path.relative(root, file).split(path.sep);
  return { top, feature: top === 'features' && second && !second.endsWith('.ts') ? second : undefined };
}

function* sources(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) yield* sources(full);
    else if (entry.name.endsWith('.ts')) yield full;
  }
}

function why(from, to, isTest) {
  const a = place(from);
  const b = place(to);
  if (b.top === 'testing') return isTest || a.top === 'testing' ? undefined : 'testing/ is for tests only';
  if (a.top === 'testing') return undefined;
  if (!(a.top in RANK) || !(b.top in RANK)) return `unknown folder ${!(a.top in RANK) ? a.top : b.top}`;
  if (a.top === b.top && a.feature === b.feature) return undefined;
  if (a.feature && b.feature) return `feature ${a.feature} imports feature ${b.feature}`;
  if (RANK[b.top] > RANK[a.top]) return `${a.top} imports ${b.top}, which comes after it`;
  if (RANK[b.top] === RANK[a.top] && a.top !== b.top) return `${a.top} and ${b.top} must not import each other`;
  return undefined;
}

const faults = [];
for (const file of sources(root)) {
  const text = fs.readFileSync(file, 'utf8');
  const isTest = file.endsWith('.test.ts');
  for (const match of text.matchAll(/^\s*(?:import|export)\b[^'"]*?\bfrom\s+['"](\.[^'"]+)['"]|\bimport\s*\(\s*['"](\.[^'"]+)['"]/gm)) {
    const specifier = match[1] ?? match[2];
    let target = path.resolve(path.dirname(file), specifier);
    if (!target.endsWith('.ts')) target = fs.existsSync(`${target}.ts`) ? `${target}.ts` : path.join(target, 'index.ts');
    const reason = why(file, target, isTest);
    if (reason) faults.push(`${path.relative(root, file)}: imports ${specifier}: ${reason}`);
  }
}
if (faults.length) {
  console.error(faults.join('\n'));
  process.exit(1);
}
console.log('imports run one way');
