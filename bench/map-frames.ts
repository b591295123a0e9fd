// The map's frames as a user feels them while dragging and wheel-zooming, in a page opened by
// tests/e2e/harness.ts: the gestures are real input (Playwright's mouse); from the gesture's start
// until the map has settled (every line of the new view drawn, then a few frames more) the page
// records the time between its animation frames and every long animation frame, and a trace
// gives the main thread's work in each frame and the display compositor's.
//
// The base map's tiles are one picture from a data: address for the whole run, so that no tile
// request goes through the harness's routing in node (which costs tens of milliseconds a tile
// even with one ride and would stand for a network that the measurement is not about).
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { CDPSession, Page } from 'playwright-core';

export interface FrameFigures {
  // Time between animation frames (the display's refresh, 16.7 ms, when nothing is late).
  intervals: number[];
  // The work on the page's main thread in each frame (its tasks from one frame's start to the
  // next), from a trace: what the page itself costs, without the compositor and rasterizer.
  work: number[];
  // Of that work, the time the main thread waited to hand its frame to the compositor (long when
  // the compositor is busy, as it is in software): not the page's own cost.
  waits: number[];
  // The display compositor's work per frame, on average.
  compositor: number;
  // The trace events of the slowest frame that took longest, in milliseconds.
  slowest: string;
  // Frames whose work held the page past 50 ms, with their longest scripts.
  longFrames: { duration: number; scripts: string[] }[];
}

export const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
export const ms = (value: number) => `${value.toFixed(1)} ms`;

// The base map's tiles: one 256-pixel picture drawn in the page, from a data: address.
export async function localTiles(page: Page): Promise<void> {
  await page.evaluate(() => {
    const L = (window as any).L;
    const { mapView } = (window as any).talvenorPage;
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 256;
    const context = canvas.getContext('2d')!;
    context.fillStyle = '#e5e3df';
    context.fillRect(0, 0, 256, 256);
    context.strokeStyle = '#ffffff';
    context.lineWidth = 6;
    context.strokeRect(40, 40, 176, 176);
    const url = canvas.toDataURL('image/png');
    mapView.map.eachLayer((layer: any) => {
      if (layer instanceof L.TileLayer) layer.setUrl(url);
    });
  });
}

// Installs the page's recorder: frames and long animation frames between start() and stop().
export async function installRecorder(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as any;
    const state = { on: false, last: 0, intervals: [] as number[], long: [] as { duration: number; scripts: string[] }[] };
    new PerformanceObserver((list) => {
      if (!state.on) return;
      for (const entry of list.getEntries() as any[]) {
        const scripts = [...(entry.scripts ?? [])]
          .sort((a: any, b: any) => b.duration - a.duration)
          .slice(0, 3)
          .map((s: any) => `${s.invoker || s.invokerType} ${s.sourceFunctionName || ''} ${Math.round(s.duration)} ms`.trim());
        state.long.push({ duration: entry.duration, scripts });
      }
    }).observe({ type: 'long-animation-frame' });
    const tick = (now: number) => {
      if (!state.on) return;
      if (state.last > 0) state.intervals.push(now - state.last);
      state.last = now;
      requestAnimationFrame(tick);
    };
    w.benchFrames = {
      start() {
        state.on = true;
        state.last = 0;
        state.intervals = [];
        state.long = [];
        requestAnimationFrame(tick);
      },
      // Waits until every line and the frames of the fog's layers are drawn and a few frames have
      // passed, then stops recording.
      async settle() {
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        const drawn = async () => {
          await w.talvenorPage.mapView.linesDrawn();
          await Promise.all(Object.values(w.FOW?.mapLayers ?? {}).map((layer: any) => layer.idle()));
        };
        await drawn();
        for (let i = 0; i < 5; i++) await frame();
        await drawn();
        for (let i = 0; i < 3; i++) await frame();
      },
      stop() {
        state.on = false;
        return { intervals: state.intervals, longFrames: state.long };
      },
    };
  });
}

