// The menu's About card: the bundled libraries' licence texts on demand, the map data's credit
// linking to its copyright page (in the card and on the map), and the version with this build's
// date.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { openPage, PAGE_DIR, type PageSession } from './harness.ts';

describe('about the application', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('the licence texts show when asked for', async () => {
    const { page } = session;
    await page.click('#menu-toggle-btn');
    const texts = page.locator('#menu-notices-text');
    assert.equal(await texts.isVisible(), false);
    await page.click('#menu-notices-btn');
    await page.locator('#menu-notices-text:not([hidden])').waitFor();
    const notices = (await texts.textContent())!;
    for (const part of ['leaflet 1.9.4', 'BSD 2-Clause License', 'h3-js 3.7.2', 'Apache License', 'jszip 3.10.1', 'GPLv3', 'pako']) {
      assert.ok(notices.includes(part), part);
    }
    await page.click('#menu-notices-btn');
    assert.equal(await texts.isVisible(), false);
  });

  test('the map data is credited with a link to its copyright page, in the card and on the map', async () => {
    const { page } = session;
    const copyright = 'https://www.openstreetmap.org/copyright';
    assert.equal(await page.locator('#menu-about-card a').first().getAttribute('href'), copyright);
    assert.equal(await page.locator('.leaflet-control-attribution a[href="https://www.openstreetmap.org/copyright"]').count(), 1);
  });

  test('the version and the date of this build', async () => {
    const body = (await session.page.locator('#menu-version-body').innerText()).split('\n');
    assert.equal(body[0], 'Version V0.7.3');
    const [, y, mo, d, h, mi] = /^Build (\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)$/.exec(body[1]!) ?? [];
    assert.ok(y, body[1]);
    // The minute the page was built, which wrote index.html.
    const stamped = Date.parse(`${y}-${mo}-${d}T${h}:${mi}:00Z`);
    const written = (await stat(path.join(PAGE_DIR, 'index.html'))).mtimeMs;
    assert.ok(Math.abs(written - stamped) < 2 * 60_000, `${body[1]} for a page written ${new Date(written).toISOString()}`);
    assert.deepEqual(session.errors, []);
  });
});
