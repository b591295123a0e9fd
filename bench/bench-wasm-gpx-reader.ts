// WebAssembly throughput of GPX intake in node, over the corpus written by
// bench/generate-corpus.mjs. Prints figures; checks nothing.
//
//   TALVENOR_ENGINE_WASM_DIR=build/engine-wasm node --import tsx bench/bench-wasm-gpx-reader.ts <corpus-folder> [passes]
//
// Two figures per pass: the page's call (Engine.parseGpx: bytes copied in, read, measured,
// fingerprinted, columns copied out as typed arrays), and the engine alone (tv_gpx_read on bytes
// already in the module's memory).
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import type createTalvenorEngine from 'talvenor-engine';
import { engineFromModule } from '../web/scripts/engine/engine.ts';

const [folder, passArg] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node --import tsx bench/bench-wasm-gpx-reader.ts <corpus-folder> [passes]');
  process.exit(2);
}
const passes = Number(passArg ?? 5);
const wasmDir = path.resolve(process.env['TALVENOR_ENGINE_WASM_DIR'] ?? 'build/engine-wasm');
const factory = createRequire(import.meta.url)(path.join(wasmDir, 'talvenor-engine.js')) as typeof createTalvenorEngine;
const module = await factory({ wasmBinary: readFileSync(path.join(wasmDir, 'talvenor-engine.wasm')) });
const engine = engineFromModule(module);

const names = readdirSync(folder).filter((n) => n.endsWith('.gpx')).sort();
const files = names.map((n) => new Uint8Array(readFileSync(path.join(folder, n))));
const bytes = files.reduce((sum, f) => sum + f.length, 0);
if (files.length === 0) {
  console.error(`no .gpx files in ${folder}; write them with: node bench/generate-corpus.mjs ${folder}`);
  process.exit(2);
}

let points = 0;
for (let i = 0; i < files.length; i++) {
  const outcome = engine.parseGpx(files[i]!, names[i]!);
  if (!outcome.ok) throw new Error(`${names[i]}: ${outcome.message}`);
  points += outcome.measures.pointCount;
}
console.log(`corpus: ${files.length} files, ${(bytes / 1e6).toFixed(1)} MB, ${points} points; node ${process.version}`);

function report(what: string, seconds: number[]): void {
  const best = Math.min(...seconds);
  const median = [...seconds].sort((a, b) => a - b)[Math.floor(seconds.length / 2)]!;
  console.log(
    `${what.padEnd(44)} best ${(bytes / 1e6 / best).toFixed(0).padStart(5)} MB/s  median ${(bytes / 1e6 / median).toFixed(0).padStart(5)} MB/s` +
      `  (${((points / best) / 1e6).toFixed(2)} M points/s, ${(best * 1000).toFixed(0)} ms a pass)`,
  );
}

const page: number[] = [];
for (let pass = 0; pass < passes; pass++) {
  const start = performance.now();
  for (let i = 0; i < files.length; i++) engine.parseGpx(files[i]!, names[i]!);
  page.push((performance.now() - start) / 1000);
}
report('Engine.parseGpx (copy in, read, measure, copy out)', page);

// The engine alone: every file copied into the module's memory once, outside the timing.
const inputs = files.map((f) => {
  const pointer = module._malloc(f.length) >>> 0;
  module.HEAPU8.set(f, pointer);
  return pointer;
});
const fileName = module._malloc(16) >>> 0;
module.stringToUTF8('ride.gpx', fileName, 16);
const engineOnly: number[] = [];
for (let pass = 0; pass < passes; pass++) {
  const start = performance.now();
  for (let i = 0; i < files.length; i++) module._tv_gpx_free(module._tv_gpx_read(inputs[i]!, files[i]!.length, fileName, 1));
  engineOnly.push((performance.now() - start) / 1000);
}
report('tv_gpx_read (read, measure, fingerprint)', engineOnly);
