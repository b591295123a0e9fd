// Rider DNA: persona rules over tables of score vectors, scores at the ends of their scales, and
// the profile of small sets of rides (empty library, single year, several years).
process.env['TZ'] = 'Europe/Prague';

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { localTime, type Ride } from '../../rides/ride.ts';
import { computePersonaProfile, homeOf, rideRate } from './model.ts';
import { PERSONAS, pickPersonas, rankPersonas } from './personas.ts';
import { hexCrossingKm, scoreRides, vectorOf, type ScoreKey, type ScoreVector } from './scores.ts';

const ZERO: ScoreVector = { distance: 0, climbing: 0, speed: 0, consistency: 0, exploration: 0, gravel: 0, earlyBird: 0, weekend: 0 };
const v = (s: Partial<Record<ScoreKey, number>>): ScoreVector => ({ ...ZERO, ...s });

describe('persona rules', () => {
  const table: [string, ScoreVector, string, string | undefined][] = [
    ['nothing stands out', v({ distance: 40, speed: 50 }), 'All-Rounder', undefined],
    ['one trait at its bound', v({ climbing: 60 }), 'Mountain Goat', undefined],
    ['one trait just below its bound', v({ climbing: 59 }), 'All-Rounder', undefined],
    ['the higher of two traits leads', v({ speed: 90, distance: 65, gravel: 50 }), 'Speed Demon', 'Endurance Machine'],
    ['a sharper persona wins at equal scores', v({ distance: 70, climbing: 70 }), 'Alpine Tourer', 'Endurance Machine'],
    ['a bound from above rules out', v({ speed: 70, distance: 60, gravel: 31 }), 'Speed Demon', 'Endurance Machine'],
    ['fast and far on smooth roads', v({ speed: 70, distance: 60, gravel: 10 }), 'Road Racer', 'Speed Demon'],
    ['short regular weekday rides', v({ consistency: 80, distance: 20, weekend: 10 }), 'Daily Commuter', 'Metronome'],
    ['new and rough ground', v({ exploration: 70, gravel: 70 }), 'Adventurer', 'Explorer'],
    ['early weekends', v({ earlyBird: 90, weekend: 62 }), 'Dawn Raider', 'Weekend Warrior'],
  ];
  for (const [what, scores, primary, secondary] of table) {
    test(what, () => {
      const picked = pickPersonas(scores, undefined);
      assert.equal(picked.primary.persona.name, primary);
      assert.equal(picked.secondary?.persona.name, secondary);
    });
  }

  test('the catalogue has at least 10 personas with unique ids, and the All-Rounder fits everyone', () => {
    assert.ok(PERSONAS.length >= 10);
    assert.equal(new Set(PERSONAS.map((p) => p.id)).size, PERSONAS.length);
    assert.ok(rankPersonas(ZERO).some((p) => p.persona.id === 'all-rounder'));
  });

  test('the emerging persona comes from recent rides and is neither primary nor secondary', () => {
    // Endurance 80 beats the Alpine Tourer's (80 + 65) / 2 + 4.
    const picked = pickPersonas(v({ distance: 80, climbing: 65 }), v({ distance: 80, gravel: 75 }));
    assert.deepEqual([picked.primary.persona.id, picked.secondary?.persona.id, picked.emerging?.persona.id], ['endurance', 'alpine', 'gravel']);
    assert.equal(pickPersonas(v({ distance: 80 }), v({ distance: 80 })).emerging, undefined);
    assert.equal(picked.primary.why, 'Long days in the saddle: distance endurance 80.');
    assert.equal(picked.secondary?.why, 'Long rides over big climbs: distance endurance 80, climbing 65.');
  });
});

const local = (y: number, mo: number, d: number, h = 10): number => new Date(y, mo - 1, d, h).getTime() / 1000;
let nextId = 1;
// A ride of `km` at an average of 25 km/h unless `avgKmh` says otherwise (its moving time stays
// that of 25 km/h).
type Shape = Partial<Ride> & { climbM?: number; avgKmh?: number };
function ride(start: number | null, km: number, { climbM = 0, avgKmh = 25, ...extra }: Shape = {}): Ride {
  const at = { lat: 50, lon: 14 };
  return {
    id: `r${nextId++}`, name: 'ride', color: '#000000', start, when: start === null ? null : localTime(start, 3600),
    distance: km * 1000, movingTime: (km / 25) * 3600, movingDistance: km * 1000, elevationGain: climbM, maxSpeed: null,
    avgSpeed: avgKmh / 3.6, startAt: at, endAt: at, probes: [at], surfaceKm: null, ...extra,
  };
}

