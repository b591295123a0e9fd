// A rider's archive as it is: a FIT file dropped, a gzipped TCX document chosen and an archive
// shaped like a Strava account export (activities/*.fit.gz, *.gpx.gz, *.tcx.gz beside tables and
// photos) become rows like GPX files do, and leave again as GPX in "Save GPX".
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import JSZip from 'jszip';
import { fitActivity, type FitPoint } from '../../web/scripts/testing/fit-writer.mjs';
import { downloaded, openPage, type PageSession } from './harness.ts';
import { file, ride } from './gpx-fixtures.ts';

const START = 1714730400; // 2024-05-03T10:00:00Z

function points(lat0: number, lon0: number): FitPoint[] {
  return Array.from({ length: 40 }, (_, i) => ({ lat: lat0 + 0.0004 * i, lon: lon0 + 0.0002 * i, ele: 300 + i, time: START + 5 * i }));
}

function tcx(name: string, pts: FitPoint[]): string {
  const trackpoints = pts.map(
    (p) =>
      `<Trackpoint><Time>${new Date(p.time * 1000).toISOString()}</Time><Position><LatitudeDegrees>${p.lat}</LatitudeDegrees>` +
      `<LongitudeDegrees>${p.lon}</LongitudeDegrees></Position><AltitudeMeters>${p.ele}</AltitudeMeters></Trackpoint>`,
  );
  return `<?xml version="1.0"?><TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2"><Courses><Course><Name>${name}</Name><Track>${trackpoints.join('')}</Track></Course></Courses></TrainingCenterDatabase>`;
}

const rows = (session: PageSession) => session.page.locator('.track-name').allTextContents();

describe('track formats', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('a dropped FIT file, a chosen .tcx.gz and a Strava-style export load as rows and save as GPX', async () => {
    const { page } = session;
    // Dropped: a FIT ride with a pause (two segments).
    const fit = Array.from(fitActivity(points(46.5, 7.5), { pauses: [20], lapEvery: 10 }));
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'Morning.fit'));
      document.getElementById('map')!.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, fit);
    await page.waitForFunction(() => (window as any).talvenorPage.library.size === 1);
    assert.deepEqual(await rows(session), ['Morning']);

    // Chosen: a gzipped TCX course, named by the course.
    await page.locator('#file-input').setInputFiles([file('course.tcx.gz', gzipSync(tcx('Lakeside loop', points(46.6, 7.6))))]);
    await page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
    assert.deepEqual(await rows(session), ['Morning', 'Lakeside loop']);

    // An account export: activities gzipped in three formats, and entries that are no track.
    const zip = new JSZip();
    zip.file('activities.csv', 'Activity ID,Activity Name\n');
    zip.file('activities/2001.fit.gz', gzipSync(fitActivity(points(46.7, 7.7))));
    zip.file('activities/2002.gpx.gz', gzipSync(ride('Evening Ride', 46.8, 7.8)));
    zip.file('activities/2003.tcx.gz', gzipSync(tcx('Club ride', points(46.9, 7.9))));
    zip.file('media/photo.jpg', new Uint8Array([0xff, 0xd8, 0xff, 0xe0]));
    await page.locator('#file-input').setInputFiles([file('export_1234.zip', await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }))]);
    await page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
    assert.deepEqual(await rows(session), ['Morning', 'Lakeside loop', '2001', 'Evening Ride', 'Club ride']);
    assert.deepEqual(
      await page.evaluate(() => [document.getElementById('stat-files')!.textContent, document.getElementById('stat-segments')!.textContent]),
      ['5', '6'],
    );
    assert.match((await page.locator('.toast.info').allTextContents()).join(' '), /Left out 2 archive entries that are not track files/);
    assert.equal(await page.locator('.toast.error').count(), 0);

    // What came from FIT and TCX leaves as GPX like any Track.
    const archive = await downloaded(page, () => page.evaluate(() => (window as any).saveAllGPX()));
    const saved = await JSZip.loadAsync(archive.bytes);
    assert.deepEqual(Object.keys(saved.files).sort(), ['2001.gpx', 'Club ride.gpx', 'Evening Ride.gpx', 'Lakeside loop.gpx', 'Morning.gpx']);
    const morning = await saved.file('Morning.gpx')!.async('string');
    assert.equal(morning.match(/<trkseg>/g)?.length, 2);
    assert.equal(morning.match(/<trkpt /g)?.length, 40);
    assert.deepEqual(session.errors, []);
  });
});
