// FIT, TCX and gzip at intake, with the engine in node: the same ride as GPX, FIT and TCX is the
// same Track; gzipped files alone and in an archive shaped like a Strava account export; indoor
// rides, damaged and oversized gzip data refused with their reasons; deflated archive entries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync, gzipSync } from 'node:zlib';
import JSZip from 'jszip';
import type { TrackPoints } from '../core/track.ts';
import { fitActivity, type FitPoint } from '../testing/fit-writer.mjs';
import { inMemory, MAX_DOCUMENT_BYTES, type DocumentJob } from '../core/intake-files.ts';
import type { Engine } from '../engine/engine.ts';
import { Library } from '../core/library.ts';
import { loadNodeEngine } from '../testing/node-engine.ts';
import { loadIntoLibrary, reportMessages } from './intake.ts';
import { InThreadReader, readDocument } from './intake-read.ts';

const START = 1714730400; // 2024-05-03T10:00:00Z

// Positions on whole semicircles, so that the text formats hold exactly what FIT holds.
const semicircle = (degrees: number) => (Math.round((degrees * 2 ** 31) / 180) * 180) / 2 ** 31;

function ridePoints(lat0: number, count = 30): FitPoint[] {
  return Array.from({ length: count }, (_, i) => ({
    lat: semicircle(lat0 + 0.0003 * i),
    lon: semicircle(8.5 + 0.0002 * (i % 7)),
    ele: 400 + (i < count / 2 ? i : count - i),
    time: START + i * 4,
  }));
}

const iso = (t: number) => new Date(t * 1000).toISOString().replace('.000', '');

function asGpx(points: FitPoint[]): string {
  const pts = points.map((p) => `<trkpt lat="${p.lat}" lon="${p.lon}"><ele>${p.ele}</ele><time>${iso(p.time)}</time></trkpt>`);
  return `<?xml version="1.0"?><gpx version="1.1"><trk><trkseg>${pts.join('')}</trkseg></trk></gpx>`;
}

function asTcx(points: FitPoint[]): string {
  const pts = points.map(
    (p) =>
      `<Trackpoint><Time>${iso(p.time)}</Time><Position><LatitudeDegrees>${p.lat}</LatitudeDegrees>` +
      `<LongitudeDegrees>${p.lon}</LongitudeDegrees></Position><AltitudeMeters>${p.ele}</AltitudeMeters></Trackpoint>`,
  );
  const half = pts.length / 2;
  return (
    '<?xml version="1.0"?><TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2"><Activities><Activity Sport="Biking">' +
    `<Lap><Track>${pts.slice(0, half).join('')}</Track></Lap><Lap><Track>${pts.slice(half).join('')}</Track></Lap>` +
    '</Activity></Activities></TrainingCenterDatabase>'
  );
}

const bytes = (data: string | Uint8Array) => (typeof data === 'string' ? new TextEncoder().encode(data) : data);
const files = (entries: [string, string | Uint8Array][]) => entries.map(([name, data]) => inMemory({ name, bytes: bytes(data) }));

