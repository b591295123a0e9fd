// Achievements against small sets of rides: goals just missed and just met in every category, the
// dates of unlocks, the unlock record through resets, storage and profiles, and the view's groups.
process.env['TZ'] = 'Europe/Prague';

import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { localTime, type Ride } from '../../rides/ride.ts';
import { ProfileParts } from '../../core/profile-parts.ts';
import { ACHIEVEMENTS, CATEGORIES, RARITIES } from './catalogue.ts';
import type { Exploration } from './measures.ts';
import { groupForView, measureAll, summarize, unlockNew, UnlockRecord } from './model.ts';
import { loadStoredRecord, registerAchievementsProfilePart, STORAGE_KEY, storeRecord } from './record-store.ts';
import { progressLabel, unlockDateLabel } from './texts.ts';

const local = (y: number, mo: number, d: number, h = 10, mi = 0): number => new Date(y, mo - 1, d, h, mi).getTime() / 1000;
const DAY = 86400;

interface RideShape {
  start?: number | null;
  hours?: number;
  km?: number;
  climbM?: number;
  maxKmh?: number | null;
  avgKmh?: number | null;
  at?: [number, number];
  far?: [number, number];
  surface?: Record<string, number>;
}

let nextId = 1;
function ride({ start = local(2024, 5, 1), hours = 1, km = 10, climbM = 0, maxKmh = null, avgKmh = null, at = [50, 14], far, surface }: RideShape = {}): Ride {
  const startAt = { lat: at[0], lon: at[1] };
  const endAt = far ? { lat: far[0], lon: far[1] } : startAt;
  return {
    id: `r${nextId++}`,
    name: 'ride',
    color: '#000000',
    start,
    when: start === null ? null : localTime(start, hours * 3600),
    distance: km * 1000,
    movingTime: hours * 3600,
    movingDistance: km * 1000,
    elevationGain: climbM,
    maxSpeed: maxKmh === null ? null : maxKmh / 3.6,
    avgSpeed: avgKmh === null ? null : avgKmh / 3.6,
    startAt,
    endAt,
    probes: [startAt],
    surfaceKm: surface ?? null,
  };
}

// `n` rides one `stepDays` apart from `from`, each as `shape` says.
const series = (n: number, from: number, stepDays: number, shape: RideShape = {}): Ride[] =>
  Array.from({ length: n }, (_, i) => ride({ ...shape, start: from + i * stepDays * DAY }));

// Hexes of 1 km² each, first reached a day apart from 1 May 2024.
function explored(km2: number): Exploration {
  return { hexes: km2, areaKm2: km2, firstSeen: Float64Array.from({ length: km2 }, (_, i) => local(2024, 5, 1) + i * DAY) };
}

interface Case {
  id: string;
  rides: Ride[];
  exploration?: Exploration;
  reached: boolean;
}

// 0.05 degrees of latitude are 5.56 km.
const northBy = (km: number): [number, number] => [50 + km / 111.195, 14];

