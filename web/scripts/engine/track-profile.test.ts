// The chart profile and quality counts across the WebAssembly boundary: column shapes, absent
// values as NaN, and refused columns. The rules are tested natively (engine/tests).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadNodeEngine } from '../testing/node-engine.ts';
import { joinSegments } from '../core/track.ts';

// `count` points 0.0001° of latitude (about 11 m) and one second apart, at 100 m, then a pause.
function ride(count: number, withTimes: boolean) {
  const lat = Float64Array.from({ length: count }, (_, i) => 47 + i * 0.0001);
  return {
    lat,
    lon: new Float64Array(count).fill(11),
    ele: new Float32Array(count).fill(withTimes ? 100 : NaN),
    time: Float64Array.from({ length: count }, (_, i) => (withTimes ? 1.7e9 + i + (i >= count - 1 ? 600 : 0) : NaN)),
  };
}

test('a profile has the columns asked for and the quality counts of the points', async () => {
  const engine = await loadNodeEngine();
  const cases = [
    { name: 'timed, with elevations', segments: [ride(50, true)], columns: 20, gaps: 1, untimed: 0 },
    { name: 'two segments without times', segments: [ride(10, false), ride(10, false)], columns: 7, gaps: 0, untimed: 20 },
  ];
  for (const c of cases) {
    const { profile, quality } = engine.trackProfile(joinSegments(c.segments), c.columns);
    for (const column of [profile.distance, profile.elevation, profile.speed, profile.lat, profile.lon]) {
      assert.equal(column.length, c.columns, c.name);
    }
    assert.ok(profile.distance.every((d, i) => i === 0 || d > profile.distance[i - 1]!), c.name);
    assert.ok(profile.lat.every((v) => v >= 47 && v <= 47.006), c.name);
    assert.equal(profile.elevation.every(Number.isNaN), c.untimed > 0, c.name);
    assert.deepEqual(
      [quality.points, quality.untimedPoints, quality.pointsWithoutElevation, quality.timeGaps, quality.speedSpikes, quality.timeFault],
      [c.untimed || 50, c.untimed, c.untimed, c.gaps, 0, ''],
      c.name,
    );
  }
});

test('times that cannot be a recording give no speeds and say why', async () => {
  const engine = await loadNodeEngine();
  const points = joinSegments([ride(50, true)]);
  const { profile, quality } = engine.trackProfile({ ...points, time: points.time.map(() => -2147483648) }, 10);
  assert.equal(quality.timeFault, 'times before 1985');
  assert.ok(profile.speed.every(Number.isNaN));
  assert.equal(quality.timeGaps, 0);
});

test('a track without length has no columns; columns that do not fit are refused', async () => {
  const engine = await loadNodeEngine();
  assert.equal(engine.trackProfile(joinSegments([ride(1, true)]), 10).profile.distance.length, 0);
  const points = joinSegments([ride(5, true)]);
  assert.throws(() => engine.trackProfile({ ...points, segmentStarts: Uint32Array.of(0, 9) }, 10), RangeError);
});
