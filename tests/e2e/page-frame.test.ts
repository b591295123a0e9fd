// The page frame in Chromium: the start screen, the tool column and its sliding panels, the menu,
// support and progress overlays, Escape, the e-mail copy button with its toasts, and the narrow-
// window rules.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { boxInWorkspace, openPage, settled, type PageSession } from './harness.ts';

const CENTRED_OVERLAYS = [
  'surface-overlay',
  'achievements-overlay',
  'riderdna-overlay',
  'yearreview-overlay',
  'chartspreview-overlay',
  'calendar-overlay',
  'about-overlay',
  'support-overlay',
];

const PANELS = [
  { panel: 'map-sidebar', control: 'map-toggle-btn', width: 260 },
  { panel: 'layers-sidebar', control: 'layers-toggle-btn', width: 260 },
  { panel: 'fog-sidebar', control: 'fog-toggle-btn', width: 260 },
  { panel: 'stats-sidebar', control: 'stats-toggle-btn', width: 260 },
  { panel: 'surface-sidebar', control: 'surface-toggle-btn', width: 280 },
  { panel: 'komoot-sidebar', control: 'komoot-toggle-btn', width: 280 },
  { panel: 'strava-sidebar', control: 'strava-toggle-btn', width: 280 },
];

const TOOL_COLUMN = [
  'map-toggle-btn',
  'layers-toggle-btn',
  'fog-toggle-btn',
  'stats-toggle-btn',
  'surface-toggle-btn',
  'left-stack-divider',
  'achievements-toggle-btn',
  'riderdna-toggle-btn',
  'yearreview-toggle-btn',
  'calendar-toggle-btn',
  'elev-toggle-btn',
  'freq-toggle-btn',
  'speed-toggle-btn',
  'track-width-ctrl',
];

const EMAIL = 'hello@talvenor.example.org';

function hasClass(session: PageSession, id: string, name: string): Promise<boolean> {
  return session.page.locator(`#${id}`).evaluate((element, n) => element.classList.contains(n), name);
}

describe('start screen', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
  });
  after(() => session.close());

  test('shows the drop overlay, the header and the tool column, and nothing that waits for tracks', async () => {
    const { page } = session;
    assert.equal(await page.title(), 'Talvenor V0.7.3');
    assert.ok(await hasClass(session, 'drop-overlay', 'visible'));
    for (const id of ['drop-overlay', 'menu-toggle-btn', 'left-toggle-stack', 'surface-stats-bar']) {
      assert.ok(await page.locator(`#${id}`).isVisible(), `#${id} is not shown`);
    }
    const hidden = [
      'sidebar',
      'sidebar-collapse-arrow',
      'btn-clear',
      'track-detail-flyout',
      'drag-hint',
      'speed-legend',
      'elev-legend',
      'freq-legend',
      'profile-load-overlay',
      ...CENTRED_OVERLAYS,
      ...PANELS.map((p) => p.panel),
    ];
    for (const id of hidden) assert.equal(await page.locator(`#${id}`).isVisible(), false, `#${id} shows`);
    // Only the map style in force is marked active at start.
    assert.equal(await page.locator('.open:not(.layers-group), .active:not(.map-option)').count(), 0, 'only the point-of-interest groups start open');
    assert.equal(await page.locator('.map-option.active').count(), 1);
    assert.equal(await page.locator('#stat-files').textContent(), '0');
    assert.equal(await page.locator('#stat-segments').textContent(), '0');
    assert.deepEqual(session.errors, []);
  });

  test('defines every global that an inline handler of the markup calls', async () => {
    const undefinedCalls = await session.page.evaluate(() => {
      const missing: string[] = [];
      for (const element of document.querySelectorAll('*')) {
        for (const attribute of element.attributes) {
          if (!attribute.name.startsWith('on')) continue;
          // Calls at the start of a member chain: "FOW.setResolution(", "clearAll(".
          for (const call of attribute.value.matchAll(/(?<![.\w$])([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)?)\s*\(/g)) {
            const path = call[1]!.split('.');
            let target: unknown = window;
            for (const name of path) target = (target as Record<string, unknown> | undefined)?.[name];
            if (typeof target !== 'function') missing.push(`${call[1]} (${attribute.name} of ${element.id || element.className})`);
          }
        }
      }
      return missing;
    });
    assert.deepEqual(undefinedCalls, []);
  });
});

