// Telling track files apart by their first bytes, and the archive entries worth reading.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import { fitActivity } from '../testing/fit-writer.mjs';
import { gunzippedName, isTrackFileName, rootElementName, sniffFormat, type TrackFormat } from './track-format.ts';

const text = (s: string) => new TextEncoder().encode(s);
const utf16 = (s: string, littleEndian: boolean) => {
  const out = new Uint8Array(2 + s.length * 2);
  const view = new DataView(out.buffer);
  view.setUint16(0, 0xfeff, littleEndian);
  for (let i = 0; i < s.length; i++) view.setUint16(2 + 2 * i, s.charCodeAt(i), littleEndian);
  return out;
};
const TCX = '<?xml version="1.0"?>\n<!-- exported --><TrainingCenterDatabase xmlns="x"><Activities/></TrainingCenterDatabase>';
const fit = fitActivity([{ lat: 50, lon: 14, ele: 200, time: 1714730400 }]);

test('the content tells the format, whatever the name', () => {
  const cases: [string, Uint8Array, TrackFormat][] = [
    ['FIT', fit, 'fit'],
    ['FIT with a 12-byte header', Uint8Array.of(12, 0x10, 0, 0, 0, 0, 0, 0, 0x2e, 0x46, 0x49, 0x54), 'fit'],
    ['gzip', gzipSync(fit), 'gzip'],
    ['ZIP', Uint8Array.of(0x50, 0x4b, 0x03, 0x04, 0, 0), 'zip'],
    ['TCX', text(TCX), 'tcx'],
    ['TCX with a prefix and a DOCTYPE', text('<!DOCTYPE x><tcx:TrainingCenterDatabase xmlns:tcx="y"/>'), 'tcx'],
    ['TCX in UTF-16 LE', utf16(TCX, true), 'tcx'],
    ['TCX in UTF-16 BE', utf16(TCX, false), 'tcx'],
    ['GPX', text('<?xml version="1.0"?><gpx version="1.1"/>'), 'gpx'],
    ['a comment naming TCX before a GPX root', text('<!-- <TrainingCenterDatabase> --><gpx/>'), 'gpx'],
    ['anything else goes to the GPX reader, which says what it is', text('hello'), 'gpx'],
    ['a header too short to be FIT', fit.subarray(0, 11), 'gpx'],
    ['empty', new Uint8Array(0), 'gpx'],
  ];
  for (const [label, bytes, format] of cases) assert.equal(sniffFormat(bytes), format, label);
  assert.equal(rootElementName(text('<?xml version="1.0"?>\n<ns:gpx/>')), 'gpx');
  assert.equal(rootElementName(text('<!-- unclosed')), undefined);
});

test('archive entries are read by the track file names, gzipped or not', () => {
  const cases: [string, boolean][] = [
    ['activities/123.fit.gz', true],
    ['123.GPX.GZ', true],
    ['ride.tcx', true],
    ['ride.fit', true],
    ['ride.gpx', true],
    ['activities.csv', false],
    ['media/photo.jpg', false],
    ['notes.txt.gz', false],
    ['fit', false],
  ];
  for (const [name, read] of cases) assert.equal(isTrackFileName(name), read, name);
  assert.equal(gunzippedName('123.fit.gz'), '123.fit');
  assert.equal(gunzippedName('ride.gpx'), 'ride.gpx');
});