describe('scores', () => {
  test('each scale from its floor to its ceiling', () => {
    const flat = scoreRides([ride(local(2024, 5, 4), 10, { avgKmh: 14 })], undefined);
    const byKey = Object.fromEntries(flat.map((s) => [s.key, s]));
    assert.equal(byKey['distance']!.value, 0);
    assert.equal(byKey['speed']!.value, 0);
    assert.equal(byKey['climbing']!.why, 'No elevations in the tracks');
    assert.equal(byKey['gravel']!.why, 'No surface analysis yet');
    // A Saturday ride: every ride on a weekend.
    assert.equal(byKey['weekend']!.value, 100);
    const big = vectorOf(scoreRides([ride(local(2024, 5, 6, 6), 200, { avgKmh: 32, climbM: 4000, surfaceKm: { Gravel: 120, Asphalt: 80 } })], undefined));
    assert.deepEqual([big.distance, big.speed, big.climbing, big.gravel, big.earlyBird, big.weekend], [100, 100, 100, 100, 100, 0]);
  });

  test('exploration: kilometres on new ground, from the hexes uncovered', () => {
    // Hexes of 1 km² are about 1.07 km across: 100 of them over 214 km of riding is half new ground.
    const across = hexCrossingKm({ hexes: 1, areaKm2: 1 });
    assert.ok(Math.abs(across - 1.0746) < 0.001);
    const rides = [ride(local(2024, 5, 6), 2 * 100 * across)];
    const s = scoreRides(rides, { hexes: 100, areaKm2: 100 }).find((x) => x.key === 'exploration')!;
    assert.equal(s.value, 63); // 50% on a 0 → 80% scale
    assert.equal(s.why, '50% of your kilometres were on new ground');
    assert.equal(scoreRides(rides, undefined).find((x) => x.key === 'exploration')!.value, 0);
  });

  test('consistency: weeks with a ride of the weeks spanned, trusted from 8 weeks on', () => {
    const weekly = Array.from({ length: 8 }, (_, i) => ride(local(2024, 1, 1 + 7 * i), 20));
    assert.equal(vectorOf(scoreRides(weekly, undefined)).consistency, 100);
    const gappy = weekly.filter((_, i) => i % 2 === 0).concat(ride(local(2024, 2, 19), 20));
    assert.equal(vectorOf(scoreRides(gappy, undefined)).consistency, Math.round((100 * 5) / 8));
    assert.equal(vectorOf(scoreRides(weekly.slice(0, 2), undefined)).consistency, 25);
  });
});

describe('the profile', () => {
  test('an empty library has no profile', () => assert.equal(computePersonaProfile([], undefined), undefined));

  test('rides over several years: one persona per year, surfaces from analysed rides, home at the median start', () => {
    const rides = [
      ride(local(2022, 6, 1), 120, { climbM: 2400 }),
      ride(local(2022, 6, 8), 110, { climbM: 2200 }),
      ride(local(2024, 6, 1), 30, { avgKmh: 33, surfaceKm: { Asphalt: 30 } }),
      ride(local(2024, 6, 3), 30, { avgKmh: 33, surfaceKm: { Asphalt: 20, Gravel: 10 } }),
      ride(null, 5, { startAt: { lat: 49, lon: 13 } }),
    ];
    const profile = computePersonaProfile(rides, undefined)!;
    assert.equal(profile.rides, 5);
    assert.deepEqual(profile.evolution.map((s) => [s.year, s.persona, s.rides]), [[2022, 'Mountain Goat', 2], [2024, 'Speed Demon', 2]]);
    assert.equal(profile.analysedRides, 2);
    assert.deepEqual(profile.surfaces.map((s) => [s.type, s.km, Math.round(s.share * 100)]), [['Asphalt', 50, 83], ['Gravel', 10, 17]]);
    assert.deepEqual(homeOf(rides), { lat: 50, lon: 14 });
    assert.equal(profile.scores.length, 8);
    assert.equal(profile.explorerIndex.value, null);
    assert.match(profile.summary, /^\S.* at heart/);
    assert.ok(profile.adventureScore.formula.includes('0.3 × distance endurance'));
  });

  test('the moving speed is one figure wherever the profile names it', () => {
    // Moving speeds 20 km/h over 1 h and 30 km/h over 3 h: 27.5 km/h weighted by moving time.
    const rides = [ride(local(2024, 5, 6), 20, { avgKmh: 20, movingTime: 3600 }), ride(local(2024, 5, 8), 95, { avgKmh: 30, movingTime: 3 * 3600 })];
    const profile = computePersonaProfile(rides, undefined)!;
    assert.equal(profile.efficiency.find((f) => f.key === 'Moving speed')?.value, '27.5 km/h');
    assert.match(profile.scores.find((s) => s.key === 'speed')!.why, /27\.5 km\/h/);
  });

  test('how often the rider rides reads in the unit that gives a figure other than 0.0', () => {
    const cases: [number, number, string, string][] = [
      [10, 4, 'Rides per week', '2.5'],
      [6, 10, 'Rides per month', '2.6'],
      [3, 200, 'Rides per year', '0.8'],
      [1, 1, 'Rides per week', '1.0'],
    ];
    for (const [rides, weeks, key, value] of cases) assert.deepEqual(rideRate(rides, weeks), { key, value }, `${rides} over ${weeks} weeks`);
  });

  test('the Explorer Index follows its formula', () => {
    const across = hexCrossingKm({ hexes: 1, areaKm2: 1 });
    const far = { lat: 50 + 99 / 111.195, lon: 14 };
    const rides = [ride(local(2024, 5, 6), 100 * across), ride(local(2024, 5, 7), 100 * across, { endAt: far, probes: [far] })];
    const profile = computePersonaProfile(rides, { hexes: 100, areaKm2: 100, firstSeen: new Float64Array(100).fill(local(2024, 5, 6)) })!;
    const reach = Math.log10(1 + 99) / Math.log10(201);
    assert.equal(profile.explorerIndex.value, Math.round(60 * 0.5 + 40 * reach));
  });
});