describe('layout at 1400 × 900', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage({ width: 1400, height: 900 });
  });
  after(() => session.close());

  test('the tool column stands at top 40, left 12, bottom 34, 204 wide, with its members in order', async () => {
    const column = session.page.locator('#left-toggle-stack');
    const box = await boxInWorkspace(column);
    assert.deepEqual({ top: box.top, left: box.left, bottom: box.bottom, width: box.width }, { top: 40, left: 12, bottom: 34, width: 204 });
    assert.deepEqual(await column.evaluate((c) => [...c.children].map((m) => m.id)), TOOL_COLUMN);
  });

  for (const { panel, control, width } of PANELS) {
    test(`#${control} slides #${panel} in to 210px and out again`, async () => {
      const { page } = session;
      const sliding = page.locator(`#${panel}`);
      await page.click(`#${control}`);
      await settled(sliding);
      const open = await boxInWorkspace(sliding);
      assert.deepEqual({ left: open.left, width: open.width }, { left: 210, width });
      assert.ok(await hasClass(session, panel, 'open'));
      assert.ok(await hasClass(session, control, 'open'));

      // The control stays clickable above the open panel.
      await page.click(`#${control}`);
      await settled(sliding);
      const closed = await boxInWorkspace(sliding);
      assert.ok(closed.left + closed.width <= 0, `closed panel still in view at ${closed.left}`);
      assert.equal(await sliding.isVisible(), false);
      assert.equal(await hasClass(session, control, 'open'), false);
    });
  }

  test('opening a panel closes the one that is open', async () => {
    const { page } = session;
    await page.click('#map-toggle-btn');
    await page.click('#fog-toggle-btn');
    await settled(page.locator('.workspace'));
    assert.deepEqual(await page.locator('.slide-panel.open, .open[id$="-toggle-btn"]').evaluateAll((es) => es.map((e) => e.id)), [
      'fog-toggle-btn',
      'fog-sidebar',
    ]);
    await page.click('#fog-toggle-btn');
  });

  test('the progress overlay covers the header and a toast shows above it', async () => {
    const { page } = session;
    await page.evaluate(() => document.getElementById('profile-load-overlay')!.classList.add('visible'));
    await page.evaluate(() => (window as unknown as { copyEmailToClipboard(): Promise<void> }).copyEmailToClipboard());
    await page.locator('.toast').first().waitFor();
    const stacking = await page.evaluate(() => {
      const overlay = document.getElementById('profile-load-overlay')!;
      // Toasts let the pointer through; let this one take it to find what lies on top.
      const toast = document.querySelector<HTMLElement>('.toast')!;
      toast.style.pointerEvents = 'auto';
      document.getElementById('toast-container')!.style.pointerEvents = 'auto';
      const probes = [document.getElementById('menu-toggle-btn')!, document.querySelector('header .btn-support')!, toast];
      const [menuButton, supportButton, onTop] = probes.map((element) => {
        const box = element.getBoundingClientRect();
        return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      });
      return { menuButton: overlay.contains(menuButton!), supportButton: overlay.contains(supportButton!), toast: toast.contains(onTop) };
    });
    assert.deepEqual(stacking, { menuButton: true, supportButton: true, toast: true });
    await page.evaluate(() => document.getElementById('profile-load-overlay')!.classList.remove('visible'));
  });

  test('in a window too short for the column, the column scrolls and the page does not', async () => {
    const { page } = session;
    await page.setViewportSize({ width: 1400, height: 600 });
    const scrolling = await page.evaluate(() => {
      const column = document.getElementById('left-toggle-stack')!;
      const button = document.getElementById('map-toggle-btn')!.getBoundingClientRect();
      const inside = column.getBoundingClientRect();
      return {
        columnScrolls: column.scrollHeight > column.clientHeight,
        pageScrolls: document.scrollingElement!.scrollHeight > window.innerHeight,
        scrollbarBesideButtons: inside.left + column.clientWidth >= button.right,
      };
    });
    assert.deepEqual(scrolling, { columnScrolls: true, pageScrolls: false, scrollbarBesideButtons: true });
    await page.setViewportSize({ width: 1400, height: 900 });
  });
});

