// Fog of war: time to build the discovered hexes of the corpus written by
// bench/generate-corpus.mjs at each resolution, in node, through the page's own code (the engine's
// resampling in WebAssembly, the hex walk over h3-js, merging, the time-range sets and the
// largest cluster), sliced and yielding as in the page. Prints figures; checks nothing.
//
//   TALVENOR_ENGINE_WASM_DIR=build/engine-wasm node --import tsx bench/bench-fog-discovery.ts <corpus-folder>
//
// Per resolution: the hexes walked and merged (what the fog and its counts need), then the
// largest cluster, which the panel shows once it is ready; and the time to switch back to that
// resolution once built.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import * as h3 from 'h3-js';
import { FogModel } from '../web/scripts/features/fog/model.ts';
import { FOG_RESOLUTIONS } from '../web/scripts/hex/cells.ts';
import { Library } from '../web/scripts/core/library.ts';
import type { NewTrack } from '../web/scripts/core/track.ts';
import { newTrack } from '../web/scripts/engine/engine.ts';
import { loadNodeEngine } from '../web/scripts/testing/node-engine.ts';

const [folder] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node --import tsx bench/bench-fog-discovery.ts <corpus-folder>');
  process.exit(2);
}
const names = readdirSync(folder).filter((n) => n.endsWith('.gpx')).sort();
if (names.length === 0) {
  console.error(`no .gpx files in ${folder}; write them with: node bench/generate-corpus.mjs ${folder}`);
  process.exit(2);
}

const engine = await loadNodeEngine();
const tracks: NewTrack[] = names.map((name) => {
  const outcome = engine.parseGpx(new Uint8Array(readFileSync(path.join(folder, name))), name);
  if (!outcome.ok) throw new Error(`${name}: ${outcome.message}`);
  return newTrack(name, outcome);
});
const points = tracks.reduce((n, t) => n + t.measures.pointCount, 0);
const km = tracks.reduce((n, t) => n + t.measures.distance, 0) / 1000;
console.log(`corpus: ${tracks.length} rides, ${points} points, ${km.toFixed(0)} km; node ${process.version}`);

const library = new Library();
const fog = new FogModel(library, {
  h3,
  // As the page does: with how each segment was ridden, for the cell maps.
  resampler: (segment, spacing, gap) => {
    const path = engine.resamplePath(segment, spacing, gap);
    return { ...path, motion: engine.motionAlongPath(segment, path) };
  },
});
await fog.whenIdle();

// Time from a change until the hexes are merged (the 'discovery' event), and until the clusters
// are linked too (idle).
async function timed(change: () => void): Promise<{ hexes: number; cluster: number }> {
  const start = performance.now();
  let hexes = Number.NaN;
  const stop = fog.subscribe((event) => {
    if (event === 'discovery' || (event === 'range' && Number.isNaN(hexes))) hexes = performance.now() - start;
  });
  change();
  await fog.whenIdle();
  stop();
  return { hexes, cluster: performance.now() - start };
}

const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`.padStart(8);
for (const resolution of FOG_RESOLUTIONS) {
  const built = await timed(() => {
    fog.setResolution(resolution);
    if (library.size === 0) library.add(tracks);
  });
  const level = fog.shown!;
  console.log(
    `resolution ${resolution}: ${String(level.count).padStart(8)} hexes, ${level.areaKm2.toFixed(1).padStart(7)} km²; ` +
      `hexes built in ${s(built.hexes)}; with the largest cluster (${level.largestCluster} hexes) in ${s(built.cluster)}`,
  );
}
for (const resolution of FOG_RESOLUTIONS) {
  const again = await timed(() => fog.setResolution(resolution));
  console.log(`switching back to resolution ${resolution}: ${again.cluster.toFixed(0)} ms`);
}
