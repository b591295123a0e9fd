// The Komoot import against a fake service: sign-in, the tour list, import, sign-out, and nothing
// of the login kept.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Route } from 'playwright-core';
import { openPage, type PageSession } from './harness.ts';
import { ride } from './gpx-fixtures.ts';

const EMAIL = 'rider@example.com';
const PASSWORD = 'secret-pässwort';
const TOKEN = 'session-token-0123456789';
const CORS = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization, Accept' };

const tours = Array.from({ length: 3 }, (_, i) => ({
  id: 100 + i,
  type: 'tour_recorded',
  name: `Tour ${i + 1}`,
  date: `2024-05-0${i + 1}T08:00:00Z`,
  distance: 20000 + i,
  time_in_motion: 3600,
  elevation_up: 300,
}));

// Requests the fake service leaves unanswered for ever (a service that hangs), by kind.
const hanging = { list: false, gpx: false };
// When set, the account holds this many tours, listed 100 a page.
let manyTours = 0;

// The fake service: page size 2 so the list comes in two pages; tour 101's GPX is private.
async function komoot(route: Route): Promise<void> {
  const request = route.request();
  if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS });
  const url = new URL(request.url());
  if ((hanging.list && url.pathname.endsWith('/tours/')) || (hanging.gpx && url.pathname.endsWith('.gpx'))) return new Promise(() => {});
  const auth = request.headers()['authorization'] ?? '';
  const json = (status: number, body: unknown) => route.fulfill({ status, headers: CORS, contentType: 'application/json', body: JSON.stringify(body) });
  if (url.pathname === `/v006/account/email/${encodeURIComponent(EMAIL)}/`) {
    const good = `Basic ${Buffer.from(`${EMAIL}:${PASSWORD}`).toString('base64')}`;
    return auth === good ? json(200, { username: '42', password: TOKEN, user: { displayname: 'Rita Rider' } }) : json(401, { error: 'BadCredentials' });
  }
  if (auth !== `Basic ${Buffer.from(`42:${TOKEN}`).toString('base64')}`) return json(401, { error: 'BadCredentials' });
  if (url.pathname === '/v007/users/42/tours/' && manyTours > 0) {
    const page = Number(url.searchParams.get('page'));
    const listed = Array.from({ length: Math.min(100, manyTours - page * 100) }, (_, i) => ({ ...tours[0]!, id: 1000 + page * 100 + i, name: `Many ${page * 100 + i}` }));
    return json(200, { page: { size: 100, totalElements: manyTours, totalPages: Math.ceil(manyTours / 100), number: page }, _embedded: { tours: listed } });
  }
  if (url.pathname === '/v007/users/42/tours/') {
    const page = Number(url.searchParams.get('page'));
    return json(200, { page: { totalPages: 2, number: page }, _embedded: { tours: tours.slice(page * 2, page * 2 + 2) } });
  }
  const id = /^\/v007\/tours\/(\d+)\.gpx$/.exec(url.pathname)?.[1];
  if (id === '101') return json(403, { error: 'Forbidden' });
  if (id) return route.fulfill({ status: 200, headers: CORS, contentType: 'application/gpx+xml', body: ride(`Tour ${id}`, 47 + Number(id) / 100, 11) });
  return json(404, {});
}

