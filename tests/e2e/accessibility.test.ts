// What assistive tools and the keyboard meet: every select has a name, the POI groups open from
// the keyboard and say whether they are open, the faded drop overlay holds no focus stop, toast
// text keeps 4.5:1 contrast, and a system that asks for less motion gets none.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loadThroughInput, openPage, type PageSession } from './harness.ts';
import { file, ride } from './gpx-fixtures.ts';

// WCAG contrast of two "rgb(r, g, b)" colours.
function contrast(a: string, b: string): number {
  const luminance = (css: string) => {
    const [r, g, bl] = css.match(/\d+(\.\d+)?/g)!.slice(0, 3).map((c) => {
      const v = Number(c) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r! + 0.7152 * g! + 0.0722 * bl!;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

describe('accessibility', () => {
  let session: PageSession;
  const page = () => session.page;
  before(async () => {
    session = await openPage();
  });
  after(async () => {
    await session.close();
  });

  test('every select has an accessible name', async () => {
    const unnamed = await page().evaluate(() =>
      [...document.querySelectorAll('select')]
        .filter((s) => !s.getAttribute('aria-label') && !s.getAttribute('aria-labelledby') && s.labels.length === 0)
        .map((s) => s.id),
    );
    assert.deepEqual(unnamed, []);
  });

  test('the POI groups open and close from the keyboard and tell whether they are open', async () => {
    await page().evaluate(() => (window as any).toggleLayersSidebar());
    const header = page().locator('#lg-heritage .layers-group-hdr');
    assert.equal(await header.getAttribute('role'), 'button');
    assert.equal(await header.getAttribute('aria-expanded'), 'true');
    await header.focus();
    await page().keyboard.press('Enter');
    assert.equal(await header.getAttribute('aria-expanded'), 'false');
    assert.ok(!(await page().locator('#lg-heritage').evaluate((g) => g.classList.contains('open'))));
    await page().keyboard.press(' ');
    assert.equal(await header.getAttribute('aria-expanded'), 'true');
    await page().evaluate(() => (window as any).toggleLayersSidebar());
  });

  test('once rides are loaded, Tab never stops in the faded drop overlay', async () => {
    await loadThroughInput(page(), [file('one.gpx', ride('One', 47, 8))]);
    await page().waitForFunction(() => getComputedStyle(document.getElementById('drop-overlay')!).visibility === 'hidden');
    await page().locator('#drop-folder-btn').evaluate((b: HTMLElement) => b.focus());
    assert.notEqual(await page().evaluate(() => document.activeElement?.id), 'drop-folder-btn');
  });

  test('toast text keeps 4.5:1 contrast', async () => {
    for (const kind of ['success', 'info', 'error']) {
      await page().evaluate((k) => (window as any).talvenorPage.toasts.showToast(`A ${k} toast`, k), kind);
      const { color, background } = await page()
        .locator(`.toast.${kind}`)
        .last()
        .evaluate((t) => ({ color: getComputedStyle(t).color, background: getComputedStyle(t).backgroundColor }));
      assert.match(background, /^rgb\(/, `${kind} toasts are opaque`);
      assert.ok(contrast(color, background) >= 4.5, `${kind}: ${color} on ${background}`);
    }
  });

  test('less motion: transitions and animations end at once', async () => {
    await page().emulateMedia({ reducedMotion: 'reduce' });
    const durations = await page().evaluate(() =>
      ['#sidebar', '#layers-sidebar', '.toast'].map((s) => {
        const style = getComputedStyle(document.querySelector(s)!);
        return Math.max(...`${style.transitionDuration},${style.animationDuration}`.split(',').map((d) => parseFloat(d)));
      }),
    );
    assert.ok(durations.every((d) => d < 0.001), durations.join());
    await page().emulateMedia({ reducedMotion: null });
  });
});
