// Read speed of FIT and TCX against GPX in the page's engine (WebAssembly in node) on the same
// rides, and of Garmin's FIT SDK for JavaScript (@garmin/fitsdk) on the FIT files: the figures
// behind reading FIT in the engine. Prints figures; checks nothing.
//
//   TALVENOR_ENGINE_WASM_DIR=build/engine-wasm node --import tsx bench/bench-wasm-track-readers.ts \
//     <gpx-folder> <fit-folder> <tcx-folder> [passes]
//
// The SDK is not a dependency of the project: install it beside (npm install --no-save
// @garmin/fitsdk) or name its entry point in TALVENOR_FITSDK; without it its line is skipped.
// Its figure is decoding with the fastest options plus making the Track's columns from the
// record messages (segments cut at timer stops); the engine's is Engine.parseFit, which also
// measures and fingerprints the track.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { engineFromModule, type ParseOutcome } from '../web/scripts/engine/engine.ts';
import { createNodeModule } from '../web/scripts/testing/node-engine.ts';

const [gpxFolder, fitFolder, tcxFolder, passArg] = process.argv.slice(2);
if (!gpxFolder || !fitFolder || !tcxFolder) {
  console.error('usage: node --import tsx bench/bench-wasm-track-readers.ts <gpx-folder> <fit-folder> <tcx-folder> [passes]');
  process.exit(2);
}
const passes = Number(passArg ?? 5);
const engine = engineFromModule(await createNodeModule());

interface Corpus {
  names: string[];
  files: Uint8Array[];
  bytes: number;
  points: number;
}

function load(folder: string, extension: string, read: (bytes: Uint8Array, name: string) => ParseOutcome): Corpus {
  const names = readdirSync(folder).filter((n) => n.endsWith(extension)).sort();
  if (names.length === 0) {
    console.error(`no ${extension} files in ${folder}; write them with: node bench/generate-corpus.mjs ${folder} --format ${extension.slice(1)}`);
    process.exit(2);
  }
  const files = names.map((n) => new Uint8Array(readFileSync(path.join(folder, n))));
  let points = 0;
  files.forEach((f, i) => {
    const outcome = read(f, names[i]!);
    if (!outcome.ok) throw new Error(`${names[i]}: ${outcome.message}`);
    points += outcome.measures.pointCount;
  });
  return { names, files, bytes: files.reduce((sum, f) => sum + f.length, 0), points };
}

function run(what: string, corpus: Corpus, read: (bytes: Uint8Array, name: string) => unknown): number {
  const seconds: number[] = [];
  for (let pass = 0; pass < passes; pass++) {
    const start = performance.now();
    corpus.files.forEach((f, i) => read(f, corpus.names[i]!));
    seconds.push((performance.now() - start) / 1000);
  }
  const best = Math.min(...seconds);
  console.log(
    `${what.padEnd(42)} ${(corpus.bytes / 1e6 / best).toFixed(0).padStart(5)} MB/s  ${(corpus.points / best / 1e6).toFixed(2).padStart(6)} M points/s` +
      `  (${(best * 1000).toFixed(0)} ms for ${corpus.files.length} rides)`,
  );
  return best;
}

const readers = {
  gpx: (b: Uint8Array, n: string) => engine.parseGpx(b, n),
  fit: (b: Uint8Array, n: string) => engine.parseFit(b, n),
  tcx: (b: Uint8Array, n: string) => engine.parseTcx(b, n),
};
const gpx = load(gpxFolder, '.gpx', readers.gpx);
const fit = load(fitFolder, '.fit', readers.fit);
const tcx = load(tcxFolder, '.tcx', readers.tcx);
console.log(`node ${process.version}, best of ${passes} passes; the same ${gpx.files.length} rides (${gpx.points} points):`);
console.log(`  GPX ${(gpx.bytes / 1e6).toFixed(1)} MB, FIT ${(fit.bytes / 1e6).toFixed(1)} MB, TCX ${(tcx.bytes / 1e6).toFixed(1)} MB`);
run('Engine.parseGpx', gpx, readers.gpx);
const engineFit = run('Engine.parseFit', fit, readers.fit);
run('Engine.parseTcx', tcx, readers.tcx);

