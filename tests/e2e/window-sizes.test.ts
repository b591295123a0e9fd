// Every panel, overlay, bar section, the track details and the cell-map legends, opened in turn at
// the window's smallest size (900 × 600) and at a common one (1400 × 900): each lies inside the
// workspace, leaves the header's controls (and, unless it is an overlay, the bar's) uncovered,
// and cuts none of the text a user must read.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { loadThroughInput, openPage, settled, type PageSession } from './harness.ts';
import { file, ride } from './gpx-fixtures.ts';

const LONG_NAME = 'Morning Ride around Freiburg im Breisgau and back over the Schauinsland';

interface Seen {
  // The element's box outside the workspace, by side, in pixels (0 where inside).
  outside: { top: number; right: number; bottom: number; left: number };
  // Controls not hit at their centre, by id or text.
  covered: string[];
  // Texts wider than their box and clipped, with their widths.
  cut: string[];
}

// Looks at the element `selector` names and at the header's (and the bar's) controls around it.
async function look(page: Page, selector: string, barControls: boolean): Promise<Seen> {
  return page.evaluate(
    ({ selector, barControls }) => {
      const frame = document.getElementById('workspace')!.getBoundingClientRect();
      const element = document.querySelector<HTMLElement>(selector);
      if (!element) throw new Error(`${selector} is not in the page`);
      const box = element.getBoundingClientRect();
      const outside = {
        top: Math.max(0, Math.round(frame.top - box.top)),
        right: Math.max(0, Math.round(box.right - frame.right)),
        bottom: Math.max(0, Math.round(box.bottom - frame.bottom)),
        left: Math.max(0, Math.round(frame.left - box.left)),
      };
      const controls = [...document.querySelectorAll<HTMLElement>('header button')];
      if (barControls) controls.push(...document.querySelectorAll<HTMLElement>('#surface-stats-bar-handle button'));
      const covered = controls
        .filter((control) => {
          const r = control.getBoundingClientRect();
          if (r.width === 0) return false; // not shown at this width
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !hit || !control.contains(hit);
        })
        .map((control) => control.id || control.textContent!.trim());
      // Text a user must read: every element of the opened thing that holds text of its own and
      // clips what does not fit. A cut text whose whole is in its row's tooltip is read there.
      const cut: string[] = [];
      for (const node of element.querySelectorAll<HTMLElement>('*')) {
        const own = [...node.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.textContent!.trim());
        if (!own || node.getClientRects().length === 0) continue;
        const style = getComputedStyle(node);
        if (style.overflowX === 'visible' && style.textOverflow !== 'ellipsis') continue;
        if (node.scrollWidth <= node.clientWidth + 1) continue;
        const tooltip = node.closest<HTMLElement>('[title]')?.title;
        if (tooltip && tooltip.includes(node.textContent!.trim().replace(/…$/, ''))) continue;
        cut.push(`${node.textContent!.trim().slice(0, 40)} (${node.scrollWidth} > ${node.clientWidth})`);
      }
      return { outside, covered, cut };
    },
    { selector, barControls },
  );
}

const INSIDE = { top: 0, right: 0, bottom: 0, left: 0 };

