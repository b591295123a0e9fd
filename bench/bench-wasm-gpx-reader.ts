// WebAssembly throughput of GPX intake in node, over the corpus written by
// bench/generate-corpus.mjs. Prints figures; checks nothing.
//
//   TALVENOR_ENGINE_WASM_DIR=build/engine-wasm node --import tsx bench/bench-wasm-gpx-reader.ts <corpus-folder> [passes]
//
// Two figures per pass: the page's call (Engine.parseGpx: bytes copied in, read, measured,
// fingerprinted, columns copied out as typed arrays), and the engine alone (its readGpx call on
// bytes already in the module's memory). Then the engine's memory: the largest document it takes, and
// what documents made of the smallest points and of one-point segments (300 MB, as a crafted file
// might be) cost, each read by a fresh module.
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import type createTalvenorEngine from 'talvenor-engine';
import { engineFromModule, type ParseOutcome } from '../web/scripts/engine/engine.ts';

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

// The engine alone: every file copied into the module's memory once, with its call's inputs
// (a table of fields as engine/wasm/bindings.cpp lays them out: 24 bytes each), outside the timing.
function cString(text: string): number {
  const pointer = module._malloc(text.length + 1) >>> 0;
  module.stringToUTF8(text, pointer, text.length + 1);
  return pointer;
}
const [readGpx, bytesName, fileNameName, keepPartialName, fileName] = ['readGpx', 'bytes', 'fileName', 'keepPartial', 'ride.gpx'].map(cString);
const tables = files.map((f) => {
  const data = module._malloc(f.length) >>> 0;
  module.HEAPU8.set(f, data);
  const table = module._malloc(3 * 24) >>> 0;
  // name, kind (u8 column 6, text 1, number 0), data, size; the number at byte 16.
  module.HEAPU32.set([bytesName!, 6, data, f.length], table / 4);
  module.HEAPU32.set([fileNameName!, 1, fileName!, 8], table / 4 + 6);
  module.HEAPU32.set([keepPartialName!, 0, 0, 0], table / 4 + 12);
  module.HEAPF64[(table + 2 * 24 + 16) / 8] = 1;
  return table;
});
const engineOnly: number[] = [];
for (let pass = 0; pass < passes; pass++) {
  const start = performance.now();
  for (const table of tables) module._tv_outcome_free(module._tv_call(readGpx!, table, 3));
  engineOnly.push((performance.now() - start) / 1000);
}
report('readGpx call (read, measure, fingerprint)', engineOnly);

// Memory. A fresh module for each document, so that its size before and after belongs to that
// document alone (a module's memory grows and never shrinks).
const MB = 1024 * 1024;
console.log(`largest document taken: ${(engine.maxDocumentBytes / MB).toFixed(0)} MB (of a 4096 MB module memory)`);

function repeated(head: string, unit: string, tail: string, bytes: number): Uint8Array {
  const count = Math.floor((bytes - head.length - tail.length) / unit.length);
  const out = Buffer.alloc(head.length + count * unit.length + tail.length);
  out.write(head, 0, 'latin1');
  const unitBytes = Buffer.from(unit, 'latin1');
  for (let i = 0, at = head.length; i < count; i++, at += unit.length) unitBytes.copy(out, at);
  out.write(tail, head.length + count * unit.length, 'latin1');
  return new Uint8Array(out.buffer, out.byteOffset, out.length);
}

const cases: Array<[string, Uint8Array]> = [
  ['smallest points, 64 MB', repeated('<gpx><trk><trkseg>', '<trkpt lat="1"lon="1"/>', '</trkseg></trk></gpx>', 64 * MB)],
  ['one-point segments, 300 MB', repeated('<gpx><trk>', '<trkseg><trkpt lat="1" lon="1"/></trkseg>', '</trk></gpx>', 300 * MB)],
];
for (const [what, document] of cases) {
  const fresh = engineFromModule(await factory({ wasmBinary: readFileSync(path.join(wasmDir, 'talvenor-engine.wasm')) }));
  const before = fresh.memory().heapBytes;
  const start = performance.now();
  const outcome: ParseOutcome = fresh.parseGpx(document, 'crafted.gpx');
  const seconds = (performance.now() - start) / 1000;
  if (!outcome.ok) {
    console.log(`${what}: refused (${outcome.message})`);
    continue;
  }
  const grown = fresh.memory().heapBytes - before;
  const held = outcome.points.lat.byteLength * 2 + outcome.points.ele.byteLength + outcome.points.time.byteLength + outcome.points.segmentStarts.byteLength;
  const points = outcome.measures.pointCount;
  console.log(
    `${what}: ${(points / 1e6).toFixed(2)} M points in ${outcome.points.segmentStarts.length - 1} segments, read in ${seconds.toFixed(1)} s;` +
      ` engine memory grew ${(grown / MB).toFixed(0)} MB (${(grown / document.length).toFixed(2)} bytes per document byte,` +
      ` ${((grown - document.length) / points).toFixed(1)} per point beyond the copy); the page holds ${(held / MB).toFixed(0)} MB (${(held / points).toFixed(0)} bytes per point)`,
  );
}