const cases: Case[] = [
  { id: 'century', rides: [ride({ km: 99.9 }), ride({ km: 60 })], reached: false },
  { id: 'century', rides: [ride({ km: 100 })], reached: true },
  { id: 'thousand-club', rides: series(9, local(2024, 1, 1), 1, { km: 111 }), reached: false },
  { id: 'thousand-club', rides: series(10, local(2024, 1, 1), 1, { km: 100 }), reached: true },
  { id: 'century-collector', rides: series(9, local(2024, 1, 1), 1, { km: 100 }).concat(ride({ km: 99 })), reached: false },
  { id: 'century-collector', rides: series(10, local(2024, 1, 1), 1, { km: 100 }), reached: true },

  { id: 'mountain-day', rides: [ride({ climbM: 1499 }), ride({ climbM: 1499 })], reached: false },
  { id: 'mountain-day', rides: [ride({ climbM: 1500 })], reached: true },
  { id: 'everest-total', rides: [ride({ climbM: 4424 }), ride({ climbM: 4424 })], reached: false },
  { id: 'everest-total', rides: [ride({ climbM: 4424 }), ride({ climbM: 4425 })], reached: true },

  { id: 'sixty-plus', rides: [ride({ maxKmh: 59.9 })], reached: false },
  { id: 'sixty-plus', rides: [ride({ maxKmh: 60 }), ride({ maxKmh: null })], reached: true },
  { id: 'steady-tempo', rides: [ride({ km: 19.9, avgKmh: 40 }), ride({ km: 30, avgKmh: 24.9 })], reached: false },
  { id: 'steady-tempo', rides: [ride({ km: 20, avgKmh: 25 })], reached: true },

  { id: 'three-in-a-row', rides: [ride({ start: local(2024, 3, 1) }), ride({ start: local(2024, 3, 2) }), ride({ start: local(2024, 3, 4) })], reached: false },
  // Two rides on one day do not break the run; the run crosses the change to summer time.
  { id: 'three-in-a-row', rides: [ride({ start: local(2024, 3, 30, 8) }), ride({ start: local(2024, 3, 30, 18) }), ride({ start: local(2024, 3, 31, 23) }), ride({ start: local(2024, 4, 1, 0, 30) })], reached: true },
  // Weeks run Monday to Sunday: Sunday 28 Jan ends the fourth week, Monday 29 Jan starts the fifth.
  { id: 'weekly-habit', rides: series(3, local(2024, 1, 1), 7).concat(ride({ start: local(2024, 1, 28, 22) })), reached: true },
  { id: 'weekly-habit', rides: series(3, local(2024, 1, 1), 7).concat(ride({ start: local(2024, 1, 29, 0, 30) })), reached: false },
  { id: 'busy-week', rides: series(4, local(2024, 1, 1), 1).concat(ride({ start: local(2024, 1, 8) })), reached: false },
  { id: 'busy-week', rides: series(5, local(2024, 1, 3), 1), reached: true },

  { id: 'pathfinder', rides: [ride()], exploration: explored(99), reached: false },
  { id: 'pathfinder', rides: [ride()], exploration: explored(100), reached: true },
  { id: 'far-afield', rides: [ride({ start: local(2024, 1, 1) }), ride({ start: local(2024, 1, 2), far: northBy(99) })], reached: false },
  { id: 'far-afield', rides: [ride({ start: local(2024, 1, 1) }), ride({ start: local(2024, 1, 2), far: northBy(100.1) })], reached: true },

  { id: 'gravel-grinder', rides: [ride({ surface: { Gravel: 60, Asphalt: 300 } }), ride({ surface: { 'Dirt road': 39.9 } })], reached: false },
  { id: 'gravel-grinder', rides: [ride({ surface: { Gravel: 60 } }), ride({ surface: { Unpaved: 40 } })], reached: true },
  { id: 'ground-truth', rides: [ride(), ride()], reached: false },
  { id: 'ground-truth', rides: [ride(), ride({ surface: {} })], reached: true },
  { id: 'surface-sampler', rides: [ride({ surface: { Asphalt: 5, Gravel: 5, 'Forest trail': 5, Sand: 0.9 } })], reached: false },
  { id: 'surface-sampler', rides: [ride({ surface: { Asphalt: 5, Gravel: 5, 'Forest trail': 5, Sand: 0.5 } }), ride({ surface: { Sand: 0.5 } })], reached: true },

  { id: 'early-bird', rides: [ride({ start: local(2024, 6, 1, 7, 0) })], reached: false },
  { id: 'early-bird', rides: [ride({ start: local(2024, 6, 1, 6, 59) })], reached: true },
  { id: 'night-owl', rides: [ride({ start: local(2024, 6, 1, 18), hours: 2.9 })], reached: false },
  { id: 'night-owl', rides: [ride({ start: local(2024, 6, 1, 18), hours: 3 })], reached: true },
  { id: 'winter-warrior', rides: series(4, local(2024, 1, 10), 1).concat(ride({ start: local(2024, 3, 1) })), reached: false },
  // South of the equator, winter is June to August.
  { id: 'winter-warrior', rides: series(5, local(2024, 7, 10), 1, { at: [-33.9, 18.4] }), reached: true },
  { id: 'winter-warrior', rides: series(5, local(2024, 6, 1), 1, { at: [-33.9, 18.4] }), reached: true },
  { id: 'winter-warrior', rides: series(4, local(2024, 8, 28), 1, { at: [-33.9, 18.4] }).concat(ride({ start: local(2024, 9, 1), at: [-33.9, 18.4] })), reached: false },
  { id: 'winter-warrior', rides: series(4, local(2024, 5, 28), 1, { at: [-33.9, 18.4] }).concat(ride({ start: local(2024, 12, 1), at: [-33.9, 18.4] })), reached: false },
  { id: 'four-seasons', rides: [1, 4, 7].map((m) => ride({ start: local(2024, m, 15) })), reached: false },
  { id: 'four-seasons', rides: [1, 4, 7, 10].map((m) => ride({ start: local(2024, m, 15) })), reached: true },

  { id: 'getting-rolling', rides: series(9, local(2024, 1, 1), 1), reached: false },
  { id: 'getting-rolling', rides: series(9, local(2024, 1, 1), 1).concat(ride({ start: null })), reached: true },
  { id: 'veteran', rides: [2022, 2023, 2023].map((y) => ride({ start: local(y, 5, 1) })).concat(ride({ start: null })), reached: false },
  { id: 'veteran', rides: [2021, 2022, 2024].map((y) => ride({ start: local(y, 5, 1) })), reached: true },
];

