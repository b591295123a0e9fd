// The Strava panel's bookmarklet link, built into the page: run inside Talvenor it only says where
// to go.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.ts';

test('the Strava panel carries the bookmarklet, which run inside Talvenor only says where to go', async () => {
  const session = await openPage();
  try {
    const { page } = session;
    await page.click('#strava-toggle-btn');
    const link = page.locator('#strava-sidebar a.strava-btn-primary');
    assert.match((await link.getAttribute('href'))!, /^javascript:.*sha384-/);
    const said = new Promise<string>((resolve) =>
      page.once('dialog', (dialog) => {
        resolve(dialog.message());
        void dialog.dismiss();
      }),
    );
    await link.click();
    assert.equal(await said, 'Open strava.com and log in first, then click this bookmark.');
  } finally {
    await session.close();
  }
});