describe('menu and support overlays', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage({ width: 900, height: 900 });
  });
  after(() => session.close());

  const sizes = [
    { window: { width: 900, height: 900 }, box: { width: 620, maxHeight: 765 } },
    { window: { width: 900, height: 600 }, box: { width: 620, maxHeight: 510 } },
  ];
  for (const { window: size, box } of sizes) {
    test(`in a ${size.width} × ${size.height} window the menu is ${box.width} wide and scrolls within ${box.maxHeight}px`, async () => {
      const { page } = session;
      await page.setViewportSize(size);
      await page.click('#menu-toggle-btn');
      const menu = page.locator('#about-overlay');
      const shown = await menu.boundingBox();
      assert.equal(shown?.width, box.width);
      assert.equal(shown?.height, box.maxHeight);
      await menu.hover();
      await page.mouse.wheel(0, 400);
      await page.waitForFunction(() => document.getElementById('about-overlay')!.scrollTop > 0);
      assert.equal(await page.evaluate(() => document.scrollingElement!.scrollTop), 0);
      await page.click('#about-overlay .surface-overlay-close');
      assert.equal(await menu.isVisible(), false);
    });
  }

  test('the header stays usable over the menu, and the menu leads to the support overlay in place', async () => {
    const { page } = session;
    const address = page.url();
    await page.click('#menu-toggle-btn');
    await page.click('header .btn-support');
    assert.deepEqual([await page.locator('#about-overlay').isVisible(), await page.locator('#support-overlay').isVisible()], [false, true]);

    await page.click('#menu-toggle-btn');
    await page.getByText('See how to support this project').click();
    assert.deepEqual([await page.locator('#about-overlay').isVisible(), await page.locator('#support-overlay').isVisible()], [false, true]);
    assert.equal(page.url(), address);
    await page.click('#support-overlay .surface-overlay-close');
    assert.equal(await page.locator('#support-overlay').isVisible(), false);
  });

  test('Escape closes the overlay shown last, then the one under it, but never a profile load', async () => {
    const { page } = session;
    await page.click('#menu-toggle-btn');
    // A later feature's overlay, shown over the menu.
    await page.evaluate(() => document.getElementById('surface-overlay')!.classList.add('visible'));
    const shown = async (): Promise<string[]> =>
      page.locator('.overlay-frame.visible').evaluateAll((es) => es.map((e) => e.id));

    await page.keyboard.press('Escape');
    assert.deepEqual(await shown(), ['about-overlay']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await shown(), []);

    await page.evaluate(() => document.getElementById('profile-load-overlay')!.classList.add('visible'));
    await page.keyboard.press('Escape');
    assert.ok(await page.locator('#profile-load-overlay').isVisible());
    await page.evaluate(() => document.getElementById('profile-load-overlay')!.classList.remove('visible'));
  });
});