describe('achievement goals', () => {
  for (const c of cases) {
    test(`${c.id}: ${c.reached ? 'met' : 'just missed'} by ${c.rides.length} rides`, () => {
      const result = measureAll({ rides: c.rides, exploration: c.exploration }).find((r) => r.achievement.id === c.id)!;
      assert.equal(result.reachedAt !== undefined, c.reached);
      assert.equal(result.share === 1, c.reached);
    });
  }
});

describe('the catalogue', () => {
  test('has at least 40 achievements in 6 to 8 categories, with unique ids and known tiers', () => {
    assert.ok(ACHIEVEMENTS.length >= 40);
    assert.ok(CATEGORIES.length >= 6 && CATEGORIES.length <= 8);
    assert.equal(new Set(ACHIEVEMENTS.map((a) => a.id)).size, ACHIEVEMENTS.length);
    for (const a of ACHIEVEMENTS) {
      assert.ok(CATEGORIES.some((c) => c.id === a.category), a.id);
      assert.ok(RARITIES.includes(a.rarity), a.id);
      assert.ok(a.goal > 0 && a.title && a.description && a.icon, a.id);
    }
    for (const c of CATEGORIES) assert.ok(ACHIEVEMENTS.filter((a) => a.category === c.id).length >= 4, c.id);
  });

  test('no rides: nothing met, every share 0', () => {
    for (const r of measureAll({ rides: [] })) assert.deepEqual([r.value, r.share, r.reachedAt], [0, 0, undefined]);
  });
});

describe('unlocking', () => {
  const NOW = Date.UTC(2025, 0, 1);
  const options = { nowMs: NOW, explorationCurrent: true };

  test('dates each unlock by the ride that met the goal, in the order goals were met', () => {
    const rides = [ride({ start: local(2024, 3, 2), km: 60 }), ride({ start: local(2024, 3, 1), km: 50 }), ride({ start: local(2024, 3, 3), km: 100 })];
    const record = new UnlockRecord();
    const unlocked = unlockNew(measureAll({ rides }), record, options).map((r) => r.achievement.id);
    assert.deepEqual(unlocked.filter((id) => ['half-century', 'first-hundred', 'century'].includes(id)), ['half-century', 'first-hundred', 'century']);
    assert.equal(record.dateOf('half-century'), local(2024, 3, 1) * 1000);
    // 50 + 60 km reach 100 km on the second ride ridden.
    assert.equal(record.dateOf('first-hundred'), local(2024, 3, 2) * 1000);
    assert.equal(record.dateOf('century'), local(2024, 3, 3) * 1000);
  });

  test('a goal met by a ride without times is dated by the moment of measuring', () => {
    const record = new UnlockRecord();
    unlockNew(measureAll({ rides: [ride({ start: null })] }), record, options);
    assert.equal(record.dateOf('first-ride'), NOW);
  });

  test('unlocks are kept whatever is loaded later, and a reset keeps only what is met again', () => {
    const record = new UnlockRecord();
    unlockNew(measureAll({ rides: [ride({ km: 120 })] }), record, options);
    assert.ok(record.has('century'));
    assert.deepEqual(unlockNew(measureAll({ rides: [] }), record, options), []);
    assert.ok(record.has('century'));

    record.clear();
    assert.equal(record.size, 0);
    const again = unlockNew(measureAll({ rides: [ride({ km: 60 })] }), record, options).map((r) => r.achievement.id);
    assert.ok(again.includes('half-century') && !again.includes('century'));
    assert.ok(!record.has('century'));
  });

  test('goals on explored hexes wait while the hexes are those of an earlier set of tracks', () => {
    const record = new UnlockRecord();
    const results = measureAll({ rides: [ride()], exploration: explored(10) });
    const early = unlockNew(results, record, { ...options, explorationCurrent: false }).map((r) => r.achievement.id);
    assert.ok(!early.includes('scout') && early.includes('first-ride'));
    assert.deepEqual(unlockNew(results, record, options).map((r) => r.achievement.id), ['scout']);
    // The tenth hex was first reached on 10 May.
    assert.equal(record.dateOf('scout'), local(2024, 5, 10) * 1000);
  });
});

