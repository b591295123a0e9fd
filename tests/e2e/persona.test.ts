// Rider DNA in the page: the empty message with nothing loaded, the profile after rides load
// (personas, fingerprint drawn, scores, tiles with their formulas, evolution), recomputed at an
// opening after a change and by the refresh button, and the narrow overlay's one column.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, type PageSession } from './harness.ts';
import { file, gpx, line } from './gpx-fixtures.ts';

async function load(session: PageSession, files: ReturnType<typeof file>[]): Promise<void> {
  await session.page.locator('#file-input').setInputFiles(files);
  await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
  await session.page.evaluate(() => (window as any).FOW.model?.whenIdle());
}

const ridden = (name: string, lat: number, start: string) => file(`${name}.gpx`, gpx({ name, segments: [line(lat, 14.4, 60)], start }));

describe('rider DNA', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('with nothing loaded the body holds only the empty message', async () => {
    const { page } = session;
    await page.locator('#riderdna-toggle-btn').click();
    assert.ok(await page.locator('#riderdna-overlay').evaluate((e) => e.classList.contains('visible')));
    assert.deepEqual(await page.locator('#riderdna-body > *').evaluateAll((es) => es.map((e) => e.className)), ['dna-empty']);
    await page.locator('#riderdna-overlay .surface-overlay-close').click();
  });

  test('after rides load, opening shows the profile; refresh recomputes it', async () => {
    const { page } = session;
    await load(session, [ridden('One', 50.1, '2023-05-06T06:00:00Z'), ridden('Two', 50.2, '2024-05-04T07:00:00Z')]);
    await page.locator('#riderdna-toggle-btn').click();
    const heads = await page.locator('.dna-section-head').allTextContents();
    assert.deepEqual(heads, ['Personality', 'Fingerprint', 'Headline figures', 'Riding rhythm', 'Riding radius', 'Efficiency', 'Surface DNA', 'Evolution']);
    assert.equal(await page.locator('.dna-persona-card.primary').count(), 1);
    assert.equal(await page.locator('.dna-score-row').count(), 8);
    assert.ok((await page.locator('.dna-ai-summary').textContent())!.includes('at heart'));
    // The fingerprint is drawn: some pixels of the canvas are not transparent.
    const inked = await page.locator('.dna-fp-canvas').evaluate((c: HTMLCanvasElement) => c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 === 3 && v > 0));
    assert.ok(inked);
    assert.match((await page.locator('.dna-tile').first().getAttribute('title'))!, /^Explorer Index = /);
    assert.deepEqual(await page.locator('.dna-evo-year').allTextContents(), ['2023', '2024']);
    const averageKm = await page.evaluate(() => {
      const tracks: any[] = (window as any).talvenorPage.library.tracks();
      return tracks.reduce((s, t) => s + t.measures.distance, 0) / 1000 / tracks.length;
    });
    const efficiency = Object.fromEntries(await page.locator('.dna-kv').evaluateAll((kvs) => kvs.map((kv) => [kv.querySelector('.dna-kv-k')!.textContent, kv.querySelector('.dna-kv-v')!.textContent])));
    assert.equal(efficiency['Average ride'], `${averageKm < 10 ? averageKm.toFixed(1) : Math.round(averageKm).toLocaleString('en-US')} km`);
    assert.equal(await page.locator('.dna-evo-step.latest .dna-evo-year').textContent(), '2024');

    // A change while shown leaves the profile as computed until refresh.
    await load(session, [ridden('Three', 50.3, '2025-05-03T07:00:00Z')]);
    assert.equal(await page.locator('.dna-evo-step').count(), 2);
    await page.locator('.dna-refresh-btn').click();
    assert.deepEqual(await page.locator('.dna-evo-year').allTextContents(), ['2023', '2024', '2025']);
    await page.locator('#riderdna-overlay .surface-overlay-close').click();
    await page.evaluate(() => (window as any).talvenorPage.library.clear());
    await page.locator('#riderdna-toggle-btn').click();
    assert.equal(await page.locator('#riderdna-body .dna-empty').count(), 1);
    assert.deepEqual(session.errors, []);
  });

  test('in a narrow overlay the chart and the scores wrap into one column', async () => {
    const { page } = session;
    await load(session, [ridden('Four', 50.4, '2024-06-01T08:00:00Z')]);
    await page.setViewportSize({ width: 640, height: 900 });
    await page.locator('.dna-refresh-btn').click();
    const chart = (await page.locator('.dna-fp-chart').boundingBox())!;
    const scores = (await page.locator('.dna-scores').boundingBox())!;
    assert.ok(scores.y >= chart.y + chart.height, 'scores below the chart');
    assert.ok(scores.width >= 260);
  });
});