async function mapCentre(page: Page): Promise<{ x: number; y: number }> {
  const box = (await page.locator('#map').boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Drags the map by `steps` moves of `stepPx` pixels, one move every animation frame or so, and
// back again.
async function drag(page: Page, steps: number, stepPx: number): Promise<void> {
  const { x, y } = await mapCentre(page);
  for (const direction of [-1, 1]) {
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= steps; i++) {
      await page.mouse.move(x + direction * i * stepPx, y + (direction * i * stepPx) / 3);
      await page.waitForTimeout(16);
    }
    await page.mouse.up();
  }
}

// Wheel-zooms in by one level at a time, then out again, waiting for each zoom to end.
async function wheelZoom(page: Page, levels: number): Promise<void> {
  const { x, y } = await mapCentre(page);
  await page.mouse.move(x, y);
  for (const delta of [-1, 1]) {
    for (let i = 0; i < levels; i++) {
      // (A wheel that does not reach the map, over an overlay, zooms nothing: given up after 5 s.)
      const zoomed = page.evaluate(
        () =>
          new Promise<void>((resolve) => {
            (window as any).talvenorPage.mapView.map.once('zoomend', () => resolve());
            setTimeout(resolve, 5000);
          }),
      );
      await page.mouse.wheel(0, delta * 120);
      await zoomed;
      await page.evaluate(() => (window as any).talvenorPage.mapView.linesDrawn());
    }
  }
}

export type Gesture = 'drag' | 'zoom';

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  // The thread's own CPU time in the event.
  tdur?: number;
  args?: { name?: string };
}

const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame'];

async function startTrace(cdp: CDPSession): Promise<void> {
  await cdp.send('Tracing.start', {
    traceConfig: { includedCategories: TRACE_CATEGORIES, excludedCategories: ['*'], recordMode: 'recordAsMuchAsPossible' },
    transferMode: 'ReturnAsStream',
  });
}

async function endTrace(cdp: CDPSession): Promise<TraceEvent[]> {
  const complete = new Promise<{ stream?: string }>((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  const { stream } = await complete;
  let text = '';
  for (;;) {
    const chunk = await cdp.send('IO.read', { handle: stream!, size: 1 << 20 });
    text += chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString() : chunk.data;
    if (chunk.eof) break;
  }
  await cdp.send('IO.close', { handle: stream! });
  const parsed = JSON.parse(text) as TraceEvent[] | { traceEvents: TraceEvent[] };
  return Array.isArray(parsed) ? parsed : parsed.traceEvents;
}

// The main thread's work in each of its frames: the tasks that started between one frame's
// start and the next.
function workPerFrame(events: TraceEvent[]): Pick<FrameFigures, 'work' | 'waits' | 'compositor' | 'slowest'> {
  const frames = events.filter((e) => e.name === 'BeginMainThreadFrame');
  if (frames.length < 2) return { work: [], waits: [], compositor: NaN, slowest: '' };
  // The renderer's main thread is the one that begins the frames of the page.
  const counts = new Map<string, number>();
  for (const f of frames) counts.set(`${f.pid}/${f.tid}`, (counts.get(`${f.pid}/${f.tid}`) ?? 0) + 1);
  const main = [...counts.entries()].sort((a, b) => b[1] - a[1])[0]![0];
  const thread = (e: TraceEvent) => `${e.pid}/${e.tid}`;
  const starts = frames.filter((f) => thread(f) === main).map((f) => f.ts).sort((a, b) => a - b);
  const tasks = events.filter((e) => e.name === 'RunTask' && e.ph === 'X').sort((a, b) => a.ts - b.ts);
  const frameOf = (ts: number) => {
    let lo = 0;
    let hi = starts.length - 1;
    if (ts < starts[0]! || ts >= starts[hi]!) return -1;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (starts[mid]! <= ts) lo = mid;
      else hi = mid;
    }
    return lo;
  };
  const work = new Array<number>(starts.length - 1).fill(0);
  const waits = new Array<number>(starts.length - 1).fill(0);
  for (const e of events) {
    if (e.ph !== 'X' || thread(e) !== main || (e.name !== 'RunTask' && e.name !== 'Commit')) continue;
    const k = frameOf(e.ts);
    if (k >= 0) (e.name === 'RunTask' ? work : waits)[k]! += (e.dur ?? 0) / 1000;
  }
  // The display compositor (in software without a GPU) draws every frame of the window.
  const viz = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'VizCompositorThread').map(thread));
  const compositor = tasks.filter((t) => viz.has(thread(t))).reduce((sum, t) => sum + (t.dur ?? 0) / 1000, 0);
  // What the slowest frame's tasks spent their time in (events nest: a call includes what it calls).
  const worst = work.indexOf(Math.max(...work));
  const spent = new Map<string, number>();
  for (const e of events) {
    if (e.ph !== 'X' || thread(e) !== main || e.name === 'RunTask' || frameOf(e.ts) !== worst) continue;
    spent.set(e.name, (spent.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
  }
  // The thread's own CPU time in that frame: far below its wall time when the thread waited (for the
  // garbage collector's helper threads, or for a CPU that other processes hold).
  let wall = 0;
  let cpu = 0;
  for (const e of events) {
    if (e.ph !== 'X' || thread(e) !== main || e.name !== 'RunTask' || frameOf(e.ts) !== worst) continue;
    wall += (e.dur ?? 0) / 1000;
    cpu += (e.tdur ?? 0) / 1000;
  }
  const slowest =
    [...spent.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 5)
      .map(([name, time]) => `${name} ${time.toFixed(0)}`)
      .join(', ') + `; on the CPU ${cpu.toFixed(0)} of its ${wall.toFixed(0)} ms`;
  return { work, waits, compositor: compositor / work.length, slowest };
}

// Records the frames of one gesture, from its start until the map has settled; with `profile`,
// under the CPU profiler, written there as a .cpuprofile.
export async function recordGesture(page: Page, gesture: Gesture, profile?: { cdp: CDPSession; file: string }): Promise<FrameFigures> {
  const tracer = await page.context().newCDPSession(page);
  await startTrace(tracer);
  if (profile) {
    await profile.cdp.send('Profiler.enable');
    await profile.cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await profile.cdp.send('Profiler.start');
  }
  await page.evaluate(() => (window as any).benchFrames.start());
  if (gesture === 'drag') await drag(page, 40, 12);
  else await wheelZoom(page, 3);
  await page.evaluate(() => (window as any).benchFrames.settle());
  const figures = (await page.evaluate(() => (window as any).benchFrames.stop())) as FrameFigures;
  Object.assign(figures, workPerFrame(await endTrace(tracer)));
  await tracer.detach();
  if (profile) {
    const { profile: cpu } = await profile.cdp.send('Profiler.stop');
    await writeFile(profile.file, JSON.stringify(cpu));
    console.log(`    CPU profile: ${profile.file}; most self time: ${topSelfTime(cpu as unknown as CpuProfile)}`);
  }
  return figures;
}

interface CpuProfile {
  nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number } }[];
  samples: number[];
  timeDeltas: number[];
}

