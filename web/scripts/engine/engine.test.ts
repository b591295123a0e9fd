// The engine's WebAssembly boundary as the page sees it: shapes, copies, absent values and error
// values. The reading and measuring rules themselves are tested natively (engine/tests) on the
// same fixture files.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import type { TalvenorEngineModule } from 'talvenor-engine';
import { createNodeModule, loadNodeEngine } from '../testing/node-engine.ts';
import { fitActivity } from '../testing/fit-writer.mjs';
import { EngineAbortedError, EngineTooLargeError, engineFromModule, engineLoader } from './engine.ts';
import type { ParsedTrack, ParseFailure, ParseOptions, ParseOutcome } from './engine.ts';
import type { TrackPoints } from '../core/track.ts';

const fixtureDir = new URL('../../../engine/tests/fixtures/', import.meta.url);

function fixture(name: string): Uint8Array {
  return new Uint8Array(readFileSync(new URL(name, fixtureDir)));
}

async function parse(name: string, options?: ParseOptions, fileName = name): Promise<ParseOutcome> {
  const engine = await loadNodeEngine();
  return engine.parseGpx(fixture(name), fileName, options);
}

function track(outcome: ParseOutcome): ParsedTrack {
  if (!outcome.ok) assert.fail(`expected a track, got ${outcome.kind}: ${outcome.message}`);
  return outcome;
}