// Garmin's SDK on the same FIT files.
interface SdkRecord {
  timestamp?: number;
  positionLat?: number;
  positionLong?: number;
  enhancedAltitude?: number;
  altitude?: number;
}
interface SdkModule {
  Decoder: new (stream: unknown) => {
    checkIntegrity(): boolean;
    read(options: Record<string, unknown>): {
      messages: { recordMesgs?: SdkRecord[]; eventMesgs?: { timestamp: number; event: number; eventType: number }[] };
      errors: unknown[];
    };
  };
  Stream: { fromByteArray(bytes: Uint8Array): unknown };
}
let sdk: SdkModule | undefined;
try {
  sdk = (await import(process.env['TALVENOR_FITSDK'] ?? '@garmin/fitsdk')) as SdkModule;
} catch {
  console.log('@garmin/fitsdk                             skipped: not installed (npm install --no-save @garmin/fitsdk)');
}
if (sdk) {
  const { Decoder, Stream } = sdk;
  const SEMICIRCLE = 180 / 2 ** 31;
  const FIT_EPOCH = 631065600;
  const STOPS = new Set([1, 4, 8, 9]);
  // The Track's columns from the SDK's messages, as the engine makes them.
  const sdkRead = (bytes: Uint8Array) => {
    const { messages, errors } = new Decoder(Stream.fromByteArray(bytes)).read({
      applyScaleAndOffset: true,
      expandSubFields: false,
      expandComponents: false,
      convertTypesToStrings: false,
      convertDateTimesToDates: false,
      mergeHeartRates: false,
    });
    if (errors.length > 0) throw new Error(String(errors[0]));
    const records = messages.recordMesgs ?? [];
    const stops = (messages.eventMesgs ?? []).filter((e) => e.event === 0 && STOPS.has(e.eventType)).map((e) => e.timestamp);
    const lat = new Float64Array(records.length);
    const lon = new Float64Array(records.length);
    const ele = new Float32Array(records.length);
    const time = new Float64Array(records.length);
    const starts = [0];
    let n = 0;
    let stop = 0;
    for (const r of records) {
      if (r.positionLat === undefined || r.positionLong === undefined) continue;
      while (stop < stops.length && stops[stop]! < (r.timestamp ?? 0)) {
        if (n > starts.at(-1)!) starts.push(n);
        stop++;
      }
      lat[n] = r.positionLat * SEMICIRCLE;
      lon[n] = r.positionLong * SEMICIRCLE;
      ele[n] = r.enhancedAltitude ?? r.altitude ?? NaN;
      time[n] = r.timestamp === undefined ? NaN : r.timestamp + FIT_EPOCH;
      n++;
    }
    starts.push(n);
    return { lat: lat.subarray(0, n), lon: lon.subarray(0, n), ele: ele.subarray(0, n), time: time.subarray(0, n), segmentStarts: Uint32Array.from(starts) };
  };
  // Both read the same points from the corpus's first ride (a check of the corpus writer too).
  const mine = engine.parseFit(fit.files[0]!, fit.names[0]!);
  const theirs = sdkRead(fit.files[0]!);
  const sameColumns = mine.ok && theirs.lat.every((v, i) => v === mine.points.lat[i]) && theirs.time.every((v, i) => v === mine.points.time[i]) &&
    theirs.ele.every((v, i) => Math.abs(v - mine.points.ele[i]!) < 1e-3) && theirs.lat.length === mine.points.lat.length;
  console.log(`SDK checkIntegrity ${new Decoder(Stream.fromByteArray(fit.files[0]!)).checkIntegrity()}; same points as the engine: ${sameColumns}`);
  const sdkBest = run('@garmin/fitsdk decode + columns', fit, (b) => sdkRead(b));
  console.log(`the engine reads FIT ${(sdkBest / engineFit).toFixed(1)} times as fast as the SDK`);
}