test('one ride as GPX, FIT and TCX, plain or gzipped (in one member or several), reads to the same points and measures', async () => {
  const engine = await loadNodeEngine();
  const points = ridePoints(47.3);
  const forms: [string, string | Uint8Array][] = [
    ['ride.gpx', asGpx(points)],
    ['ride.fit', fitActivity(points, { lapEvery: 10 })],
    ['ride.tcx', asTcx(points)],
    ['ride.gpx.gz', gzipSync(asGpx(points))],
    ['ride.fit.gz', gzipSync(fitActivity(points))],
    ['ride.tcx.gz', gzipSync(asTcx(points))],
    // Several gzip members, as tools that append or pack in parallel write them.
    ['parts.gpx.gz', new Uint8Array([...gzipSync(asGpx(points).slice(0, 500)), ...gzipSync(asGpx(points).slice(500))])],
  ];
  const reads = [];
  for (const source of files(forms)) {
    const outcome = await readDocument(engine, { name: source.name, label: source.name, packed: { data: source.data, method: 0, declaredSize: source.data.size }, limit: MAX_DOCUMENT_BYTES });
    assert.ok(outcome.ok, source.name);
    reads.push(outcome.track);
  }
  const [gpx, ...others] = reads;
  assert.equal(gpx!.points.lat.length, 30);
  // the test's FIT files also record a temperature (20 °C at every point), which the others lack
  const columns = ({ channels, ...rest }: TrackPoints) => rest;
  for (const other of others) {
    assert.deepEqual(columns(other.points), columns(gpx!.points), other.fileName);
    assert.equal(other.points.channels?.temperature?.every((t) => t === 20) ?? true, true, other.fileName);
    assert.deepEqual(other.measures, gpx!.measures, other.fileName);
    assert.equal(other.fingerprint, gpx!.fingerprint, other.fileName);
  }
  assert.deepEqual(reads.map((t) => [t.fileName, t.name]).slice(1, 3), [['ride.fit', 'ride'], ['ride.tcx', 'ride']]);
  assert.equal(reads[4]!.name, 'ride', 'a gzipped file is named without ".fit.gz"');

  // A Track read from FIT is a Track: saved in a profile or as GPX, it reads back the same.
  const fitTrack = reads[1]!;
  const stored = engine.decodePoints(engine.encodePoints(fitTrack.points));
  assert.ok(stored.ok);
  assert.deepEqual(stored.points, fitTrack.points);
  const exported = engine.parseGpx(engine.writeGpx(fitTrack.name, fitTrack.points), 'ride.gpx');
  assert.ok(exported.ok);
  assert.deepEqual([exported.name, exported.points], [fitTrack.name, fitTrack.points]);
});

test('deflated archive entries unpack in the engine: read, or refused past the limit or when damaged; an engine failure passes', async () => {
  const engine = await loadNodeEngine();
  const gpx = bytes(asGpx(ridePoints(47.3, 400)));
  const entry = (name: string, data: Uint8Array, method: 0 | 8, declaredSize: number, limit = MAX_DOCUMENT_BYTES): DocumentJob => ({
    name,
    label: `rides.zip/${name}`,
    packed: { data: new Blob([data as Uint8Array<ArrayBuffer>]), method, declaredSize },
    limit,
  });
  const stored = await readDocument(engine, entry('ride.gpx', gpx, 0, gpx.length));
  assert.ok(stored.ok);
  const deflated = new Uint8Array(deflateRawSync(gpx));
  // Declared rightly, and not at all (the size only sizes the first buffer).
  for (const declared of [gpx.length, 0]) assert.deepEqual(await readDocument(engine, entry('ride.gpx', deflated, 8, declared)), stored, `declared ${declared}`);
  const refusals: [DocumentJob, object][] = [
    [entry('liar.gpx', new Uint8Array(deflateRawSync(new Uint8Array(4 << 20))), 8, 12, 1 << 20), { reason: 'too-large', detail: 'more than 1 MiB unpacked' }],
    [entry('damaged.gpx', Uint8Array.of(0xff, 0xff, 0xff, 0x00), 8, 100), { reason: 'damaged-entry' }],
    [entry('cut.gpx', deflated.subarray(0, deflated.length >> 1), 8, gpx.length), { reason: 'damaged-entry' }],
  ];
  for (const [job, failure] of refusals) {
    assert.deepEqual(await readDocument(engine, job), { ok: false, failure: { name: job.label, ...failure } }, job.name);
  }
  // The engine's own failure is not the entry's damage: it reaches the reader, which starts a new one.
  const failing: Engine = Object.assign(Object.create(engine) as Engine, {
    inflateRaw: () => {
      throw new Error('Aborted()');
    },
  });
  await assert.rejects(readDocument(failing, entry('ride.gpx', deflated, 8, gpx.length)), /Aborted/);
});

