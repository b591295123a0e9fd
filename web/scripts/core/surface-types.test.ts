import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Library } from './library';
import { readProfile } from './profile-format';
import { checkSurfaceResult, SURFACE_KEYS, SURFACE_TYPES, sumSurfaceResults, surfaceResult } from './surface-types';
import type { NewTrack } from './track';

const pick = (r: Record<string, { km: number; percent: number }>, ...keys: string[]) => keys.map((k) => [r[k]!.km, r[k]!.percent]);

describe('surface results', () => {
  test('every type is listed once, with a colour and a picture', () => {
    assert.deepEqual(SURFACE_TYPES.map((t) => t.key), [...SURFACE_KEYS]);
    for (const t of SURFACE_TYPES) assert.match(t.color, /^#[0-9a-f]{6}$/);
    assert.equal(new Set(SURFACE_TYPES.map((t) => t.picture)).size, SURFACE_TYPES.length);
  });

  test('metres become kilometres and shares of the whole; nothing measured gives no shares', () => {
    const r = surfaceResult({ paved: 3000, gravel: 1000 });
    assert.deepEqual(pick(r, 'paved', 'gravel', 'sand'), [[3, 75], [1, 25], [0, 0]]);
    assert.equal(Object.keys(r).length, SURFACE_KEYS.length);
    assert.ok(Object.values(surfaceResult({})).every((s) => s.km === 0 && s.percent === 0));
  });

  test('a sum takes each share of the summed distance and skips tracks without a result', () => {
    const sum = sumSurfaceResults([surfaceResult({ paved: 1000 }), undefined, surfaceResult({ paved: 1000, dirt: 2000 })]);
    assert.deepEqual(pick(sum, 'paved', 'dirt'), [[2, 50], [2, 50]]);
  });

  test('stored results are checked and their shares recomputed', () => {
    const cases: [unknown, string | null][] = [
      [{ paved: { km: 1, percent: 99 }, dirt: { km: 3, percent: 1 } }, null],
      [{}, null],
      [[], 'not an object'],
      [{ lava: { km: 1, percent: 100 } }, 'unknown surface type'],
      [{ paved: { km: -1, percent: 0 } }, 'not a number'],
      [{ paved: { km: '1', percent: 0 } }, 'not a number'],
      [{ paved: null }, 'not a number'],
    ];
    for (const [value, error] of cases) {
      const checked = checkSurfaceResult(value);
      if (error) assert.ok(!checked.ok && checked.error.includes(error), JSON.stringify(value));
      else assert.ok(checked.ok, JSON.stringify(value));
    }
    const checked = checkSurfaceResult(cases[0]![0]);
    assert.ok(checked.ok);
    assert.deepEqual(pick(checked.result, 'paved', 'dirt'), [[1, 25], [3, 75]]);
  });
});

describe('surface results in the library and in profiles', () => {
  const track: NewTrack = {
    fileName: 'a.gpx',
    name: 'A',
    points: { lat: new Float64Array(), lon: new Float64Array(), ele: new Float32Array(), time: new Float64Array(), segmentStarts: new Uint32Array([0]) },
    measures: {} as NewTrack['measures'],
    fingerprint: '0',
  };

  test('setSurface stores, replaces and clears a result, announcing a change of its own kind', () => {
    const library = new Library();
    const [a] = library.add([track]);
    const changes: string[] = [];
    library.subscribe((change) => changes.push(`${change.kind}:${change.ids.join(',')}`));
    library.setSurface(a!.id, surfaceResult({ paved: 1000 }));
    library.setSurface(a!.id, surfaceResult({ dirt: 1000 }));
    assert.equal(library.get(a!.id)!.surface!.dirt.km, 1);
    library.setSurface(a!.id, undefined);
    assert.ok(!('surface' in library.get(a!.id)!));
    library.setSurface('no-such-track', surfaceResult({}));
    assert.deepEqual(changes, [`surface:${a!.id}`, `surface:${a!.id}`, `surface:${a!.id}`]);
  });

  const profile = (surface: unknown) =>
    JSON.stringify({
      format: 'talvenor-profile',
      version: 1,
      tracks: [{ name: 'A', fileName: 'a.gpx', color: '#112233', individualColor: '#112233', visible: true, loadIndex: 0, points: 'x', surface }],
    });

  test('a profile keeps a track surface result, refuses a damaged one and reads tracks without one', () => {
    const read = readProfile(profile({ gravel: { km: 2, percent: 100 } }));
    assert.ok(read.ok);
    assert.equal(read.profile.tracks[0]!.surface!.gravel.km, 2);
    const damaged = readProfile(profile({ gravel: { km: 'far' } }));
    assert.ok(!damaged.ok && damaged.error.includes('track 1'));
    const none = readProfile(profile(undefined));
    assert.ok(none.ok && none.profile.tracks[0]!.surface === undefined);
  });
});
