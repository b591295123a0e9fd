import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readSaveOutcome, saveMessage, type SaveOutcome } from './save-outcome.ts';

test('the host answer is read strictly: only a well-formed "saved" is a success', () => {
  const cases: [unknown, SaveOutcome][] = [
    [{ outcome: 'saved', fileName: 'rides.zip' }, { outcome: 'saved', fileName: 'rides.zip' }],
    [{ outcome: 'saved' }, { outcome: 'saved', fileName: '' }],
    [{ outcome: 'cancelled' }, { outcome: 'cancelled' }],
    [{ outcome: 'failed', reason: 'disk full' }, { outcome: 'failed', reason: 'disk full' }],
    [{ outcome: 'failed', reason: '' }, { outcome: 'failed', reason: 'unknown reason' }],
    [{ outcome: 'done' }, { outcome: 'failed', reason: 'the application gave no answer about the file' }],
    [undefined, { outcome: 'failed', reason: 'the application gave no answer about the file' }],
    ['saved', { outcome: 'failed', reason: 'the application gave no answer about the file' }],
  ];
  for (const [answer, expected] of cases) assert.deepEqual(readSaveOutcome(answer), expected, JSON.stringify(answer));
});

test('the toast follows the outcome', () => {
  const profile = (as: string | undefined) => `Profile saved with 3 tracks${as ? ` as ${as}` : ''}.`;
  const name = 'talvenor-profile-2026-12-15.json';
  const cases: [SaveOutcome, typeof profile | undefined, ReturnType<typeof saveMessage>][] = [
    [{ outcome: 'saved', fileName: 'mine.json' }, profile, { text: 'Profile saved with 3 tracks as mine.json.', kind: 'success' }],
    [{ outcome: 'saved', fileName: '' }, profile, { text: `Profile saved with 3 tracks as ${name}.`, kind: 'success' }],
    [{ outcome: 'started' }, profile, { text: 'Profile saved with 3 tracks.', kind: 'success' }],
    [{ outcome: 'cancelled' }, profile, undefined],
    [{ outcome: 'failed', reason: 'no space left' }, profile, { text: `${name} could not be saved: no space left`, kind: 'error' }],
    // Without words for a success, only a failure is told.
    [{ outcome: 'saved', fileName: name }, undefined, undefined],
    [{ outcome: 'failed', reason: 'no space left' }, undefined, { text: `${name} could not be saved: no space left`, kind: 'error' }],
  ];
  for (const [outcome, saved, expected] of cases) assert.deepEqual(saveMessage(outcome, name, saved), expected, JSON.stringify(outcome));
});