test('an archive shaped like a Strava account export loads its activities and leaves the rest out', async () => {
  const zip = new JSZip();
  zip.file('activities.csv', 'Activity ID,Activity Name\n1,Morning Ride\n');
  zip.file('activities/1001.fit.gz', gzipSync(fitActivity(ridePoints(46), { pauses: [12] })));
  zip.file('activities/1002.tcx.gz', gzipSync(asTcx(ridePoints(46.5))));
  zip.file('activities/1003.gpx.gz', gzipSync(asGpx(ridePoints(47))));
  zip.file('activities/1004.gpx', asGpx(ridePoints(47.5)));
  zip.file('media/photo.jpg', new Uint8Array([0xff, 0xd8, 0xff]));
  const archive = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
  const library = new Library();
  const report = await loadIntoLibrary(files([['export_12345.zip', archive]]), { reader: new InThreadReader(loadNodeEngine), library });
  assert.deepEqual(library.tracks().map((t) => [t.fileName, t.name, t.points.segmentStarts.length - 1]), [
    ['1001.fit.gz', '1001', 2],
    ['1002.tcx.gz', '1002', 1],
    ['1003.gpx.gz', '1003', 1],
    ['1004.gpx', '1004', 1],
  ]);
  assert.deepEqual(report.skipped.sort(), ['activities.csv', 'media/photo.jpg']);
  assert.deepEqual(report.failures, []);
});

test('indoor rides, damaged and oversized gzip data are refused with their reasons', async () => {
  const indoor = fitActivity(ridePoints(45).map((p) => ({ ...p, lat: NaN, lon: NaN })));
  const damaged = gzipSync(asGpx(ridePoints(45)));
  damaged.fill(0x33, 20, 60);
  const library = new Library();
  const report = await loadIntoLibrary(
    files([['trainer.fit', indoor], ['broken.gpx.gz', damaged], ['cut.fit', fitActivity(ridePoints(44)).subarray(0, 40)]]),
    { reader: new InThreadReader(loadNodeEngine), library },
  );
  assert.equal(library.tracks().length, 0);
  assert.deepEqual(report.failures.map((f) => [f.name, f.reason]), [
    ['trainer.fit', 'no-positions'],
    ['broken.gpx.gz', 'damaged-gzip'],
    ['cut.fit', 'ended-early'],
  ]);
  assert.match(reportMessages(report).at(-1)!.message, /1 file has no positions \(an indoor ride\?\): trainer\.fit/);

  // Inflating stops at the document's limit (never above that of archive entries).
  const [bomb] = files([['bomb.gpx.gz', gzipSync(new Uint8Array(4 << 20))]]);
  const outcome = await readDocument(await loadNodeEngine(), {
    name: 'bomb.gpx.gz',
    label: 'rides.zip/bomb.gpx.gz',
    packed: { data: bomb!.data, method: 0, declaredSize: bomb!.data.size },
    limit: 1 << 20,
  });
  assert.deepEqual(outcome, { ok: false, failure: { name: 'rides.zip/bomb.gpx.gz', reason: 'too-large', detail: 'more than 1 MiB unpacked' } });
});

test('points left out for positions out of range are counted in the report, for FIT as for GPX', async () => {
  const points = ridePoints(47.3, 12);
  const beyond = points.map((p, i) => (i >= 4 && i < 7 ? { ...p, lat: 95 } : p));
  const gpx = asGpx(points).replace(`lat="${points[2]!.lat}"`, 'lat="95"');
  const library = new Library();
  const report = await loadIntoLibrary(files([['beyond.fit', fitActivity(beyond)], ['beyond.gpx', gpx]]), {
    reader: new InThreadReader(loadNodeEngine),
    library,
  });
  assert.deepEqual(library.tracks().map((t) => t.points.lat.length), [9, 11]);
  const warning = reportMessages(report).find((m) => m.kind === 'info' && /valid position/.test(m.message));
  assert.match(warning?.message ?? '', /^2 files had points without a valid position, left out: beyond\.fit \(Skipped 3 records with a position out of range \(the first at byte \d+\)\), beyond\.gpx \(Skipped 1 point without a valid position/);
});
