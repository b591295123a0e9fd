// Intake as the page benchmarks measure it: files chosen in the file input until every Track is
// listed and drawn, the tasks that held the page's thread meanwhile, and the ride count of a
// generated archive.
import { open } from 'node:fs/promises';
import type { CDPSession, Page } from 'playwright-core';

// The entry count from a ZIP's end record (the corpus generator writes no comment).
export async function zipEntryCount(file: string): Promise<number> {
  const archive = await open(file);
  const end = Buffer.alloc(22);
  await archive.read(end, 0, 22, (await archive.stat()).size - 22);
  await archive.close();
  return end.readUInt16LE(10);
}

// Starts counting the tasks that hold the page's thread for 50 ms or more.
export async function watchLongTasks(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as any;
    w.benchLongTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.benchLongTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
  });
}

export async function longestTask(page: Page): Promise<number> {
  return page.evaluate(() => Math.max(0, ...(window as any).benchLongTasks));
}

// Chooses the files and waits until `tracks` Tracks are in the list and every line of the view is
// drawn into the map's tiles; returns the milliseconds it took.
export async function intakeToLastLine(page: Page, chosen: string[], tracks: number): Promise<number> {
  const t0 = Date.now();
  await page.locator('#file-input').setInputFiles(chosen);
  await page.waitForFunction(
    (n) => {
      const { library, mapView, trackList } = (window as any).talvenorPage;
      return library.size === n && trackList.size === n && library.tracks().every((t: any) => mapView.lineOf(t.id));
    },
    tracks,
    { polling: 50, timeout: 1_800_000 },
  );
  await page.evaluate(() => (window as any).talvenorPage.mapView.linesDrawn());
  return Date.now() - t0;
}

// What the page holds after garbage collection: its script heap and its array buffers, in bytes.
export async function heldBytes(cdp: CDPSession): Promise<number> {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const usage = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number; backingStorageSize?: number };
  return usage.usedSize + (usage.backingStorageSize ?? 0);
}
