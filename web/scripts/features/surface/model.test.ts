// Surface analysis over the engine's WebAssembly build, with Overpass answered by fixtures.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { joinSegments, type Track } from '../../core/track';
import { OverpassError, type OverpassAnswer, type OverpassElement, type QueryOptions } from '../../osm/overpass';
import { loadNodeEngine } from '../../testing/node-engine.ts';
import { analyzeTrack, batchQuery, outcomeText, runAnalysis, waysFromAnswer, type QueryFn } from './model';

const M_PER_DEG = 6371008.8 * (Math.PI / 180);
const LAT0 = 48;
const LON0 = 11;
const latAt = (north: number) => LAT0 + north / M_PER_DEG;
const lonAt = (east: number) => LON0 + east / (M_PER_DEG * Math.cos((LAT0 * Math.PI) / 180));

// A track due north from (48° N, 11° E), a point every 50 m over `metres`.
function northTrack(id: string, name: string, metres: number): Track {
  const n = metres / 50 + 1;
  const lat = Float64Array.from({ length: n }, (_, i) => latAt(i * 50));
  const lon = new Float64Array(n).fill(LON0);
  const segment = { lat, lon, ele: new Float32Array(n).fill(NaN), time: new Float64Array(n).fill(NaN) };
  return { id, name, fileName: `${name}.gpx`, points: joinSegments([segment]), measures: {} as Track['measures'], fingerprint: id, loadIndex: 0, color: '#000000', individualColor: '#000000', visible: true };
}

// A way due north at `east` metres from `from` to `to` metres.
function way(id: number, east: number, from: number, to: number, tags: Record<string, string>): OverpassElement {
  const geometry = [];
  for (let m = from; m <= to; m += 100) geometry.push({ lat: latAt(m), lon: lonAt(east) });
  return { type: 'way', id, geometry, tags };
}

// Asphalt along the first kilometre, a gravel track 2 m east along the second, nothing along the third.
const WAYS: OverpassAnswer = {
  elements: [
    way(1, 0, -50, 1000, { highway: 'tertiary', surface: 'asphalt' }),
    way(2, 2, 1000, 2000, { highway: 'track', tracktype: 'grade3' }),
    way(3, 300, 0, 3000, { highway: 'primary' }), // too far to match
  ],
};

function fixtureQuery(answer: OverpassAnswer | ((n: number) => Promise<OverpassAnswer>)) {
  const queries: string[] = [];
  const query: QueryFn = async <T>(statements: string, options: QueryOptions<T>): Promise<T> => {
    queries.push(statements);
    const got = typeof answer === 'function' ? await answer(queries.length) : answer;
    return options.read ? options.read(got) : (got as T);
  };
  return { queries, query };
}

