// Reading profile files: what is accepted, the words for what is not, and names held to the rule
// for names read from GPX.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanName, MAX_NAME_BYTES, MAX_PROFILE_BYTES, profileSizeProblem, readProfile } from './profile-format.ts';

const bytes = (s: string) => new TextEncoder().encode(s).length;
const track = { name: 'Ride', fileName: 'ride.gpx', color: '#ff0000', individualColor: '#00ff00', visible: true, loadIndex: 0, points: 'x' };
const profile = (extra: Record<string, unknown> = {}) => JSON.stringify({ format: 'talvenor-profile', version: 1, savedAt: 'then', tracks: [track], settings: {}, ...extra });

test('a sound profile reads back whole; a missing settings object counts as empty', () => {
  const read = readProfile(profile({ settings: undefined }));
  assert.ok(read.ok);
  assert.deepEqual(read.profile.tracks, [track]);
  assert.deepEqual(read.profile.settings, {});
});

test('a damaged or foreign file is refused with what is wrong', () => {
  const cases: Array<[string, string]> = [
    ['{"format": "talvenor-profile"', 'The file is not a profile (it is not JSON, or it is cut short).'],
    ['[]', 'The file is not a Talvenor profile.'],
    [JSON.stringify({ format: 'other' }), 'The file is not a Talvenor profile.'],
    [profile({ version: 0 }), 'The profile has no valid version number.'],
    [profile({ version: 3 }), 'The profile was written by a newer Talvenor (format version 3); update Talvenor to load it.'],
    [profile({ tracks: {} }), 'The profile holds no track list.'],
    [profile({ tracks: [7, { ...track, points: '' }] }), 'The profile is damaged: none of its tracks can be read (track 1: it is not an object).'],
  ];
  for (const [text, error] of cases) assert.deepEqual(readProfile(text), { ok: false, error }, text);
});

test('a damaged track is left out and named; the sound tracks and settings are kept', () => {
  const cases: Array<[string, unknown, string]> = [
    ['not an object', 7, 'track 2: it is not an object'],
    ['a colour that is no colour', { ...track, name: 'Red', color: 'red' }, 'track 2 ("Red"): it has a colour that is not #rrggbb'],
    ['a negative position', { ...track, loadIndex: -1 }, 'track 2 ("Ride"): it has no load position'],
    ['a fractional position', { ...track, loadIndex: 1.5 }, 'track 2 ("Ride"): it has no load position'],
    ['no points', { ...track, points: '' }, 'track 2 ("Ride"): it has no points'],
    ['a visibility that is no flag', { ...track, visible: 'yes' }, 'track 2 ("Ride"): it has no visibility'],
    ['no name', { ...track, name: 5 }, 'track 2: it has no name'],
  ];
  for (const [what, bad, note] of cases) {
    const read = readProfile(profile({ tracks: [track, bad, { ...track, name: 'Last' }], settings: { map: { style: 'dark' } } }));
    assert.ok(read.ok, what);
    assert.deepEqual(read.profile.tracks.map((t) => t.name), ['Ride', 'Last'], what);
    assert.deepEqual(read.skipped, [note], what);
    assert.deepEqual(read.profile.settings, { map: { style: 'dark' } }, what);
  }
  const noSettings = readProfile(profile({ settings: [] }));
  assert.ok(noSettings.ok);
  assert.deepEqual(noSettings.profile.settings, {});
  assert.deepEqual(noSettings.skipped, ['the settings: they are not an object']);
});

test('the size of a profile is checked before it is read', () => {
  assert.equal(profileSizeProblem(20 * 2 ** 20), undefined);
  assert.equal(profileSizeProblem(MAX_PROFILE_BYTES), undefined);
  assert.equal(
    profileSizeProblem(2 ** 30),
    'The file is too large to be a profile (1,024 MiB; profiles of up to 512 MiB are loaded).',
  );
});

test('names are cleaned like names read from GPX', () => {
  const cases: [string, string, string][] = [
    ['kept as it is', 'Morning ride', 'Morning ride'],
    ['white space runs become one space, ends trimmed', '  Morning \t\n ride \r\n', 'Morning ride'],
    ['control characters dropped', 'Mor\u0000ning\u007f ride\u0007', 'Morning ride'],
    ['short names of wide characters kept', 'Jízda 🚴 domů', 'Jízda 🚴 domů'],
  ];
  for (const [what, input, expected] of cases) assert.equal(cleanName(input), expected, what);
});

test('long names are cut to 1,000 bytes at a character boundary', () => {
  const cases: [string, string, number][] = [
    ['one-byte characters', 'a'.repeat(5000), MAX_NAME_BYTES],
    ['two-byte characters: cut below the limit, never inside one', 'é'.repeat(50_000), 1000],
    ['three-byte characters', '€'.repeat(400), 999],
    ['four-byte characters', '🚴'.repeat(300), 1000],
    ['a leading one-byte character shifts the boundary', `x${'é'.repeat(600)}`, 999],
  ];
  for (const [what, input, size] of cases) {
    const name = cleanName(input);
    assert.equal(bytes(name), size, what);
    assert.ok(input.startsWith(name), what);
  }
});

test('a profile read back has its names cleaned, whatever its load positions', () => {
  const read = readProfile(profile({ tracks: [{ ...track, name: `  ${'n'.repeat(2000)}`, loadIndex: Number.MAX_SAFE_INTEGER }] }));
  assert.ok(read.ok);
  assert.equal(read.profile.tracks[0]!.name, 'n'.repeat(MAX_NAME_BYTES));
});
