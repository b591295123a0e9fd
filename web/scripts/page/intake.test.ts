// Intake of a batch with the engine in node: order, duplicates, failures grouped by reason, a
// document that makes the engine fail, and Stop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inMemory, type DocumentJob } from '../core/intake-files.ts';
import { Library } from '../core/library.ts';
import type { Engine } from '../engine/engine.ts';
import { loadNodeEngine } from '../testing/node-engine.ts';
import { loadIntoLibrary, reportMessages } from './intake.ts';
import { InThreadReader, readDocument, type DocumentReader } from './intake-read.ts';

const ride = (name: string, lat: number) =>
  `<gpx version="1.1"><trk><name>${name}</name><trkseg><trkpt lat="${lat}" lon="14"/><trkpt lat="${lat + 0.001}" lon="14"/></trkseg></trk></gpx>`;
const files = (entries: Record<string, string>) =>
  Object.entries(entries).map(([name, text]) => inMemory({ name, bytes: new TextEncoder().encode(text) }));

test('a batch loads in order; failures are grouped by reason with counts and the first names', async () => {
  const library = new Library();
  const reader = new InThreadReader(loadNodeEngine);
  const batch: Record<string, string> = { 'a.gpx': ride('Alpha', 50), 'b.gpx': ride('Beta', 51) };
  for (let i = 1; i <= 5; i++) batch[`empty-${i}.gpx`] = '<gpx version="1.1"></gpx>';
  batch['text.gpx'] = 'not xml at all';
  batch['again.gpx'] = ride('Alpha again', 50);
  const report = await loadIntoLibrary(files(batch), { reader, library });
  assert.deepEqual(library.tracks().map((t) => t.name), ['Alpha', 'Beta']);
  assert.deepEqual(report.duplicates, ['again.gpx']);
  assert.deepEqual(reportMessages(report), [
    { kind: 'success', message: 'Added 2 tracks.' },
    { kind: 'info', message: 'Skipped 1 file already loaded: again.gpx' },
    {
      kind: 'error',
      message: '5 files have no track points: empty-1.gpx, empty-2.gpx, empty-3.gpx and 2 more\n1 file is not a GPX, FIT or TCX file: text.gpx',
    },
  ]);
});

test('a document on which the engine fails is named; the engine starts afresh and the rest loads', async () => {
  let starts = 0;
  const startEngine = async (): Promise<Engine> => {
    const real = await loadNodeEngine();
    const generation = ++starts;
    let dead = false;
    return {
      ...real,
      parseGpx: (bytes, name, options) => {
        if (dead) throw new Error(`engine ${generation} was aborted before`);
        if (name === 'poison.gpx') {
          dead = true;
          throw new Error('Aborted()');
        }
        return real.parseGpx(bytes, name, options);
      },
      lineLevels: (points, tolerancePx) => real.lineLevels(points, tolerancePx),
    };
  };
  const library = new Library();
  const report = await loadIntoLibrary(files({ 'a.gpx': ride('A', 40), 'poison.gpx': ride('P', 41), 'b.gpx': ride('B', 42) }), {
    reader: new InThreadReader(startEngine),
    library,
  });
  assert.deepEqual(library.tracks().map((t) => t.name), ['A', 'B']);
  assert.equal(starts, 2);
  const error = reportMessages(report).find((m) => m.kind === 'error');
  assert.equal(error?.message, '1 file could not be read: the track engine failed on it and was started afresh: poison.gpx');
  assert.doesNotMatch(error!.message, /Aborted/);
});

test('Stop keeps what was read before it and counts what was not', async () => {
  const stop = { stopped: false };
  const engine = await loadNodeEngine();
  // Stops once two documents have been read.
  const reader: DocumentReader = {
    parallel: 1,
    read: async (job: DocumentJob) => {
      const outcome = await readDocument(engine, job);
      if (job.name === 'r2.gpx') stop.stopped = true;
      return outcome;
    },
  };
  const library = new Library();
  const batch: Record<string, string> = {};
  for (let i = 1; i <= 6; i++) batch[`r${i}.gpx`] = ride(`R${i}`, 30 + i);
  const progress: number[] = [];
  const report = await loadIntoLibrary(files(batch), { reader, library, stop, onProgress: (read) => progress.push(read) });
  assert.deepEqual(library.tracks().map((t) => t.name), ['R1', 'R2']);
  assert.deepEqual(progress, [0, 1, 2]);
  assert.deepEqual(reportMessages(report).slice(0, 2), [
    { kind: 'success', message: 'Added 2 tracks.' },
    { kind: 'info', message: 'Stopped: 4 files were not read.', stay: true },
  ]);
});

test('Stop while an archive is listed reads nothing more and says the listing was cut', async () => {
  const { default: JSZip } = await import('jszip');
  const zip = new JSZip();
  for (let i = 1; i <= 50; i++) zip.file(`r${i}.gpx`, ride(`R${i}`, 30 + i / 100));
  const archive = inMemory({ name: 'rides.zip', bytes: await zip.generateAsync({ type: 'uint8array' }) });
  let looks = 0;
  const stop = {
    get stopped() {
      return ++looks > 10;
    },
  };
  const reads: string[] = [];
  const reader: DocumentReader = {
    parallel: 1,
    read: async (job) => {
      reads.push(job.name);
      return { ok: false, failure: { name: job.label, reason: 'no-points' } };
    },
  };
  const library = new Library();
  const report = await loadIntoLibrary([archive], { reader, library, stop });
  assert.deepEqual(reads, []);
  assert.equal(library.size, 0);
  assert.ok(report.documents > 0 && report.documents < 10, String(report.documents));
  assert.deepEqual(reportMessages(report), [
    { kind: 'info', message: `Stopped while listing the archives: ${report.documents} files found, not read.`, stay: true },
  ]);
});

test('what the walk of folders found joins the report: unreadable paths by name, files passed over, a stopped walk', async () => {
  const library = new Library();
  const report = await loadIntoLibrary(files({ 'a.gpx': ride('Alpha', 50) }), { reader: new InThreadReader(loadNodeEngine), library }, {
    failures: [
      { name: '/rides/missing.gpx', reason: 'unreadable-file', detail: 'no such file' },
      { name: '/dev/null', reason: 'unreadable-file', detail: 'a device or pipe, not a file' },
    ],
    passedOver: 12,
    ended: 'stopped',
  });
  assert.deepEqual(reportMessages(report), [
    { kind: 'success', message: 'Added 1 track.' },
    { kind: 'info', message: 'Stopped: the folders were not searched to their end.', stay: true },
    { kind: 'error', message: '2 files cannot be read: /rides/missing.gpx (no such file), /dev/null (a device or pipe, not a file)' },
    { kind: 'info', message: 'Passed over 12 files in the folders that are not GPX, FIT, TCX or ZIP files.' },
  ]);
  // Nothing found at all still says so.
  const empty = await loadIntoLibrary([], { reader: new InThreadReader(loadNodeEngine), library: new Library() }, { failures: [], passedOver: 3 });
  assert.deepEqual(reportMessages(empty).map((m) => m.message), [
    'No GPX, FIT or TCX files found.',
    'Passed over 3 files in the folders that are not GPX, FIT, TCX or ZIP files.',
  ]);
});
