// Achievements in the page: the overlay with nothing loaded, unlocks announced by the reward
// popup after rides load, the record kept across a reload, a damaged stored record ignored, the
// filters and the reset.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, type PageSession } from './harness.ts';
import { file, gpx, line } from './gpx-fixtures.ts';

const STORAGE_KEY = 'talvenor.achievements.unlocked';

async function load(session: PageSession, files: ReturnType<typeof file>[]): Promise<void> {
  await session.page.locator('#file-input').setInputFiles(files);
  await session.page.evaluate(() => (window as any).talvenorPage.intake.loadFiles([]));
  await idle(session);
}

const idle = (s: PageSession) =>
  s.page.evaluate(async () => {
    await (window as any).FOW.model?.whenIdle();
    await (window as any).ACHIEVEMENTS.rounds.whenIdle();
  });

async function cards(session: PageSession): Promise<{ id: string; state: string; date: string | undefined }[]> {
  return session.page.evaluate(() =>
    [...document.querySelectorAll('#ach-categories .ach-card')].map((card) => ({
      id: (card as HTMLElement).dataset['id']!,
      state: card.classList.contains('unlocked') ? 'unlocked' : 'locked',
      date: card.querySelector('.ach-unlock-date')?.textContent ?? undefined,
    })),
  );
}

describe('achievements', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('with nothing loaded every card is locked, the whole catalogue listed, categories filled', async () => {
    const { page } = session;
    await page.locator('#achievements-toggle-btn').click();
    assert.ok(await page.locator('#achievements-overlay').evaluate((e) => e.classList.contains('visible')));
    const all = await cards(session);
    assert.ok(all.length >= 40);
    assert.ok(all.every((c) => c.state === 'locked' && c.date === undefined));
    const options = await page.locator('#ach-cat-filter option').allTextContents();
    assert.equal(options[0], 'All categories');
    assert.ok(options.length >= 7);
    // 920px at most: three columns of 240px fit, four do not.
    const columns = await page.locator('.ach-grid').first().evaluate((g) => getComputedStyle(g).gridTemplateColumns.split(' ').length);
    assert.equal(columns, 3);

    await page.locator('#ach-status-filter').selectOption('unlocked');
    assert.equal((await cards(session)).length, 0);
    await page.locator('#ach-status-filter').selectOption('all');
    await page.locator('#ach-cat-filter').selectOption('climbing');
    assert.deepEqual(await page.locator('.ach-category-head > span:first-child').allTextContents(), ['Climbing']);
    await page.locator('#ach-cat-filter').selectOption('all');
  });

  test('loading rides unlocks, announces and dates achievements; the popup lets clicks through', async () => {
    const { page } = session;
    await load(session, [
      file('dawn.gpx', gpx({ name: 'Dawn', segments: [line(50.1, 14.4, 40)], start: '2024-05-01T04:30:00Z' })),
      file('later.gpx', gpx({ name: 'Later', segments: [line(50.2, 14.4, 40)], start: '2024-05-02T12:00:00Z' })),
    ]);
    const popup = page.locator('#ach-reward-popup');
    await page.waitForFunction(() => document.getElementById('ach-reward-popup')!.classList.contains('visible'));
    assert.equal(await page.locator('#ach-reward-title').textContent(), 'Achievement unlocked');
    assert.ok(['First Ride', 'Early Bird'].includes((await page.locator('#ach-reward-name').textContent())!));
    assert.equal(await popup.evaluate((e) => getComputedStyle(e).pointerEvents), 'none');
    const box = (await popup.boundingBox())!;
    const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('#ach-reward-popup') !== null, {
      x: box.x + box.width / 2,
      y: box.y + box.height / 2,
    });
    assert.equal(hit, false);

    const byId = Object.fromEntries((await cards(session)).map((c) => [c.id, c]));
    assert.deepEqual(byId['first-ride'], { id: 'first-ride', state: 'unlocked', date: byId['first-ride']!.date });
    assert.match(byId['first-ride']!.date!, /^Unlocked [12] May 2024$/);
    assert.equal(byId['early-bird']!.state, 'unlocked');
    assert.equal(byId['century']!.state, 'locked');
    assert.equal(await page.locator('.ach-card.unlocked .ach-progress-fill').first().evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(34, 197, 94)');
    assert.match((await page.locator('#ach-summary').textContent())!, /Unlocked 2 \/ \d+/);
  });

  test('the record outlives a reload, and a damaged stored record gives way to the kept library\'s copy', async () => {
    const { page } = session;
    await page.reload();
    await page.locator('html[data-ready]').waitFor({ state: 'attached' });
    await page.evaluate(() => (window as any).ACHIEVEMENTS.open());
    assert.equal((await cards(session)).filter((c) => c.state === 'unlocked').length, 2);

    // The rides are kept too: emptied first, so that none unlocks anything again after the reload.
    // The record is damaged in the web view's local storage; the kept library's copy of it stands.
    await page.evaluate(async () => {
      const { library, store } = (window as any).talvenorPage;
      library.clear();
      await (await store).flushed();
    });
    await page.evaluate((key) => localStorage.setItem(key, '{"first-ride": 12'), STORAGE_KEY);
    await page.reload();
    await page.locator('html[data-ready]').waitFor({ state: 'attached' });
    await page.evaluate(() => (window as any).ACHIEVEMENTS.open());
    await page.waitForFunction(() => (window as any).talvenorPage.store.then(() => true));
    assert.equal((await cards(session)).filter((c) => c.state === 'unlocked').length, 2);
    assert.deepEqual(session.errors, []);
  });

  test('reset asks first, then unlocks at once, without a popup, only the goals the loaded rides meet', async () => {
    const { page } = session;
    await load(session, [
      file('again.gpx', gpx({ name: 'Again', segments: [line(50.3, 14.4, 40)] })),
      file('dawn-again.gpx', gpx({ name: 'Dawn again', segments: [line(50.5, 14.4, 40)], start: '2024-05-03T04:30:00Z' })),
    ]);
    assert.ok((await cards(session)).some((c) => c.state === 'unlocked'));
    page.once('dialog', (dialog) => void dialog.dismiss());
    await page.locator('.ach-reset-btn').click();
    assert.ok((await cards(session)).some((c) => c.state === 'unlocked'));
    // The early ride goes: its goal stays unlocked until the reset, and is not met after it.
    await page.evaluate(() => {
      const { library } = (window as any).talvenorPage;
      library.remove(library.tracks().find((t: any) => t.name === 'Dawn again').id);
    });
    await page.evaluate(() => (window as any).ACHIEVEMENTS.rounds.whenIdle());
    assert.equal((await cards(session)).find((c) => c.id === 'early-bird')!.state, 'unlocked');
    await page.evaluate(() => document.getElementById('ach-reward-popup')!.classList.remove('visible'));
    page.once('dialog', (dialog) => void dialog.accept());
    await page.locator('.ach-reset-btn').click();
    await page.evaluate(() => (window as any).ACHIEVEMENTS.rounds.whenIdle());
    const after = await cards(session);
    const met = after.filter((c) => c.state === 'unlocked').map((c) => c.id);
    assert.ok(met.includes('first-ride'), 'met by the loaded ride, unlocked without a new one');
    assert.ok(!met.includes('early-bird'), 'met only by the removed ride');
    assert.deepEqual(Object.keys(JSON.parse((await page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY))!)).sort(), [...met].sort());
    assert.equal(await page.locator('#ach-reward-popup.visible').count(), 0);
  });
});
