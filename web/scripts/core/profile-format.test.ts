// Reading profile files: what is accepted, and the words for what is not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readProfile } from './profile-format.ts';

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
    [profile({ version: 2 }), 'The profile was written by a newer Talvenor (format version 2); update Talvenor to load it.'],
    [profile({ tracks: {} }), 'The profile holds no track list.'],
    [profile({ tracks: [track, 7] }), 'The profile is damaged: track 2 is not an object.'],
    [profile({ tracks: [{ ...track, color: 'red' }] }), 'The profile is damaged: track 1 has a colour that is not #rrggbb.'],
    [profile({ tracks: [{ ...track, loadIndex: -1 }] }), 'The profile is damaged: track 1 has no load position.'],
    [profile({ tracks: [{ ...track, loadIndex: 1.5 }] }), 'The profile is damaged: track 1 has no load position.'],
    [profile({ tracks: [{ ...track, points: '' }] }), 'The profile is damaged: track 1 has no points.'],
    [profile({ tracks: [{ ...track, visible: 'yes' }] }), 'The profile is damaged: track 1 has no visibility.'],
    [profile({ settings: [] }), 'The profile is damaged: its settings are not an object.'],
  ];
  for (const [text, error] of cases) assert.deepEqual(readProfile(text), { ok: false, error }, text);
});