describe('copying the e-mail address', () => {
  const cases = [
    {
      clipboard: 'accepts',
      permissions: ['clipboard-read', 'clipboard-write'],
      refuse: false,
      toast: { kind: 'info', text: `Email address copied: ${EMAIL}` },
      stillShownAt: 3000,
      goneBy: 4000,
    },
    {
      clipboard: 'refuses',
      permissions: [],
      refuse: true,
      toast: { kind: 'error', text: `Could not copy the email address. Write to ${EMAIL}` },
      // An error stays until the user closes it.
      stillShownAt: 60_000,
      goneBy: undefined,
    },
  ];

  for (const c of cases) {
    const shown = c.goneBy ? `shown for ${c.stillShownAt / 1000}–${c.goneBy / 1000} s` : 'shown until closed';
    test(`when the clipboard ${c.clipboard}: an ${c.toast.kind} toast, ${shown}`, async () => {
      const session = await openPage({
        permissions: c.permissions,
        beforeLoad: async (page) => {
          await page.clock.install();
          if (c.refuse) {
            await page.addInitScript(() => {
              Clipboard.prototype.writeText = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
            });
          }
        },
      });
      try {
        const { page } = session;
        // The page's time moves only when the test moves it, however slow the machine.
        await page.clock.pauseAt(Date.now() + 60_000);
        await page.click('#menu-toggle-btn');
        await page.click('.menu-copy-btn');
        const toast = page.locator('#toast-container .toast');
        await toast.waitFor();
        assert.deepEqual(
          await toast.evaluate((t) => ({ kind: [...t.classList].filter((n) => n !== 'toast' && n !== 'stays'), text: t.textContent })),
          { kind: [c.toast.kind], text: c.toast.text },
        );
        if (!c.refuse) assert.equal(await page.evaluate(() => navigator.clipboard.readText()), EMAIL);

        await page.clock.runFor(c.stillShownAt);
        assert.equal(await toast.count(), 1);
        if (c.goneBy) await page.clock.runFor(c.goneBy - c.stillShownAt);
        else {
          await toast.locator('.toast-close').click();
          await page.clock.runFor(1000);
        }
        assert.equal(await toast.count(), 0);
      } finally {
        await session.close();
      }
    });
  }
});

describe('narrow windows', () => {
  let session: PageSession;
  before(async () => {
    session = await openPage();
    // Bring out what the rules act on: the track sidebar without its "hidden" and the flyout.
    await session.page.evaluate(() => {
      document.getElementById('sidebar')!.classList.remove('hidden');
      document.getElementById('track-detail-flyout')!.classList.add('visible');
    });
  });
  after(() => session.close());

  const widths = [
    { width: 640, separators: false, segments: false, sidebar: false, mapPanel: 190, flyout: 'spans' },
    { width: 641, separators: true, segments: true, sidebar: true, mapPanel: 260, flyout: 'spans' },
    { width: 900, separators: true, segments: true, sidebar: true, mapPanel: 260, flyout: 'spans' },
    { width: 901, separators: true, segments: true, sidebar: true, mapPanel: 260, flyout: 'right' },
  ];

  for (const row of widths) {
    test(`at ${row.width}px`, async () => {
      const { page } = session;
      await page.setViewportSize({ width: row.width, height: 900 });
      const flyout = await boxInWorkspace(page.locator('#track-detail-flyout'));
      const seen = {
        separators: await page.locator('header .sep').evaluateAll((es) => es.map((e) => getComputedStyle(e).display !== 'none')),
        segments: await page.locator('#stat-segments').isVisible(),
        files: await page.locator('#stat-files').isVisible(),
        sidebar: await page.locator('#sidebar').isVisible(),
        mapPanel: await page.locator('#map-sidebar').evaluate((e) => e.getBoundingClientRect().width),
        flyout:
          flyout.left === 12 && flyout.right === 12
            ? 'spans'
            : flyout.right === 292 && flyout.width === 260
              ? 'right'
              : JSON.stringify(flyout),
      };
      assert.deepEqual(seen, {
        separators: Array(4).fill(row.separators),
        segments: row.segments,
        files: true,
        sidebar: row.sidebar,
        mapPanel: row.mapPanel,
        flyout: row.flyout,
      });
    });
  }
});