describe('the unlock record kept', () => {
  const filled = (): UnlockRecord => {
    const record = new UnlockRecord();
    record.add('century', Date.UTC(2024, 2, 3, 9));
    record.add('scout', Date.UTC(2023, 11, 24));
    return record;
  };

  test('a profile round trip keeps the unlocks and their dates', () => {
    const saving = new ProfileParts();
    registerAchievementsProfilePart(saving, filled(), () => {});
    const file = JSON.parse(JSON.stringify(saving.save()));

    const record = new UnlockRecord();
    record.add('lifer', 1);
    let restored = 0;
    const loading = new ProfileParts();
    registerAchievementsProfilePart(loading, record, () => restored++);
    const check = loading.check(file);
    assert.ok(check.ok);
    check.apply();
    assert.deepEqual(record.toJSON(), filled().toJSON());
    assert.equal(restored, 1);
  });

  const damaged: [string, Record<string, unknown>][] = [
    ['not an object', { achievements: 'yes' }],
    ['a list', { achievements: { unlocked: ['century'] } }],
    ['a date that is no date', { achievements: { unlocked: { century: 'soon' } } }],
    ['a date that is a number', { achievements: { unlocked: { century: 1700000000 } } }],
  ];
  for (const [what, settings] of damaged) {
    test(`a profile part with ${what} is refused and changes nothing`, () => {
      const record = filled();
      const parts = new ProfileParts();
      registerAchievementsProfilePart(parts, record, () => assert.fail('applied'));
      assert.equal(parts.check(settings).ok, false);
      assert.deepEqual(record.toJSON(), filled().toJSON());
    });
  }

  test('a profile without the part keeps the record; unknown ids are dropped', () => {
    const record = filled();
    const parts = new ProfileParts();
    registerAchievementsProfilePart(parts, record, () => {});
    const none = parts.check({});
    assert.ok(none.ok);
    none.apply();
    assert.deepEqual(record.toJSON(), filled().toJSON());
    const unknown = parts.check({ achievements: { unlocked: { 'retired-goal': '2024-01-01T00:00:00.000Z', scout: '2024-01-02T00:00:00.000Z' } } });
    assert.ok(unknown.ok);
    unknown.apply();
    assert.deepEqual(Object.keys(record.toJSON()), ['scout']);
  });

  test('web storage keeps the record; a damaged or unreadable value counts as none', () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    storeRecord(storage, filled());
    assert.deepEqual(loadStoredRecord(storage).toJSON(), filled().toJSON());
    for (const value of ['{"century":', '[1,2]', '{"century":"never"}', 'null']) {
      store.set(STORAGE_KEY, value);
      assert.equal(loadStoredRecord(storage).size, 0, value);
    }
    const refusing = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
    };
    assert.equal(loadStoredRecord(refusing).size, 0);
    assert.doesNotThrow(() => storeRecord(refusing, filled()));
  });
});

describe('the overlay groups and texts', () => {
  const record = new UnlockRecord();
  record.add('century', 0);
  const results = measureAll({ rides: [ride({ km: 120 })] });

  test('filters by category and status; empty categories are left out', () => {
    assert.equal(groupForView(results, record, 'all', 'all').length, CATEGORIES.length);
    assert.deepEqual(groupForView(results, record, 'all', 'unlocked').map((g) => [g.id, g.results.map((r) => r.achievement.id)]), [['distance', ['century']]]);
    assert.deepEqual(groupForView(results, new UnlockRecord(), 'all', 'unlocked'), []);
    const climbing = groupForView(results, record, 'climbing', 'locked');
    assert.deepEqual(climbing.map((g) => g.id), ['climbing']);
    assert.equal(climbing[0]!.results.length, ACHIEVEMENTS.filter((a) => a.category === 'climbing').length);
    const distance = groupForView(results, record, 'distance', 'all')[0]!;
    assert.equal(distance.percent, Math.round(100 / distance.results.length));
  });

  test('the summary counts unlocks overall and per tier', () => {
    const s = summarize(ACHIEVEMENTS, record);
    assert.equal(s.unlocked, 1);
    assert.equal(s.total, ACHIEVEMENTS.length);
    assert.equal(s.byRarity['rare']!.unlocked, 1);
    assert.equal(s.byRarity['epic']!.unlocked, 0);
  });

  test('labels', () => {
    const table: [string, string][] = [
      [progressLabel('totalKm', 412.7, 1000), '412 / 1,000 km'],
      [progressLabel('topSpeedKmh', 47.25, 60), '47.3 / 60 km/h'],
      [progressLabel('exploredKm2', 0, 10), '0 / 10 km²'],
      [progressLabel('rides', 12, 10), '12 / 10 rides'],
      [unlockDateLabel(new Date(2024, 2, 7, 23, 30).getTime()), 'Unlocked 7 Mar 2024'],
    ];
    for (const [got, want] of table) assert.equal(got, want);
  });
});
