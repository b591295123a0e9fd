// Surface analysis figures (printed, never checked):
//  - Overpass queries per 100 km of track at the Quick (500 m) and Detailed (200 m) steps, over
//    the corpus written by bench/generate-corpus.mjs: the engine's plan, as the page makes it;
//  - the engine's matching of 10,000 samples to 5,000 ways as WebAssembly, in node and in
//    Chromium (the native figure comes from bench_surface_match, on the same scene).
//
//   TALVENOR_ENGINE_WASM_DIR=build/engine-wasm TALVENOR_PAGE_DIR=build/page \
//     node --import tsx bench/bench-surface.ts <corpus-folder>
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { newTrack } from '../web/scripts/engine/engine.ts';
import { loadNodeEngine } from '../web/scripts/testing/node-engine.ts';
import { corpusNames, openCorpusPage } from './corpus-page.ts';

const corpus = path.resolve(process.argv[2] ?? 'build/bench/corpus');
const names = await corpusNames(corpus);
const engine = await loadNodeEngine();

let metres = 0;
const queries = { 500: 0, 200: 0 };
const samples = { 500: 0, 200: 0 };
for (const name of names) {
  const outcome = engine.parseGpx(new Uint8Array(readFileSync(path.join(corpus, name))), name);
  if (!outcome.ok) throw new Error(`${name}: ${outcome.message}`);
  const track = newTrack(name, outcome);
  metres += track.measures.distance;
  for (const step of [500, 200] as const) {
    const plan = engine.planSurface(track.points, step);
    queries[step] += plan.batchPaths.length - 1;
    samples[step] += plan.length.length;
  }
}
const per100 = (n: number) => ((n * 100000) / metres).toFixed(2);
console.log(`corpus: ${names.length} rides, ${(metres / 1000).toFixed(0)} km`);
for (const step of [500, 200] as const) {
  console.log(`step ${step} m: ${queries[step]} queries (${per100(queries[step])} per 100 km), ${samples[step]} samples`);
}

// The matching scene of bench_surface_match.cpp: the same generator and seed.
function scene() {
  let seed = 12345;
  const random = () => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return seed / 4294967296;
  };
  const side = 6000;
  const m = (6371008.8 * Math.PI) / 180;
  const cosLat = Math.cos((48 * Math.PI) / 180);
  const toLat = (y: number) => 48 + y / m;
  const toLon = (x: number) => 11 + x / (m * cosLat);
  const wayLat: number[] = [];
  const wayLon: number[] = [];
  const starts = [0];
  for (let w = 0; w < 5000; w++) {
    let x = random() * side;
    let y = random() * side;
    let a = random() * 2 * Math.PI;
    for (let v = 0; v < 8; v++) {
      wayLat.push(toLat(y));
      wayLon.push(toLon(x));
      a += (random() - 0.5) * 0.6;
      x += 60 * Math.sin(a);
      y += 60 * Math.cos(a);
    }
    starts.push(wayLat.length);
  }
  const lat: number[] = [];
  const lon: number[] = [];
  const heading: number[] = [];
  let x = side / 2;
  let y = side / 2;
  let a = 0;
  for (let i = 0; i < 10000; i++) {
    a += (random() - 0.5) * 0.4;
    if (x < 0 || x > side || y < 0 || y > side) a += Math.PI;
    x += 20 * Math.sin(a);
    y += 20 * Math.cos(a);
    lat.push(toLat(y));
    lon.push(toLon(x));
    heading.push((((a * 180) / Math.PI) % 360 + 720) % 360);
  }
  return { lat, lon, heading, wayLat, wayLon, starts };
}

const s = scene();
function timeMatch(e: typeof engine, data: typeof s): { ms: number; matched: number } {
  const samplesIn = { lat: Float64Array.from(data.lat), lon: Float64Array.from(data.lon), heading: Float64Array.from(data.heading) };
  const ways = { lat: Float64Array.from(data.wayLat), lon: Float64Array.from(data.wayLon), lineStarts: Uint32Array.from(data.starts), tags: data.starts.slice(1).map(() => 'asphalt\t\tresidential') };
  const times: number[] = [];
  let matched = 0;
  for (let run = 0; run < 7; run++) {
    const t0 = performance.now();
    const classes = e.matchSurface(samplesIn, ways);
    times.push(performance.now() - t0);
    matched = classes.filter((c) => c !== 8).length;
  }
  times.sort((a, b) => a - b);
  return { ms: times[3]!, matched };
}
const node = timeMatch(engine, s);
console.log(`matching 10,000 samples to 5,000 ways, WebAssembly in node: ${node.ms.toFixed(1)} ms (median of 7; ${node.matched} matched)`);

const session = await openCorpusPage(corpus);
try {
  const page = await session.page.evaluate(async (data) => {
    const e = await (window as any).talvenorPage.engine;
    const samplesIn = { lat: Float64Array.from(data.lat), lon: Float64Array.from(data.lon), heading: Float64Array.from(data.heading) };
    const ways = { lat: Float64Array.from(data.wayLat), lon: Float64Array.from(data.wayLon), lineStarts: Uint32Array.from(data.starts), tags: data.starts.slice(1).map(() => 'asphalt\t\tresidential') };
    const times: number[] = [];
    for (let run = 0; run < 7; run++) {
      const t0 = performance.now();
      e.matchSurface(samplesIn, ways);
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return times[3]!;
  }, s);
  console.log(`matching 10,000 samples to 5,000 ways, WebAssembly in Chromium: ${page.toFixed(1)} ms (median of 7)`);
} finally {
  await session.close();
}
