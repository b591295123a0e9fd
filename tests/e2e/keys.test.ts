// The keyboard shortcuts in Chromium: each key of the table in the state it needs, with what it
// does; keys typed in a field stay in the field; the progress overlay takes every key; the keys
// show in the controls' tooltips and in the menu's "Keyboard shortcuts" card.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { file, ride } from './gpx-fixtures.ts';
import { loadThroughInput, openPage, type PageSession } from './harness.ts';

describe('keyboard shortcuts', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
    await loadThroughInput(session.page, [
      file('a.gpx', ride('Alpha', 47.26, 11.39)),
      file('b.gpx', ride('Beta', 47.27, 11.4)),
      file('c.gpx', ride('Gamma', 47.28, 11.41)),
    ]);
  });
  after(async () => {
    await session.close();
  });

  const page = () => session.page;
  const trackCount = () => page().evaluate(() => (window as any).talvenorPage.library.size as number);
  const isVisible = (selector: string) => page().locator(selector).evaluate((e) => e.classList.contains('visible'));
  const blurAll = () => page().evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  // Whether `key` opens the file chooser within the wait (short where it must not open; longer
  // where it must, since a loaded machine can take seconds to show it).
  const opensChooser = async (key: string, timeout = 3000) => {
    const chooser = page().waitForEvent('filechooser', { timeout }).then(() => true, () => false);
    await page().keyboard.press(key);
    return chooser;
  };

  test('saving, loading, the shortcuts card and Escape', async () => {
    await blurAll();
    const cases: [string, () => Promise<unknown>, unknown][] = [
      ['Control+o', async () => opensChooser('Control+o', 15_000), true],
      [
        'Control+Shift+S',
        async () => {
          const [download] = await Promise.all([page().waitForEvent('download'), page().keyboard.press('Control+Shift+S')]);
          return download.suggestedFilename().endsWith('.zip');
        },
        true,
      ],
      [
        'Control+s',
        async () => {
          const [download] = await Promise.all([page().waitForEvent('download'), page().keyboard.press('Control+s')]);
          return /^talvenor-profile-.*\.json$/.test(download.suggestedFilename());
        },
        true,
      ],
      ['F1', async () => (await page().keyboard.press('F1'), isVisible('#about-overlay')), true],
      ['Escape', async () => (await page().keyboard.press('Escape'), isVisible('#about-overlay')), false],
      ['?', async () => (await page().keyboard.press('Shift+?'), isVisible('#about-overlay')), true],
      ['Escape', async () => (await page().keyboard.press('Escape'), isVisible('#about-overlay')), false],
      // In a browser the page cannot close its tab: the key leaves the page as it was.
      ['Control+q', async () => (await page().keyboard.press('Control+q'), trackCount()), 3],
    ];
    for (const [key, run, expected] of cases) assert.equal(await run(), expected, key);
    assert.deepEqual(session.errors, []);
  });

  test('Delete removes the selected ride; Escape closes the flyout and then the open panel', async () => {
    await page().locator('.track-item', { hasText: 'Beta' }).click();
    assert.equal(await isVisible('#track-detail-flyout'), true);
    await blurAll();
    await page().evaluate(() => (window as any).toggleFogSidebar());
    await page().keyboard.press('Escape');
    assert.equal(await isVisible('#track-detail-flyout'), false, 'the flyout closes first');
    assert.equal(await page().locator('#fog-sidebar').evaluate((e) => e.classList.contains('open')), true);
    await page().keyboard.press('Escape');
    assert.equal(await page().locator('#fog-sidebar').evaluate((e) => e.classList.contains('open')), false);

    await page().keyboard.press('Delete');
    assert.equal(await trackCount(), 2);
    assert.deepEqual(await page().locator('.track-name').allTextContents(), ['Alpha', 'Gamma']);
    await blurAll();
    await page().keyboard.press('Control+z');
    assert.deepEqual(await page().locator('.track-name').allTextContents(), ['Alpha', 'Beta', 'Gamma']);
    await page().keyboard.press('Delete'); // the selection moved on to Gamma
    await page().keyboard.press('Control+z');
    await page().keyboard.press('Control+z'); // nothing left to undo
    assert.deepEqual(await page().locator('.track-name').allTextContents(), ['Alpha', 'Beta', 'Gamma']);
  });

  test('keys typed in a field stay in the field; Escape still closes', async () => {
    await page().locator('.track-item', { hasText: 'Alpha' }).click();
    await page().evaluate(() => (window as any).toggleKomootSidebar());
    const field = page().locator('#komoot-email');
    await field.click();
    await field.pressSequentially('rider');
    await page().keyboard.press('Delete');
    await page().keyboard.press('Shift+?');
    assert.equal(await opensChooser('Control+o'), false);
    assert.equal(await field.inputValue(), 'rider?');
    assert.equal(await trackCount(), 3);
    assert.equal(await isVisible('#about-overlay'), false);
    await page().keyboard.press('Escape');
    await page().keyboard.press('Escape');
    assert.equal(await page().locator('#komoot-sidebar').evaluate((e) => e.classList.contains('open')), false);
  });

  test('while a profile loads no key does anything', async () => {
    await blurAll();
    await page().evaluate(() => document.getElementById('profile-load-overlay')!.classList.add('visible'));
    await page().keyboard.press('F1');
    assert.equal(await opensChooser('Control+o'), false);
    assert.equal(await isVisible('#about-overlay'), false);
    await page().evaluate(() => document.getElementById('profile-load-overlay')!.classList.remove('visible'));
  });

  test('F11 switches the page to full screen and back', async () => {
    await page().keyboard.press('F11');
    await page().waitForFunction(() => document.fullscreenElement !== null);
    await page().keyboard.press('F11');
    await page().waitForFunction(() => document.fullscreenElement === null);
  });

  test('the keys show in the tooltips and in the shortcuts card', async () => {
    const titles = await page().evaluate(() =>
      ['load-files', 'save-profile', 'save-gpx'].map((a) => document.querySelector<HTMLElement>(`[data-key-action="${a}"]`)!.title),
    );
    assert.deepEqual(titles, ['Load GPX files (Ctrl+O)', 'Save profile (Ctrl+S)', 'Save all tracks as ZIP (Ctrl+Shift+S)']);
    assert.equal(await page().locator('.track-delete-btn').first().getAttribute('title'), 'Remove track (Delete)');
    const rows = await page().locator('#menu-shortcuts-list dt').allTextContents();
    assert.ok(['Ctrl+O', 'Delete', 'Ctrl+Z', 'F11', 'Esc'].every((key) => rows.includes(key)), rows.join());
    // No folder loading in this page yet: its key is neither listed nor answered.
    assert.ok(!rows.includes('Ctrl+Shift+O'));
  });

  test('the removal toast offers Undo for a while; Clear All asks and cannot be undone', async () => {
    const beta = page().locator('.track-item', { hasText: 'Beta' });
    await beta.locator('.track-delete-btn').click();
    const toast = page().locator('.toast-undo');
    assert.equal(await toast.locator('.toast-text').textContent(), 'Removed “Beta”.');
    await toast.locator('.toast-action', { hasText: 'Undo' }).click();
    assert.deepEqual(await page().locator('.track-name').allTextContents(), ['Alpha', 'Beta', 'Gamma']);
    await toast.waitFor({ state: 'detached' });

    await beta.locator('.track-delete-btn').click();
    const asked: string[] = [];
    page().once('dialog', (dialog) => (asked.push(dialog.message()), void dialog.accept()));
    await page().locator('#btn-clear').click();
    assert.deepEqual(asked, ['Remove all 2 tracks?']);
    await toast.waitFor({ state: 'detached' });
    await blurAll();
    await page().keyboard.press('Control+z');
    assert.equal(await trackCount(), 0);
  });
});