describe('Komoot import', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage({ outside: [{ match: /^https:\/\/api\.komoot\.de\//, handle: (route) => komoot(route) }] });
    await session.page.click('#komoot-toggle-btn');
  });
  after(() => session.close());

  test('a wrong password is said in plain words and keeps the login section', async () => {
    const { page } = session;
    await page.fill('#komoot-email', EMAIL);
    await page.fill('#komoot-password', 'wrong');
    await page.click('#komoot-login-section .komoot-btn-primary');
    await page.locator('#komoot-status.error').waitFor();
    assert.equal(await page.locator('#komoot-status').textContent(), 'Wrong e-mail or password.');
    assert.ok(await page.locator('#komoot-login-section').isVisible());
  });

  test('Enter signs in; every page of tours is listed newest first, unticked, and the password is gone', async () => {
    const { page } = session;
    await page.fill('#komoot-password', PASSWORD);
    await page.press('#komoot-password', 'Enter');
    await page.locator('#komoot-activities-section').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#komoot-user-label').textContent(), 'Signed in as Rita Rider');
    assert.deepEqual(await page.locator('.komoot-activity-name').allTextContents(), ['Tour 3', 'Tour 2', 'Tour 1']);
    assert.equal(await page.locator('#komoot-import-btn').isDisabled(), true);
    assert.equal(await page.inputValue('#komoot-password'), '');
  });

  test('import goes on past a private tour, keeps what came, and skips tours already loaded', async () => {
    const { page } = session;
    await page.click('text=Select all');
    await page.click('#komoot-import-btn');
    await page.locator('#komoot-import-status.error').waitFor();
    assert.match((await page.locator('#komoot-import-status').textContent())!, /^Imported 2 tours\. 1 tour not imported \(Tour 2\): Komoot refused the tour/);
    assert.equal(await page.locator('.track-item').count(), 2);
    await page.click('.komoot-activity-row:has-text("Tour 2")'); // untick the private one
    await page.click('#komoot-import-btn');
    await page.locator('#komoot-import-status.success').waitFor();
    assert.equal(await page.locator('#komoot-import-status').textContent(), 'Imported 0 tours. 2 tours already loaded.');
  });

  test('sign-out forgets the session, the list and both fields; no login reaches a profile or storage', async () => {
    const { page } = session;
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btn-save-profile')]);
    const profile = await (await download.createReadStream()).toArray();
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }) + document.cookie);
    for (const text of [Buffer.concat(profile).toString(), stored]) {
      for (const secret of [TOKEN, PASSWORD, EMAIL]) assert.ok(!text.includes(secret), secret);
    }
    await page.click('text=Sign out');
    assert.ok(await page.locator('#komoot-login-section').isVisible());
    assert.deepEqual([await page.inputValue('#komoot-email'), await page.locator('.komoot-activity-row').count()], ['', 0]);
    assert.equal(await page.evaluate(() => JSON.stringify((window as any).KOMOOT).includes('session-token')), false);
  });

  test('Sign out aborts every request of the session at once; a new sign-in starts cleanly', async () => {
    const { page } = session;
    const aborted: string[] = [];
    const sent: string[] = [];
    page.on('requestfailed', (r) => aborted.push(new URL(r.url()).pathname));
    page.on('request', (r) => r.method() === 'GET' && r.url().includes('komoot') && sent.push(new URL(r.url()).pathname));
    const signIn = async () => {
      await page.fill('#komoot-email', EMAIL);
      await page.fill('#komoot-password', PASSWORD);
      await page.click('#komoot-login-section .komoot-btn-primary');
    };
    const until = async (done: () => boolean, what: string) => {
      for (let i = 0; i < 200 && !done(); i++) await page.waitForTimeout(25);
      assert.ok(done(), what);
    };

    // A download that never ends, then "Sign out".
    await signIn();
    await page.locator('#komoot-activities-section').waitFor({ state: 'visible' });
    hanging.gpx = true;
    await page.click('.komoot-activity-row:has-text("Tour 2")');
    await page.click('#komoot-import-btn');
    await until(() => sent.some((p) => p.endsWith('101.gpx')), 'the download asked');
    await page.click('text=Sign out');
    await until(() => aborted.some((p) => p.endsWith('101.gpx')), 'the download aborted');
    assert.equal(await page.locator('#komoot-import-status').textContent(), '');

    // A list that never ends, then signing out (the list is not shown yet, so the operation itself).
    hanging.list = true;
    const lists = sent.filter((p) => p.endsWith('/tours/')).length;
    await signIn();
    await until(() => sent.filter((p) => p.endsWith('/tours/')).length > lists, 'the list asked');
    await page.evaluate(() => (window as any).KOMOOT.logout());
    await until(() => aborted.some((p) => p.endsWith('/tours/')), 'the list request aborted');
    const before = sent.length;
    await page.waitForTimeout(200);
    assert.equal(sent.length, before, 'nothing more is sent under the old authorisation');

    hanging.list = false;
    hanging.gpx = false;
    await signIn();
    await page.locator('#komoot-activities-section').waitFor({ state: 'visible' });
    assert.equal(await page.locator('.komoot-activity-row').count(), 3);
    await page.click('text=Sign out');
  });

  test('a long list shows its rows a page at a time as it is scrolled; ticks hold for rows not shown yet', async () => {
    const { page } = session;
    manyTours = 450;
    try {
      await page.fill('#komoot-email', EMAIL);
      await page.fill('#komoot-password', PASSWORD);
      await page.click('#komoot-login-section .komoot-btn-primary');
      await page.locator('#komoot-activities-section').waitFor({ state: 'visible' });
      const rows = page.locator('.komoot-activity-row');
      assert.equal(await rows.count(), 200);
      await page.click('text=Select all');
      assert.equal(await page.locator('#komoot-import-btn').isDisabled(), false);
      for (const shown of [400, 450, 450]) {
        await page.locator('#komoot-activity-list').evaluate((list) => (list.scrollTop = list.scrollHeight));
        await page.waitForFunction((n) => document.querySelectorAll('.komoot-activity-row').length === n, shown);
      }
      assert.equal(await page.locator('.komoot-activity-row input:not(:checked)').count(), 0, 'rows shown later come ticked');
      assert.equal(await rows.last().locator('.komoot-activity-name').textContent(), 'Many 449');
      await page.click('text=None');
      assert.equal(await page.locator('#komoot-import-btn').isDisabled(), true);
      await page.click('text=Sign out');
    } finally {
      manyTours = 0;
    }
  });
});