// The functions that took the most time themselves in a profile, with their share.
function topSelfTime(cpu: CpuProfile): string {
  const byNode = new Map(cpu.nodes.map((n) => [n.id, n]));
  const self = new Map<string, number>();
  let total = 0;
  cpu.samples.forEach((id, i) => {
    const frame = byNode.get(id)!.callFrame;
    if (frame.functionName === '(idle)' || frame.functionName === '(program)') return;
    const name = `${frame.functionName || '(anonymous)'} ${path.basename(frame.url)}:${frame.lineNumber + 1}`;
    const dt = cpu.timeDeltas[i] ?? 0;
    self.set(name, (self.get(name) ?? 0) + dt);
    total += dt;
  });
  return [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 8)
    .map(([name, us]) => `${name} ${(us / 1000).toFixed(0)} ms`)
    .join(', ') + ` (busy ${(total / 1000).toFixed(0)} ms)`;
}

export function printFrames(label: string, figures: FrameFigures): void {
  const { intervals, work, waits, compositor, slowest, longFrames } = figures;
  const own = work.map((w, i) => w - waits[i]!);
  const longest = longFrames.sort((a, b) => b.duration - a.duration)[0];
  console.log(
    `${label}: main-thread work per frame median ${ms(median(work))}, slowest ${ms(Math.max(...work))}, ` +
      `${work.filter((v) => v > 16.7).length} of ${work.length} over 16.7 ms; ` +
      `without waiting for the compositor median ${ms(median(own))}, slowest ${ms(Math.max(...own))}, ${own.filter((v) => v > 16.7).length} over 16.7 ms; ` +
      `compositor ${ms(compositor)} a frame; between frames median ${ms(median(intervals))}, slowest ${ms(Math.max(...intervals))}, ${intervals.filter((v) => v > 33.4).length} of ${intervals.length} over 33 ms` +
      (longest ? `; longest frame ${ms(longest.duration)} (${longest.scripts.join('; ') || 'no script'})` : ''),
  );
  console.log(`    the slowest frame's main thread: ${slowest}`);
}
