// Outside services in Chromium, answered by local fakes (printed, never checked):
//  - points of interest: one Overpass answer of 20,000 objects (3 MB) until the layer shows its
//    places, and the longest task meanwhile;
//  - Komoot: a list of 20,000 tours (200 pages) from "Sign In" until the list is shown, and the
//    longest task meanwhile;
//  - surface analysis against an Overpass that never answers: the time from "Stop" until the run
//    has ended and the run buttons are back.
//
//   TALVENOR_PAGE_DIR=build/page node --import tsx bench/bench-services.ts
import type { Page, Route } from 'playwright-core';
import { openPage, type OutsideFixture, type PageSession } from '../tests/e2e/harness.ts';
import { file, gpx } from '../tests/e2e/gpx-fixtures.ts';
import { longestTask, watchLongTasks } from './page-intake.ts';

const RUNS = 3;

async function open(outside: OutsideFixture[]): Promise<PageSession> {
  const session = await openPage({ outside });
  // tsx names the functions it compiles through a helper that the page does not have.
  const nameHelper = 'window.__name = (f) => f;';
  await session.page.addInitScript({ content: nameHelper });
  await session.page.evaluate(nameHelper);
  return session;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function pointsOfInterest(): Promise<void> {
  const elements = Array.from({ length: 20_000 }, (_, i) => ({
    type: 'node',
    id: i + 1,
    lat: 48.1 + (i % 200) / 2000,
    lon: 11.5 + Math.floor(i / 200) / 1000,
    tags: { tourism: 'viewpoint', name: `Viewpoint ${i}`, ele: '1200', wheelchair: 'no' },
  }));
  const body = JSON.stringify({ elements });
  const shown: number[] = [];
  const longest: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const session = await open([{ match: /\/api\/interpreter$/, handle: (route: Route) => route.fulfill({ status: 200, contentType: 'application/json', body }) }]);
    const { page } = session;
    await page.evaluate(() => {
      (window as any).toggleLayersSidebar();
      (window as any).talvenorPage.mapView.map.setView([48.14, 11.58], 13, { animate: false });
    });
    await watchLongTasks(page);
    const t0 = Date.now();
    await page.locator('.layer-row', { hasText: 'Viewpoints' }).click();
    await page.waitForFunction(() => document.getElementById('ll-viewpoint')!.dataset['state'] === 'count', undefined, { polling: 20, timeout: 120_000 });
    shown.push(Date.now() - t0);
    longest.push(await longestTask(page));
    await session.close();
  }
  console.log(`points of interest, one answer of 20,000 objects (${(body.length / 1e6).toFixed(1)} MB; 1,000 drawn): shown in ${median(shown)} ms, longest task ${median(longest).toFixed(0)} ms (median of ${RUNS})`);
}

async function komootList(): Promise<void> {
  const TOURS = 20_000;
  const CORS = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization, Accept' };
  const handle = async (route: Route) => {
    const request = route.request();
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS });
    const url = new URL(request.url());
    const json = (body: unknown) => route.fulfill({ status: 200, headers: CORS, contentType: 'application/json', body: JSON.stringify(body) });
    if (url.pathname.startsWith('/v006/account/email/')) return json({ username: '42', password: 'token', user: { displayname: 'Bench' } });
    const page = Number(url.searchParams.get('page'));
    const tours = Array.from({ length: 100 }, (_, i) => {
      const n = page * 100 + i;
      return { id: n + 1, type: 'tour_recorded', name: `Tour ${n}`, date: new Date(Date.UTC(2024, 0, 1) - n * 3600_000).toISOString(), distance: 20000, time_in_motion: 3600, elevation_up: 300 };
    });
    return json({ page: { size: 100, totalElements: TOURS, totalPages: TOURS / 100, number: page }, _embedded: { tours } });
  };
  const session = await open([{ match: /^https:\/\/api\.komoot\.de\//, handle }]);
  const { page } = session;
  await page.click('#komoot-toggle-btn');
  await watchLongTasks(page);
  await page.fill('#komoot-email', 'bench@example.com');
  await page.fill('#komoot-password', 'x');
  const t0 = Date.now();
  await page.click('#komoot-login-section .komoot-btn-primary');
  await page.locator('#komoot-activities-section').waitFor({ state: 'visible', timeout: 300_000 });
  const ms = Date.now() - t0;
  const rows = await page.locator('.komoot-activity-row').count();
  console.log(`Komoot, ${TOURS} tours in 200 pages (${rows} rows shown until scrolled): listed in ${(ms / 1000).toFixed(1)} s, longest task ${(await longestTask(page)).toFixed(0)} ms`);
  await session.close();
}

async function surfaceStop(): Promise<void> {
  const session = await open([{ match: /\/api\/interpreter$/, handle: () => new Promise(() => {}) }]);
  const { page } = session;
  const lat = (m: number) => 48 + m / 111195;
  await page.locator('#file-input').setInputFiles([file('ride.gpx', gpx({ name: 'Ride', segments: [Array.from({ length: 101 }, (_, i) => [lat(i * 20), 11] as [number, number])] }))]);
  await page.evaluate(() => (window as any).toggleSurfaceSidebar());
  await page.locator('.surface-track-row').waitFor();
  const times: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await page.getByRole('button', { name: '⚡ Quick' }).click();
    await page.waitForFunction(() => (window as any).SURFACE.busy);
    await page.waitForTimeout(500);
    times.push(await stopTime(page));
  }
  console.log(`surface analysis against an Overpass that never answers: Stop to the run's end ${median(times).toFixed(1)} ms (median of ${RUNS})`);
  await session.close();
}

// Milliseconds from a click on "Stop" until the run has ended and its buttons are back.
function stopTime(page: Page): Promise<number> {
  return page.evaluate(async () => {
    const started = performance.now();
    (document.getElementById('surface-stop-btn') as HTMLButtonElement).click();
    while ((window as any).SURFACE.busy || (document.querySelector('.surface-run-btn') as HTMLButtonElement).hidden) {
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return performance.now() - started;
  });
}

await pointsOfInterest();
await komootList();
await surfaceStop();
