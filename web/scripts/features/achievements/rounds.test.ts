// Rounds of measuring: one per library change to the set of tracks, later than the change itself;
// colour and visibility changes measure nothing; the fog's reports of hexes count only once they
// belong to the tracks loaded.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Library } from '../../core/library.ts';
import { joinSegments, type NewTrack } from '../../core/track.ts';
import { MeasuringRounds, type Round } from './rounds.ts';
import { UnlockRecord } from './model.ts';
import { announcements, MAX_ANNOUNCEMENTS } from './texts.ts';

function track(i: number, km = 10): NewTrack {
  const start = Date.UTC(2024, 0, 1) / 1000 + i * 86400;
  const points = joinSegments([
    { lat: Float64Array.of(50, 50.05), lon: Float64Array.of(14, 14), ele: Float32Array.of(NaN, NaN), time: Float64Array.of(start, start + 1800) },
  ]);
  return {
    fileName: `ride-${i}.gpx`,
    name: `Ride ${i}`,
    points,
    fingerprint: `f${i}`,
    measures: {
      pointCount: 2, startTime: start, duration: 1800, distance: km * 1000, movingTime: 1800, movingDistance: km * 1000,
      avgSpeed: km / 0.5 / 3.6, maxSpeed: 10, elevationGain: null, elevationLoss: null, minElevation: null, maxElevation: null,
    },
  };
}

function setUp() {
  const library = new Library();
  const rounds: Round[] = [];
  const measuring = new MeasuringRounds(library, new UnlockRecord(), (r) => rounds.push(r), () => Date.UTC(2025, 0, 1));
  return { library, rounds, measuring };
}

const hexes = (km2: number) => ({ hexes: km2, areaKm2: km2, firstSeen: new Float64Array(km2).fill(Date.UTC(2024, 0, 1) / 1000) });

describe('measuring rounds', () => {
  test('a batch of 200 rides is one round, run after the change returns', async () => {
    const { library, rounds, measuring } = setUp();
    library.add(Array.from({ length: 200 }, (_, i) => track(i)));
    assert.equal(rounds.length, 0);
    await measuring.whenIdle();
    assert.equal(measuring.count, 1);
    const ids = rounds[0]!.unlocked.map((r) => r.achievement.id);
    assert.ok(ids.includes('lifer') === false && ids.includes('centurion') && ids.includes('first-ride'));
  });

  test('after the record is cleared, measuring again unlocks at once what the loaded rides meet', async () => {
    const { library, rounds, measuring } = setUp();
    library.add([track(1, 120)]);
    await measuring.whenIdle();
    assert.ok(measuring.record.has('century'));
    measuring.record.clear();
    measuring.remeasure();
    await measuring.whenIdle();
    assert.ok(measuring.record.has('century') && measuring.record.has('first-ride'));
    assert.ok(rounds.at(-1)!.unlocked.some((r) => r.achievement.id === 'century'));
  });

  test('changes in one turn share a round; colour and visibility measure nothing', async () => {
    const { library, measuring } = setUp();
    library.add([track(1)]);
    library.add([track(2)]);
    library.remove(library.tracks()[0]!.id);
    await measuring.whenIdle();
    assert.equal(measuring.count, 1);
    library.setAllColors('#ff0000');
    library.setAllVisible(false);
    await measuring.whenIdle();
    assert.equal(measuring.count, 1);
    library.clear();
    await measuring.whenIdle();
    assert.equal(measuring.count, 2);
  });

  test('explored hexes count once reported for the tracks loaded, also when reported within the change', async () => {
    const { library, rounds, measuring } = setUp();
    library.add([track(1)]);
    await measuring.whenIdle();
    assert.ok(!measuring.record.has('scout'), 'no hexes reported yet');
    measuring.setExploration(hexes(12));
    await measuring.whenIdle();
    assert.deepEqual(rounds.at(-1)!.unlocked.map((r) => r.achievement.id), ['scout']);

    measuring.record.clear();
    library.add([track(2)]);
    await measuring.whenIdle();
    assert.ok(!measuring.record.has('scout'), 'the last report was for the tracks before');
    measuring.setExploration(hexes(12));
    await measuring.whenIdle();
    assert.ok(measuring.record.has('scout'), 'reported for the tracks loaded');

    // A fog that needs no new walks reports inside the library change, before this listener hears it.
    const fogFirst = new Library();
    fogFirst.subscribe(() => measuringFogFirst.setExploration(hexes(11)));
    const measuringFogFirst = new MeasuringRounds(fogFirst, new UnlockRecord(), () => {});
    fogFirst.add([track(1)]);
    await measuringFogFirst.whenIdle();
    assert.ok(measuringFogFirst.record.has('scout'));
  });
});

describe('announcements', () => {
  const unlocked = (n: number) => Array.from({ length: n }, (_, i) => ({ icon: '⭐', title: `A${i}`, description: `d${i}` }));
  const table: [number, string[]][] = [
    [0, []],
    [1, ['A0']],
    [MAX_ANNOUNCEMENTS, ['A0', 'A1', 'A2', 'A3']],
    [9, ['A0', 'A1', 'A2', '6 more achievements unlocked']],
  ];
  for (const [n, names] of table) {
    test(`${n} unlocked together`, () => assert.deepEqual(announcements(unlocked(n)).map((a) => a.name), names));
  }
});
