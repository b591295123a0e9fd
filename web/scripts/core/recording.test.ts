// One recording or two, by fingerprint: rounding of times and positions is allowed for, another
// day or another place is not; fingerprints without times match only themselves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RecordingIndex, sameRecording } from './recording.ts';

const ride = 'r:1714557600:1714564800:47.26000,11.39000:47.27000,11.41000:47.28000,11.43000:47.27500,11.42000:47.26010,11.39010';

test('fingerprints are one recording when times and places agree within rounding', () => {
  const cases = [
    { what: 'the same text', other: ride, same: true },
    { what: 'a second later at both ends', other: ride.replace('1714557600', '1714557601').replace('1714564800', '1714564801'), same: true },
    { what: 'a position a few metres off', other: ride.replace('47.28000', '47.28004'), same: true },
    { what: 'the same route a day later', other: ride.replace('1714557600', '1714644000').replace('1714564800', '1714651200'), same: false },
    { what: 'another end', other: ride.replace('1714564800', '1714564860'), same: false },
    { what: 'a position a kilometre off', other: ride.replace('47.28000', '47.29000'), same: false },
    { what: 'a fingerprint without times', other: '774371f84acbf31c', same: false },
  ];
  for (const c of cases) {
    assert.equal(sameRecording(ride, c.other), c.same, c.what);
    assert.equal(sameRecording(c.other, ride), c.same, `${c.what}, swapped`);
  }
  assert.ok(sameRecording('774371f84acbf31c', '774371f84acbf31c'));
  assert.ok(!sameRecording('774371f84acbf31c', '774371f84acbf31d'));
});

test('the index finds a recording by its start, however the formats rounded it', () => {
  const index = new RecordingIndex([ride, '774371f84acbf31c']);
  assert.ok(index.has(ride.replace('1714557600', '1714557599')));
  assert.ok(index.has('774371f84acbf31c'));
  assert.ok(!index.has(ride.replace('1714557600', '1714557605')));
  assert.ok(!index.has('0123456789abcdef'));
  index.add('0123456789abcdef');
  assert.ok(index.has('0123456789abcdef'));
});
