// Memory and time of the page's gzip path (the engine's gunzip) on a gzip bomb: 2 GiB of zeros
// packed into about 2 MB, unpacked under the page's limit of 512 MiB. Prints figures; checks
// nothing.
//
//   TALVENOR_ENGINE_WASM_DIR=build/engine-wasm node --import tsx bench/bench-gunzip.ts
//
// Two files: as written (its trailer states the size, so it is refused before any work) and with
// the stated size changed to 0 (unpacked until the limit is passed). Each is read by a fresh
// module, so that the module's growth belongs to that file alone; the process's peak resident
// memory is printed at the end (it includes both).
import { performance } from 'node:perf_hooks';
import { createNodeModule } from '../web/scripts/testing/node-engine.ts';
import { engineFromModule } from '../web/scripts/engine/engine.ts';
import { withoutSize, zerosGz } from './gzip-bomb.ts';

const MiB = 1024 * 1024;
const LIMIT = 512 * MiB;

const honest = await zerosGz(2048 * MiB);
const lying = withoutSize(honest);
for (const [what, file] of [['states its size', honest], ['states a size of 0', lying]] as const) {
  const engine = engineFromModule(await createNodeModule());
  const before = engine.memory().heapBytes;
  const start = performance.now();
  const outcome = engine.gunzip(file, LIMIT);
  const ms = performance.now() - start;
  console.log(
    `${(file.length / 1e6).toFixed(1)} MB of gzip (2 GiB of zeros), ${what}: ${outcome.ok ? 'unpacked' : `refused (${outcome.kind})`} in ${ms.toFixed(0)} ms;` +
      ` engine memory grew ${((engine.memory().heapBytes - before) / MiB).toFixed(0)} MiB`,
  );
}
console.log(`process peak resident memory: ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MiB`);
