// Achievements and the rider profile over the corpus written by bench/generate-corpus.mjs, in
// node, through the page's own code: the 200 rides arrive as one library change, the fog's hexes
// are built at the medium hex size and reported, and then: how many rounds of measuring ran and
// how long one round takes, and how long the rider profile takes. Prints figures; checks nothing.
//
//   TALVENOR_ENGINE_WASM_DIR=build/engine-wasm node --import tsx bench/bench-insights.ts <corpus-folder>
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import * as h3 from 'h3-js';
import { rideOf } from '../web/scripts/rides/ride.ts';
import { Library } from '../web/scripts/core/library.ts';
import { newTrack } from '../web/scripts/engine/engine.ts';
import { measureAll, UnlockRecord } from '../web/scripts/features/achievements/model.ts';
import { MeasuringRounds } from '../web/scripts/features/achievements/rounds.ts';
import { FogModel } from '../web/scripts/features/fog/model.ts';
import { computePersonaProfile } from '../web/scripts/features/persona/model.ts';
import { loadNodeEngine } from '../web/scripts/testing/node-engine.ts';

const [folder] = process.argv.slice(2);
const names = folder ? readdirSync(folder).filter((n) => n.endsWith('.gpx')).sort() : [];
if (names.length === 0) {
  console.error('usage: node --import tsx bench/bench-insights.ts <corpus-folder> (write it with bench/generate-corpus.mjs)');
  process.exit(2);
}

const engine = await loadNodeEngine();
const tracks = names.map((name) => {
  const outcome = engine.parseGpx(new Uint8Array(readFileSync(path.join(folder!, name))), name);
  if (!outcome.ok) throw new Error(`${name}: ${outcome.message}`);
  return newTrack(name, outcome);
});
console.log(`corpus: ${tracks.length} rides; node ${process.version}`);

const library = new Library();
const fog = new FogModel(library, {
  h3,
  resampler: (segment, spacing, gap) => engine.resamplePath(segment, spacing, gap),
});
let unlocked = 0;
const rounds = new MeasuringRounds(library, new UnlockRecord(), (round) => (unlocked += round.unlocked.length));
fog.subscribe((event) => {
  const level = fog.shown;
  if (event === 'discovery' && level) {
    rounds.setExploration({ hexes: level.count, areaKm2: level.areaKm2, firstSeen: Float64Array.from(level.discoveredIds, (id) => level.discoveryTime[id]!) });
  }
});

const addStart = performance.now();
library.add(tracks);
const addMs = performance.now() - addStart;
await rounds.whenIdle();
const afterChange = rounds.count;
await fog.whenIdle();
await rounds.whenIdle();
console.log(`library change of ${tracks.length} rides returned in ${addMs.toFixed(1)} ms (no measuring inside it)`);
console.log(`rounds of measuring: ${afterChange} for the change, ${rounds.count} once the fog reported its hexes; ${unlocked} achievements unlocked`);

const level = fog.shown!;
const discovery = { hexes: level.count, areaKm2: level.areaKm2, firstSeen: Float64Array.from(level.discoveredIds, (id) => level.discoveryTime[id]!) };
const time = (what: string, run: () => void, repeat = 20): void => {
  run();
  const start = performance.now();
  for (let i = 0; i < repeat; i++) run();
  console.log(`${what}: ${((performance.now() - start) / repeat).toFixed(2)} ms`);
};
const rides = library.tracks().map(rideOf);
time('the rides of all tracks', () => library.tracks().map(rideOf));
time(`one round of measuring (${discovery.hexes} hexes)`, () => measureAll({ rides: library.tracks().map(rideOf), exploration: discovery }));
time('rider profile', () => computePersonaProfile(rides, discovery));