function near(actual: number | null, expected: number, what: string, tolerance = 1e-6): void {
  assert.ok(actual !== null && Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected}`);
}

describe('parseGpx: a read track', () => {
  test('carries its points as typed columns and its measures as numbers', async () => {
    const t = track(await parse('measured-ride.gpx'));
    assert.equal(t.name, 'Measured ride');
    assert.equal(t.nameSource, 'track');
    assert.equal(t.fromRoutes, false);
    assert.equal(t.skippedPoints, 0);
    assert.deepEqual(t.warnings, []);
    assert.match(t.message, /7 points in 1 segment/);
    const s = t.points;
    assert.ok(s.lat instanceof Float64Array && s.lon instanceof Float64Array && s.time instanceof Float64Array);
    assert.ok(s.ele instanceof Float32Array);
    for (const column of [s.lat, s.lon, s.ele, s.time]) assert.equal(column.length, 7);
    assert.deepEqual(Array.from(s.segmentStarts), [0, 7]);
    assert.deepEqual(Array.from(s.lat), [8, 8.0001, 8.0002, 8.0003, 8.0003, 8.0004, 8.0005]);
    assert.deepEqual(Array.from(s.ele), [100, 101, 103, 106, 106, 104, 100]);
    assert.deepEqual(Array.from(s.time), [0, 1, 2, 3, 13, 14, 15].map((t) => 1714557600 + t));

    // The figures worked out by hand in engine/tests/measures_test.cpp (SharedFixture).
    const step = (6371008.8 * Math.PI) / 180 / 1e4;
    const m = t.measures;
    assert.equal(m.pointCount, 7);
    assert.equal(m.startTime, 1714557600);
    assert.equal(m.duration, 15);
    near(m.distance, 5 * step, 'distance');
    assert.equal(m.movingTime, 5);
    near(m.movingDistance, 5 * step, 'moving distance');
    near(m.avgSpeed, step, 'average speed');
    near(m.maxSpeed, step, 'maximum speed');
    assert.deepEqual([m.elevationGain, m.elevationLoss, m.minElevation, m.maxElevation], [6, 6, 100, 106]);
  });

  test('carries every measure under its own name', async () => {
    // Every figure differs, so measures swapped between names cannot pass (the fixture explains
    // the figures).
    const m = track(await parse('distinct-figures.gpx')).measures;
    const expected: Record<string, number> = {
      pointCount: 8,
      startTime: 1714557600,
      duration: 16,
      distance: 84,
      movingTime: 6,
      movingDistance: 82,
      avgSpeed: 82 / 6,
      maxSpeed: 15,
      elevationGain: 18,
      elevationLoss: 9,
      minElevation: 100,
      maxElevation: 110,
    };
    // the fixture records no sensor: those measures are null (their values: below and natively)
    const sensors = ['heartRateMean', 'powerMean', 'powerMax', 'work'] as const;
    assert.deepEqual(Object.keys(m).sort(), [...Object.keys(expected), ...sensors].sort());
    for (const name of sensors) assert.equal(m[name], null, name);
    for (const [name, value] of Object.entries(expected)) near(m[name as keyof typeof m] ?? null, value, name, 1e-4);
  });

  test('has the same fingerprint as the native build', async () => {
    assert.equal(
      track(await parse('measured-ride.gpx')).fingerprint,
      'r:1714557600:1714557615:8.00000,8.00000:8.00030,8.00000:8.00030,8.00000:8.00030,8.00000:8.00050,8.00000',
    );
  });

  test('keeps the heart rate it recorded through Save GPX and a profile', async () => {
    const engine = await loadNodeEngine();
    const read = track(await parse('measured-ride.gpx'));
    assert.deepEqual(Array.from(read.points.channels?.heartRate ?? []), [130, 131, 132, 133, 133, 134, 135]);
    assert.deepEqual(Object.keys(read.points.channels ?? {}), ['heartRate']);
    assert.deepEqual([read.measures.heartRateMean, read.measures.powerMean, read.measures.work], [928 / 7, null, null]);
    const exported = track(engine.parseGpx(engine.writeGpx(read.name, read.points), 'ride.gpx'));
    assert.deepEqual(exported.points.channels, read.points.channels);
    assert.deepEqual(track(engine.decodePoints(engine.encodePoints(read.points))).points.channels, read.points.channels);
    const { profile } = engine.trackProfile(read.points, 5);
    assert.deepEqual([profile.channels.heartRate?.mean, profile.channels.heartRate?.max, profile.channels.heartRate?.values.length], [928 / 7, 135, 5]);
  });

  test('owns its columns: later reads leave them unchanged', async () => {
    const first = track(await parse('measured-ride.gpx'));
    const lat = first.points.lat;
    assert.equal(lat.buffer.byteLength, lat.byteLength, 'a column is a copy, not a view of the module memory');
    for (let i = 0; i < 50; i++) await parse('prefixed-gpx11.gpx');
    assert.equal(lat[6], 8.0005);
  });

  test('gives NaN for absent point values and null for figures it cannot give', async () => {
    const t = track(await parse('prefixed-gpx11.gpx'));
    assert.deepEqual(Array.from(t.points.segmentStarts), [0, 3, 5, 6], 'segments of 3, 2 and 1 points in one set of columns');
    const evening = t.points.segmentStarts[1]!;
    assert.ok(Number.isNaN(t.points.ele[evening]) && Number.isNaN(t.points.time[evening]));
    assert.equal(t.name, 'Evening & night 🚲');

    const untimed = track(await parse('unnamed-ride.gpx'));
    const m = untimed.measures;
    assert.deepEqual(
      [m.startTime, m.duration, m.movingTime, m.movingDistance, m.avgSpeed, m.maxSpeed],
      [null, null, null, null, null, null],
    );
    assert.deepEqual([m.elevationGain, m.elevationLoss, m.minElevation, m.maxElevation], [null, null, null, null]);
    near(m.distance, 111.19508, 'distance', 1e-3);
  });

  test('reports skipped points and early ends as warnings with lines', async () => {
    const skipped = track(await parse('prefixed-gpx11.gpx'));
    assert.equal(skipped.skippedPoints, 3);
    assert.deepEqual(
      skipped.warnings.map((w) => [w.kind, w.line]),
      [['skipped-points', 21]],
    );
    const cut = track(await parse('truncated.gpx'));
    assert.equal(cut.measures.pointCount, 3);
    assert.deepEqual(
      cut.warnings.map((w) => [w.kind, w.line]),
      [['ended-early', 9]],
    );
    assert.ok(cut.message.includes(cut.warnings[0]!.message));
  });

  test('names the track from the document, else from the file name', async () => {
    const cases: { file: string; fileName?: string; name: string; source: string }[] = [
      { file: 'utf16le-bom.gpx', name: 'Žluťoučký kůň 🚴', source: 'track' },
      { file: 'utf16be-bom.gpx', name: 'Žluťoučký kůň 🚴', source: 'track' },
      { file: 'latin1.gpx', name: 'Café à Zürich', source: 'track' },
      { file: 'gpx10.gpx', name: 'Old "format" ride', source: 'metadata' },
      { file: 'route-only.gpx', name: 'Planned loop', source: 'route' },
      { file: 'unnamed-ride.gpx', fileName: 'archiv/Jízda po městě.gpx', name: 'Jízda po městě', source: 'file' },
    ];
    for (const c of cases) {
      const t = track(await parse(c.file, {}, c.fileName ?? c.file));
      assert.equal(t.name, c.name, c.file);
      assert.equal(t.nameSource, c.source, c.file);
    }
    assert.equal(track(await parse('route-only.gpx')).fromRoutes, true);
  });
});

describe('parseGpx: a refused document', () => {
  test('comes back as a failure value with a kind, a message and a line', async () => {
    const cases: { file: string; options?: ParseOptions; kind: ParseFailure['kind']; line: number | null }[] = [
      { file: 'not-xml.json', kind: 'not-xml', line: null },
      { file: 'not-gpx.kml', kind: 'not-gpx', line: null },
      { file: 'no-points.gpx', kind: 'no-points', line: null },
      { file: 'truncated.gpx', options: { keepPartial: false }, kind: 'ended-early', line: 9 },
      { file: 'malformed-after-points.gpx', options: { keepPartial: false }, kind: 'malformed', line: 7 },
    ];
    for (const c of cases) {
      const outcome = await parse(c.file, c.options);
      assert.equal(outcome.ok, false, c.file);
      if (outcome.ok) continue;
      assert.deepEqual([outcome.kind, outcome.line], [c.kind, c.line], c.file);
      assert.ok(outcome.message.length > 0, c.file);
      assert.deepEqual(Object.keys(outcome).sort(), ['kind', 'line', 'message', 'ok'], `${c.file}: a plain object`);
    }
  });

  test('never throws, whatever the bytes', async () => {
    const engine = await loadNodeEngine();
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const base = fixture('prefixed-gpx11.gpx');
    const inputs: Uint8Array[] = [new Uint8Array(0), new Uint8Array([0xff, 0xfe]), new Uint8Array(100_000).fill(0x3c)];
    for (let i = 0; i < 200; i++) {
      const bytes = base.slice(0, Math.floor(random() * base.length));
      for (let j = 0; j < 5; j++) bytes[Math.floor(random() * bytes.length)] = Math.floor(random() * 256);
      inputs.push(bytes);
    }
    for (const bytes of inputs) {
      const outcome = engine.parseGpx(bytes, 'random.gpx');
      assert.equal(typeof outcome.message, 'string');
      if (outcome.ok) {
        const { lat, time, segmentStarts } = outcome.points;
        assert.ok(lat.length > 0 && lat.length === time.length && segmentStarts.at(-1) === lat.length);
      }
    }
  });
});

test('tracks leave the engine as GPX and profile text and come back the same', async () => {
  const engine = await loadNodeEngine();
  const read = engine.parseGpx(fixture('prefixed-gpx11.gpx'), 'ride.gpx');
  assert.ok(read.ok);
  const written = engine.parseGpx(engine.writeGpx('Ride & <friends>', read.points), 'other.gpx');
  assert.ok(written.ok);
  assert.equal(written.name, 'Ride & <friends>');
  assert.deepEqual(written.points, read.points);
  assert.equal(written.fingerprint, read.fingerprint);

  const decoded = engine.decodePoints(engine.encodePoints(read.points));
  assert.ok(decoded.ok);
  assert.deepEqual(decoded.points, read.points);
  assert.deepEqual(decoded.measures, read.measures);
  const damaged = engine.decodePoints('AQ==');
  assert.equal(damaged.ok, false);

  // Segments of 3, 2 and 1 points: each keeps its ends.
  const kept = engine.simplify(read.points, 0.01);
  assert.ok(kept instanceof Uint32Array);
  for (const end of [0, 2, 3, 4, 5]) assert.ok(kept.includes(end), `point ${end} kept`);
  assert.throws(() => engine.simplify({ ...read.points, segmentStarts: Uint32Array.of(0, 2) }, 1), RangeError);

  // Line levels: segment ends at level 0, and the bounds of all points.
  const levels = engine.lineLevels(read.points, 1);
  assert.equal(levels.level.length, read.points.lat.length);
  for (const end of [0, 2, 3, 4, 5]) assert.equal(levels.level[end], 0, `point ${end} at level 0`);
  assert.deepEqual(
    [levels.south, levels.west, levels.north, levels.east],
    [Math.min(...read.points.lat), Math.min(...read.points.lon), Math.max(...read.points.lat), Math.max(...read.points.lon)],
  );
  assert.throws(() => engine.lineLevels({ ...read.points, segmentStarts: Uint32Array.of(0, 2) }, 1), RangeError);
});

describe("the engine's memory", () => {
  test('crafted point counts are refused with a message, before anything is sized by them, and nothing is kept', async () => {
    const engine = await loadNodeEngine();
    // Counts of segments and points far beyond what the text holds, and a text of 2 MB that
    // claims 400,000 segments.
    const huge = new Uint8Array(2_000_000);
    huge.set([1, 0x80, 0xb5, 0x18]);
    const texts = ['AYCAgICAIAEBAAA=', 'AQGAlOvcAwEAAAAAAAAAAAAAAAAAAAAA', 'AQECBQAAAAA=', Buffer.from(huge).toString('base64')];
    // The module's memory as a text of that size leaves it (copied in, base64 undone), refused at
    // its first byte.
    huge[0] = 2;
    engine.decodePoints(Buffer.from(huge).toString('base64'));
    const before = engine.memory();
    for (const text of texts) {
      const outcome = engine.decodePoints(text);
      assert.equal(outcome.ok, false);
      if (!outcome.ok) assert.match(outcome.message, /^The stored points are damaged: .+\.$/);
      assert.deepEqual(engine.memory(), before, 'memory before = after');
    }
  });

  // A module whose allocations fail (as a growable WebAssembly memory's do when it is full) once
  // `starving` says so: in the page's copies, or in the engine's calls.
  function starved(module: TalvenorEngineModule, failing: 'page' | 'engine', starving: () => boolean): TalvenorEngineModule {
    return new Proxy(module, {
      get(target, key, receiver) {
        if (starving() && key === (failing === 'page' ? '_malloc' : '_tv_call')) return () => 0;
        return Reflect.get(target, key, receiver);
      },
    });
  }

  test('work that does not fit is refused as too large, and the engine goes on', async () => {
    const module = await createNodeModule();
    const read = (await loadNodeEngine()).parseGpx(fixture('prefixed-gpx11.gpx'), 'ride.gpx');
    assert.ok(read.ok);
    for (const failing of ['page', 'engine'] as const) {
      let starving = false;
      const engine = engineFromModule(starved(module, failing, () => starving));
      starving = true;
      const zero = module.HEAPU8.slice(0, 64);
      const reads = [
        engine.parseGpx(fixture('measured-ride.gpx'), 'ride.gpx'),
        engine.parseFit(fitActivity([{ lat: 1, lon: 2, time: 1714730400 }]), 'ride.fit'),
        engine.parseTcx(new TextEncoder().encode('<TrainingCenterDatabase/>'), 'ride.tcx'),
        engine.decodePoints('AQ=='),
      ];
      for (const outcome of reads) {
        assert.equal(outcome.ok, false, failing);
        if (!outcome.ok) assert.deepEqual([outcome.kind, /too/.test(outcome.message)], ['too-large', true], failing);
      }
      for (const unpacked of [engine.inflateRaw(Uint8Array.of(3, 0), 10), engine.gunzip(gzipSync(new Uint8Array(10)), 100)]) {
        assert.deepEqual(unpacked, { ok: false, kind: 'too-large' }, failing);
      }
      const calls: Array<(points: TrackPoints) => unknown> = [
        (p) => engine.writeGpx('x', p),
        (p) => engine.encodePoints(p),
        (p) => engine.simplify(p, 1),
        (p) => engine.resamplePath(p, 10),
        (p) => engine.lineLevels(p, 1),
        (p) => engine.planSurface(p, 25),
        (p) => engine.trackProfile(p, 10),
      ];
      for (const call of calls) assert.throws(() => call(read.points), EngineTooLargeError, failing);
      assert.deepEqual(module.HEAPU8.slice(0, 64), zero, 'nothing written at address 0');
    }
    assert.ok(engineFromModule(module).parseGpx(fixture('measured-ride.gpx'), 'ride.gpx').ok, 'the module goes on');
  });

  test('refuses documents beyond what its memory can hold, up front', async () => {
    const engine = await loadNodeEngine();
    assert.ok(engine.maxDocumentBytes > 512 * 1024 * 1024 && engine.maxDocumentBytes < 4 * 1024 * 1024 * 1024);
  });

  test('an engine that aborted fails with one error, and loading again gives a fresh one', async () => {
    let loads = 0;
    const load = engineLoader(async (onAbort) => {
      const module = await createNodeModule(onAbort);
      if (++loads > 1) return module;
      // The first module aborts in its first read (after the call that starts it), as
      // emscripten's abort() does.
      let calls = 0;
      return new Proxy(module, {
        get(target, key, receiver) {
          if (key !== '_tv_call' || calls++ === 0) return Reflect.get(target, key, receiver);
          return () => {
            onAbort('OOM');
            throw new WebAssembly.RuntimeError('Aborted(OOM)');
          };
        },
      });
    });
    const first = await load();
    assert.throws(() => first.parseGpx(fixture('measured-ride.gpx'), 'a.gpx'), EngineAbortedError);
    assert.throws(() => first.encodePoints({ lat: new Float64Array(), lon: new Float64Array(), ele: new Float32Array(), time: new Float64Array(), segmentStarts: Uint32Array.of(0) }), EngineAbortedError, 'unusable from then on');
    const second = await load();
    assert.notEqual(second, first);
    assert.ok(second.parseGpx(fixture('measured-ride.gpx'), 'a.gpx').ok);
    assert.equal(await load(), second, 'kept while it works');
  });
});

describe('gunzip', () => {
  test('unpacks members joined, and refuses damaged data and data past the limit', async () => {
    const engine = await loadNodeEngine();
    const [a, b] = [new TextEncoder().encode('<gpx>first</gpx>'), fixture('measured-ride.gpx')];
    const both = new Uint8Array([...gzipSync(a), ...gzipSync(b)]);
    assert.deepEqual(engine.gunzip(both, 1 << 20), { ok: true, bytes: new Uint8Array([...a, ...b]) });
    const damaged = gzipSync(b);
    damaged[damaged.length - 6]! ^= 1; // the CRC-32
    assert.deepEqual(engine.gunzip(damaged, 1 << 20), { ok: false, kind: 'damaged' });
    assert.deepEqual(engine.gunzip(both, a.length + b.length - 1), { ok: false, kind: 'too-large' });
    assert.deepEqual(engine.gunzip(both, a.length + b.length).ok, true, 'the limit itself is within');
  });
});
