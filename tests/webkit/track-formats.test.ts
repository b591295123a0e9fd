// A rider's files in the product's own web view (WebKitGTK), driven through WebDriver: a FIT file
// and gzipped TCX and GPX files chosen through the file input become tracks, the gzipped ones
// unpacked by the engine (the GPX in two gzip members, as tools that append write them).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { ride } from '../e2e/gpx-fixtures.ts';
import { fitActivity } from '../../web/scripts/testing/fit-writer.mjs';
import { startHost, type HostRun } from './harness.ts';

// The text as two gzip members one after the other.
function twoMembers(text: string): Uint8Array {
  const half = Math.floor(text.length / 2);
  return new Uint8Array([...gzipSync(text.slice(0, half)), ...gzipSync(text.slice(half))]);
}

describe('track formats in the real web view', () => {
  let run: HostRun;
  before(async () => {
    run = await startHost();
  });
  after(async () => {
    await run?.close();
  });

  test('a FIT file and gzipped TCX and GPX files chosen through the file input become tracks', async () => {
    const { session, scratch } = run;
    const before = Number(await session.execute<string>("return document.getElementById('stat-files').textContent"));
    const points = Array.from({ length: 60 }, (_, i) => ({ lat: 49.5 + i * 0.0003, lon: 11 + i * 0.0002, ele: 320 + i, time: 1714730400 + 3 * i }));
    const trackpoints = points
      .map((p) => `<Trackpoint><Time>${new Date(p.time * 1000).toISOString()}</Time><Position><LatitudeDegrees>${p.lat + 0.1}</LatitudeDegrees><LongitudeDegrees>${p.lon}</LongitudeDegrees></Position></Trackpoint>`)
      .join('');
    const files: [string, Uint8Array][] = [
      ['Garmin ride.fit', fitActivity(points, { pauses: [30] })],
      ['course.tcx.gz', gzipSync(`<?xml version="1.0"?><TrainingCenterDatabase><Courses><Course><Name>River course</Name><Track>${trackpoints}</Track></Course></Courses></TrainingCenterDatabase>`)],
      ['1234.gpx.gz', twoMembers(ride('Packed loop', 49.7, 11.2, '2024-05-04T07:00:00Z'))],
    ];
    const paths = [];
    for (const [name, bytes] of files) {
      const file = path.join(scratch, name);
      await writeFile(file, bytes);
      paths.push(file);
    }
    await session.sendKeys('#file-input', paths.join('\n'));
    await session.waitFor(`return document.getElementById('stat-files').textContent === '${before + 3}'`);
    const names = await session.execute<string[]>("return [...document.querySelectorAll('.track-name')].map((e) => e.textContent)");
    for (const name of ['Garmin ride', 'River course', 'Packed loop']) assert.ok(names.includes(name), `${name} in ${names.join(', ')}`);
  });
});