describe('surface analysis', () => {
  test('each stretch counts for the class of the way beside it, Unknown where none is near', async () => {
    const engine = await loadNodeEngine();
    for (const step of [200, 500]) {
      const { query, queries } = fixtureQuery(WAYS);
      const { result, samples } = await analyzeTrack(northTrack('t1', 'Ride', 3000), step, { engine, query });
      const km = (k: keyof typeof result) => Math.round(result[k].km * 1000) / 1000;
      assert.deepEqual([km('paved'), km('gravel'), km('unknown'), km('dirt')], [1, 1, 1, 0], `step ${step}`);
      assert.deepEqual([result.paved.percent, result.gravel.percent].map(Math.round), [33, 33]);
      assert.equal(samples.classes.length, 3000 / step);
      assert.equal(queries.length, 1, 'one query for 3 km');
      assert.match(queries[0]!, /^\(way\(around:30,48\.000000,11\.000000,48\.026\d+,11\.000000\)\["highway"\]\["highway"!~"[^"]+"\];\);out tags geom;$/);
    }
  });

  test('100 km of track take at most 3 queries at either step', async () => {
    const engine = await loadNodeEngine();
    // A winding ride: a point every 10 m, swinging 40 m east and west every 800 m.
    const n = 10001;
    const lat = Float64Array.from({ length: n }, (_, i) => latAt(i * 10));
    const lon = Float64Array.from({ length: n }, (_, i) => lonAt(40 * Math.sin((2 * Math.PI * i * 10) / 800)));
    const track = { ...northTrack('long', 'Long', 100), points: joinSegments([{ lat, lon, ele: new Float32Array(n), time: new Float64Array(n) }]) };
    for (const step of [200, 500]) {
      const { query, queries } = fixtureQuery({ elements: [] });
      await analyzeTrack(track, step, { engine, query });
      assert.ok(queries.length <= 3 && queries.length >= 1, `${queries.length} queries at step ${step}`);
      for (const q of queries) assert.ok((q.match(/,/g) ?? []).length / 2 <= 401, 'at most 400 vertices per query');
    }
  });

  test('a failed batch leaves its track without a new result; the run goes on and names it', async () => {
    const engine = await loadNodeEngine();
    const { query } = fixtureQuery(async (n) => {
      if (n === 2) throw new OverpassError('overloaded', 'Overpass is overloaded (HTTP 504).');
      return WAYS;
    });
    const stored: string[] = [];
    const progress: number[] = [];
    const tracks = [northTrack('a', 'Morning', 1000), northTrack('b', 'Evening', 1000), northTrack('c', 'Night', 1000)];
    const outcome = await runAnalysis(tracks, 500, { engine, query }, { onTrack: (id) => stored.push(id), onProgress: (p) => progress.push(p.done) });
    assert.deepEqual(stored, ['a', 'c']);
    assert.deepEqual(outcome.analysed, ['a', 'c']);
    assert.deepEqual(outcome.failed.map((f) => f.name), ['Evening']);
    assert.equal(outcomeText(outcome, 3), 'Analysed 2 of 3 tracks. Failed: "Evening" (Overpass is overloaded (HTTP 504).)');
    assert.ok(progress.every((p, i) => i === 0 || p >= progress[i - 1]!), 'progress never goes back');
    assert.equal(progress.at(-1), 1);
  });

  test('a stop keeps the tracks done, names the ones left and why; other errors never show their own text', async () => {
    const engine = await loadNodeEngine();
    const controller = new AbortController();
    const { query } = fixtureQuery(async (n) => {
      if (n === 1) return WAYS;
      if (n === 2) throw new TypeError("Cannot read properties of null (reading 'lat')");
      controller.abort();
      throw new DOMException('aborted', 'AbortError');
    });
    const stored: string[] = [];
    const tracks = ['A', 'B', 'C', 'D', 'E', 'F', 'G'].map((n) => northTrack(n.toLowerCase(), n, 1000));
    const outcome = await runAnalysis(tracks, 500, { engine, query }, { onTrack: (id) => stored.push(id) }, controller.signal);
    assert.deepEqual([outcome.aborted, stored, outcome.failed.map((f) => f.name), outcome.notRun.length], [true, ['a'], ['B'], 5]);
    assert.equal(
      outcomeText(outcome, 7),
      'Stopped: analysed 1 of 7 tracks. Failed: "B" (The analysis of this track failed.) Not analysed (stopped): "C", "D", "E" and 2 more.',
    );
  });

  test('tag values that are not text count as absent', () => {
    const ways = waysFromAnswer({
      elements: [{ type: 'way', id: 1, geometry: [{ lat: 1, lon: 1 }, { lat: 1, lon: 2 }], tags: { surface: 5, highway: ['x'], tracktype: 'grade2' } as unknown as Record<string, string> }],
    });
    assert.deepEqual(ways.tags, ['\tgrade2\t']);
  });

  test('ways: geometry cut at missing positions, pieces shorter than two positions dropped, tags per piece', () => {
    const ways = waysFromAnswer({
      elements: [
        { type: 'way', id: 1, geometry: [{ lat: 1, lon: 1 }, { lat: 1, lon: 2 }, null, { lat: 1, lon: 3 }, null, { lat: 2, lon: 1 }, { lat: 2, lon: 2 }], tags: { highway: 'path', surface: 'dirt\tx' } },
        { type: 'node', id: 2, lat: 0, lon: 0 },
        { type: 'way', id: 3, tags: { highway: 'track' } },
      ],
    });
    assert.deepEqual([...ways.lat], [1, 1, 2, 2]);
    assert.deepEqual([...ways.lineStarts], [0, 2, 4]);
    assert.deepEqual(ways.tags, ['dirt x\t\tpath', 'dirt x\t\tpath']);
  });

  test('batch queries list each path of the batch with the around radius', async () => {
    const engine = await loadNodeEngine();
    const plan = engine.planSurface(northTrack('a', 'A', 1000).points, 500);
    assert.equal(plan.batchPaths.length, 2);
    assert.equal(batchQuery(plan, 0).match(/way\(around:30,/g)?.length, 1);
  });
});