function windowJourney(width: number, height: number): void {
  describe(`at ${width} × ${height}`, () => {
    let session: PageSession;
    let page: Page;
    before(async () => {
      session = await openPage({ width, height });
      page = session.page;
      await loadThroughInput(page, [
        file('a.gpx', ride(LONG_NAME, 47.0, 11.0, '2023-12-17T08:00:00Z')),
        file('b.gpx', ride('East', 47.02, 11.05, '2023-11-03T08:00:00Z')),
        file('c.gpx', ride('North', 47.05, 11.02, '2022-06-01T08:00:00Z')),
      ]);
      // The popup of the first unlocked achievements is out of the way.
      await page.evaluate(() => document.getElementById('ach-reward-popup')?.classList.remove('visible'));
    });
    after(async () => {
      assert.deepEqual(session.errors, []);
      await session.close();
    });

    async function expectFits(what: string, selector: string, barControls = true): Promise<void> {
      const seen = await look(page, selector, barControls);
      assert.deepEqual(seen, { outside: INSIDE, covered: [], cut: [] }, what);
    }

    test('every panel of the tool column and the header lies inside the workspace', async () => {
      const panels: [string, string][] = [
        ['#map-toggle-btn', '#map-sidebar'],
        ['#layers-toggle-btn', '#layers-sidebar'],
        ['#fog-toggle-btn', '#fog-sidebar'],
        ['#stats-toggle-btn', '#stats-sidebar'],
        ['#surface-toggle-btn', '#surface-sidebar'],
        ['#komoot-toggle-btn', '#komoot-sidebar'],
        ['#strava-toggle-btn', '#strava-sidebar'],
      ];
      for (const [button, panel] of panels) {
        await page.locator(button).scrollIntoViewIfNeeded();
        await page.click(button);
        await page.locator(`${panel}.open`).waitFor();
        await settled(page.locator(panel));
        await expectFits(panel, panel);
        // The map's zoom buttons stay in reach beside an open panel.
        const zoom = await page.evaluate(() => {
          const r = document.querySelector('.leaflet-control-zoom-in')!.getBoundingClientRect();
          return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('.leaflet-control-zoom-in') !== null;
        });
        assert.equal(zoom, true, `zoom buttons beside ${panel}`);
        await page.click(button);
        await page.locator(`${panel}:not(.open)`).waitFor({ state: 'attached' });
      }
    });

    test('every overlay lies inside the workspace, under the header', async () => {
      const overlays: [string, string][] = [
        ['ACHIEVEMENTS.open()', '#achievements-overlay'],
        ['RIDERDNA.open()', '#riderdna-overlay'],
        ['YEARREVIEW.open()', '#yearreview-overlay'],
        ['CALHEAT.open()', '#calendar-overlay'],
        ['CHARTSPREVIEW.open()', '#chartspreview-overlay'],
        ['toggleAboutOverlay(true)', '#about-overlay'],
        ['toggleSupportOverlay(true)', '#support-overlay'],
      ];
      for (const [open, overlay] of overlays) {
        await page.evaluate(open);
        await page.locator(`${overlay}.visible`).waitFor();
        await expectFits(overlay, overlay, false);
        await page.keyboard.press('Escape');
        await page.locator(`${overlay}.visible`).waitFor({ state: 'detached' });
      }
    });

    test('the bar never outgrows the workspace, with every section open or each alone, and its handle stays in reach', async () => {
      const buttons = ['toggle', 'more', 'fow', 'charts', 'patterns'].map((b) => `#surface-stats-bar-${b}-btn`);
      for (const button of buttons) await page.click(button);
      await settled(page.locator('#surface-stats-bar'));
      await expectFits('every section open', '#surface-stats-bar');
      const reserved = await page.evaluate(() => ({
        reserved: parseFloat(document.getElementById('workspace')!.style.getPropertyValue('--stats-bar-h')),
        workspace: document.getElementById('workspace')!.clientHeight,
      }));
      assert.ok(reserved.reserved <= reserved.workspace, `reserved ${reserved.reserved} px of ${reserved.workspace}`);
      for (const button of buttons) await page.click(button);
      for (const button of buttons) {
        await page.click(button);
        await settled(page.locator('#surface-stats-bar'));
        await expectFits(button, '#surface-stats-bar');
        await page.click(button);
      }
    });

    test('a selected ride is fitted beside its track details and marked among the others', async () => {
      await page.locator('.track-item', { hasText: 'East' }).click();
      await page.locator('#track-detail-flyout.visible').waitFor();
      await expectFits('track details', '#track-detail-flyout');
      await page.waitForFunction(() => !(window as any).talvenorPage.mapView.map._animatingZoom);
      const seen = await page.evaluate(() => {
        const { library, mapView } = (window as any).talvenorPage;
        const map = mapView.map;
        const box = map.getContainer().getBoundingClientRect();
        const east = library.tracks().find((t: any) => t.name === 'East');
        const ends = [0, east.points.lat.length - 1].map((i) => map.latLngToContainerPoint([east.points.lat[i], east.points.lon[i]]));
        const flyout = document.getElementById('track-detail-flyout')!.getBoundingClientRect();
        const charts = document.getElementById('chartspreview-toggle-btn')!.getBoundingClientRect();
        return {
          marked: mapView.markedTrack === east.id,
          // Beside the details where there is room for the ride beside them (not where they span the map).
          clear: flyout.left - box.left < 300 || ends.every((p: any) => box.left + p.x < flyout.left),
          chartsButtonFree: charts.bottom <= flyout.top,
        };
      });
      await page.evaluate(() => (window as any).closeTrackFlyout());
      assert.deepEqual(seen, { marked: true, clear: true, chartsButtonFree: true });
    });

    test('the cell-map legends stand beside their buttons', async () => {
      for (const kind of ['elev', 'freq', 'speed']) {
        await page.locator(`#${kind}-toggle-btn`).scrollIntoViewIfNeeded();
        await page.click(`#${kind}-toggle-btn`);
        await page.locator(`#${kind}-legend.visible`).waitFor();
        const place = await page.evaluate((kind) => {
          const button = document.getElementById(`${kind}-toggle-btn`)!.getBoundingClientRect();
          const legend = document.getElementById(`${kind}-legend`)!.getBoundingClientRect();
          const frame = document.getElementById('workspace')!.getBoundingClientRect();
          const middle = Math.min(frame.bottom - legend.height / 2, Math.max(frame.top + legend.height / 2, button.top + button.height / 2));
          return { gap: Math.round(legend.left - button.right), off: Math.round(Math.abs(legend.top + legend.height / 2 - middle)) };
        }, kind);
        assert.ok(place.gap >= 0 && place.gap <= 24 && place.off <= 1, `${kind}: ${JSON.stringify(place)}`);
        await expectFits(`${kind} legend`, `#${kind}-legend`);
        await page.click(`#${kind}-toggle-btn`);
      }
    });

    test('the list is never widened past what leaves the map beside the tool column', async () => {
      await page.evaluate(() => getSelection()!.removeAllRanges());
      const handle = await page.locator('#sidebar-resize-handle').boundingBox();
      await page.mouse.move(handle!.x + 3, handle!.y + 200);
      await page.mouse.down();
      await page.mouse.move(10, handle!.y + 220, { steps: 8 });
      await page.mouse.up();
      const seen = await page.evaluate(() => ({
        selected: String(getSelection()).length,
        map: document.getElementById('sidebar')!.getBoundingClientRect().left - document.getElementById('left-toggle-stack')!.getBoundingClientRect().right,
        charts: document.getElementById('chartspreview-toggle-btn')!.getBoundingClientRect().left - document.getElementById('left-toggle-stack')!.getBoundingClientRect().right,
      }));
      assert.equal(seen.selected, 0, 'no text selected by the drag');
      assert.ok(seen.map >= 239 && seen.charts > 0, JSON.stringify(seen));
      await page.evaluate(() => document.documentElement.style.removeProperty('--sidebar-w'));
    });
  });
}

windowJourney(900, 600);
windowJourney(1400, 900);
