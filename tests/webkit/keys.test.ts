// The main keys in the product's own window: page zoom through the host (the page's CSS width
// follows the zoom level), the shortcuts card on F1 (with the About card's licence texts) and
// Escape closing it, and Ctrl+Q closing the window, which ends the host.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, type HostRun } from './harness.ts';
import { KEY } from './webdriver.ts';

describe('keys in the real window', () => {
  let run: HostRun;
  before(async () => {
    run = await startHost();
  });
  after(async () => {
    await run?.close();
  });

  const width = () => run.session.execute<number>('return window.innerWidth;');
  const widthBecomes = (test: string) => run.session.waitFor<number>(`const w = window.innerWidth; return ${test} ? w : 0;`, 10_000);

  test('Ctrl+plus and Ctrl+minus zoom the page in the host; Ctrl+0 brings it back', async () => {
    const start = await width();
    await run.session.press(KEY.control, '+');
    const zoomedIn = await widthBecomes(`w < ${start}`);
    assert.ok(Math.abs(zoomedIn - start / 1.1) <= 1, `${zoomedIn} after zooming in from ${start}`);
    await run.session.press(KEY.control, '-');
    await run.session.press(KEY.control, '-');
    const zoomedOut = await widthBecomes(`w > ${start}`);
    assert.ok(Math.abs(zoomedOut - start / 0.9) <= 1, `${zoomedOut} after zooming out`);
    await run.session.press(KEY.control, '0');
    await widthBecomes(`w === ${start}`);
  });

  test('F1 shows the keyboard shortcuts and the licence texts; Escape closes them', async () => {
    await run.session.press(KEY.f1);
    const rows = await run.session.waitFor<number>(
      "return document.getElementById('about-overlay').classList.contains('visible') && document.querySelectorAll('#menu-shortcuts-list dt').length;",
    );
    assert.ok(rows >= 10, `${rows} shortcuts listed`);
    // The About card beside it reads the licence texts from the asset table.
    await run.session.click('#menu-notices-btn');
    await run.session.waitFor("return document.getElementById('menu-notices-text').textContent.includes('BSD 2-Clause License');");
    await run.session.press(KEY.escape);
    await run.session.waitFor("return !document.getElementById('about-overlay').classList.contains('visible');");
  });

  test('Ctrl+Q closes the window and so ends the application', async () => {
    // The window may be gone before the driver has let go of the keys: that answer is an error.
    await run.session.press(KEY.control, 'q').catch(() => {});
    const deadline = Date.now() + 15_000;
    let ended = false;
    while (!ended && Date.now() < deadline) {
      ended = await run.session.execute('return 1;').then(() => false, () => true);
      if (!ended) await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.ok(ended, 'the page still answers after Ctrl+Q');
  });
});
