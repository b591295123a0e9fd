// Statistics: the time to recompute every figure of the statistics panel and the bottom stats
// bar after a library change, over 1,000 loaded rides. Prints figures; checks nothing.
//
//   TALVENOR_PAGE_DIR=build/page node --import tsx bench/bench-statistics.ts [rides]
//   (TALVENOR_BENCH_PROFILE=1 adds the functions that took the most time over the changes)
//
// 1. In node: the figures alone (summary, bar filter, weekly and monthly columns, patterns,
//    surface aggregate), as the views compute them.
// 2. In Chromium: rides hidden, shown, recoloured and deleted on the library of the built page
//    with all five bar sections open and, in turn, the statistics panel or the surface panel.
//    Each change prints its parts apart, since the time to the end of the frame also holds
//    whatever else the machine runs:
//    - the change's own work: the library's listeners, run at once (track list, map lines,
//      fog, every view that follows the library);
//    - the statistics' own redraw in the next frame (figures, DOM and canvases, as the page
//      measures it);
//    - the main thread's work up to the end of the frame that shows the change, as the
//      browser's trace counts it (the time its thread was running, not waiting);
//    - the wall time from the change to the end of that frame (waits for the frame and for the
//      CPU included: under load this is the machine, not the page);
//    - the longest main-thread task over the changes.
import { performance } from 'node:perf_hooks';
import type { TrackMeasures } from '../web/scripts/core/track.ts';
import {
  activitySeries,
  countedRides,
  filterRides,
  monthlyColumns,
  patterns,
  summarize,
  surfaceAggregate,
  weeklyColumns,
  type StatisticsTrack,
} from '../web/scripts/features/statistics/model.ts';
import { openPage } from '../tests/e2e/harness.ts';

const RIDES = Number(process.argv[2] ?? 1000);
const DAY = 86400;
const NOW = Date.now() / 1000;

// Ride i: every other day back from now, 20 to 120 km, some without elevation, every tenth
// without times, half of them analysed for surface.
function measures(i: number): TrackMeasures {
  const timed = i % 10 !== 0;
  const distance = 20000 + ((i * 7919) % 100000);
  const movingTime = distance / (5 + (i % 5));
  return {
    pointCount: 2,
    startTime: timed ? NOW - i * 2 * DAY - (i % 12) * 3600 : null,
    duration: timed ? movingTime * 1.2 : null,
    distance,
    movingTime: timed ? movingTime : null,
    movingDistance: timed ? distance * 0.98 : null,
    avgSpeed: timed ? (distance * 0.98) / movingTime : null,
    maxSpeed: timed ? 12 + (i % 7) : null,
    elevationGain: i % 3 ? (i * 37) % 1500 : null,
    elevationLoss: i % 3 ? (i * 37) % 1500 : null,
    minElevation: i % 3 ? 200 : null,
    maxElevation: i % 3 ? 900 : null,
  };
}
const surfaceOf = (i: number) =>
  i % 2 ? { surface: { paved: { km: 10 + (i % 30), percent: 60 }, gravel: { km: 5 + (i % 9), percent: 40 } } } : {};

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))]!;
}
const report = (what: string, times: number[]) =>
  console.log(`${what}: median ${percentile(times, 0.5).toFixed(2)} ms, p95 ${percentile(times, 0.95).toFixed(2)} ms, max ${Math.max(...times).toFixed(2)} ms`);

// 1. The figures in node.
const rides: StatisticsTrack[] = Array.from({ length: RIDES }, (_, i) => ({
  id: `t${i}`,
  name: `Ride ${i}`,
  measures: measures(i),
  visible: i % 50 !== 0,
  ...surfaceOf(i),
}));
const modelTimes: number[] = [];
for (let run = 0; run < 50; run++) {
  const start = performance.now();
  const counted = countedRides(rides);
  summarize(counted);
  monthlyColumns(counted);
  for (const filter of ['all'] as const) {
    const inFilter = filterRides(counted, filter, new Date());
    summarize(inFilter);
    surfaceAggregate(inFilter);
    patterns(inFilter);
  }
  activitySeries(weeklyColumns(counted, 'all', new Date()));
  modelTimes.push(performance.now() - start);
}
console.log(`${RIDES} rides`);
report('figures of the panel and the bar, node', modelTimes);

// 2. The changes in Chromium.
type Change = 'hide' | 'show' | 'recolour' | 'delete' | 'restore';
const CHANGES: readonly Change[] = ['hide', 'show', 'recolour', 'delete', 'restore'];
const RUNS = 6; // of each change, per open panel

interface ChangeTimes {
  sync: number;
  redraw: number;
  frame: number;
}

const session = await openPage();
try {
  const { page } = session;
  await page.addInitScript({ content: 'window.__name = (f) => f;' });
  await page.evaluate('window.__name = (f) => f;');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  // The renderer's main thread's CPU time, in ms.
  const threadTime = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'ThreadTime')!.value * 1000;
  };

  await page.evaluate(
    async ({ count, now, day }) => {
      const { library } = (window as any).talvenorPage;
      const w = window as any;
      const tracks = Array.from({ length: count }, (_, i) => {
        const timed = i % 10 !== 0;
        const distance = 20000 + ((i * 7919) % 100000);
        const movingTime = distance / (5 + (i % 5));
        const lat = Float64Array.of(47 + (i % 100) * 0.01, 47.01 + (i % 100) * 0.01);
        return {
          fileName: `ride-${i}.gpx`,
          name: `Ride ${i}`,
          fingerprint: `f${i}`,
          points: { lat, lon: Float64Array.of(11, 11.01), ele: Float32Array.of(500, 520), time: Float64Array.of(NaN, NaN), segmentStarts: Uint32Array.of(0, 2) },
          measures: {
            pointCount: 2,
            startTime: timed ? now - i * 2 * day : null,
            duration: timed ? movingTime : null,
            distance,
            movingTime: timed ? movingTime : null,
            movingDistance: timed ? distance : null,
            avgSpeed: timed ? distance / movingTime : null,
            maxSpeed: timed ? 12 : null,
            elevationGain: i % 3 ? (i * 37) % 1500 : null,
            elevationLoss: i % 3 ? (i * 37) % 1500 : null,
            minElevation: i % 3 ? 200 : null,
            maxElevation: i % 3 ? 900 : null,
          },
        };
      });
      library.add(tracks);
      library.tracks().forEach((t: any, i: number) => {
        if (i % 2) library.setSurface(t.id, { paved: { km: 10, percent: 60 }, gravel: { km: 5, percent: 40 } });
      });
      for (const n of [1, 2, 3, 4, 5]) w.toggleStatsBarSection(n);
      w.document.getElementById('stats-bar-charts-range').value = 'all';
      w.document.getElementById('stats-bar-charts-range').dispatchEvent(new Event('change'));
      w.__longest = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) w.__longest = Math.max(w.__longest, e.duration);
      }).observe({ type: 'longtask' });
      w.__removed = [];
    },
    { count: RIDES, now: NOW, day: DAY },
  );

  // One change, then the end of the frame that shows it. Without a change it measures the
  // measuring itself, which is taken off the CPU figures.
  const change = (what: Change | 'none', run: number) =>
    page.evaluate(
      async ({ what, run }) => {
        const { library } = (window as any).talvenorPage;
        const w = window as any;
        const track = library.tracks()[run];
        const start = performance.now();
        if (what === 'hide' || what === 'show') library.setVisible(track.id, what === 'show');
        if (what === 'recolour') library.setColor(track.id, run % 2 ? '#ff0000' : '#0000ff');
        if (what === 'delete') w.__removed.push(library.remove(track.id));
        if (what === 'restore') library.restore(w.__removed.pop());
        const sync = performance.now() - start;
        performance.clearMeasures('statistics redraw');
        // The views redraw in the next frame's callbacks; a task queued from the last of them
        // runs once that frame is done.
        let end = 0;
        await new Promise<void>((resolve) =>
          requestAnimationFrame(() =>
            setTimeout(() => {
              end = performance.now();
              resolve();
            }, 0),
          ),
        );
        const [redraw] = performance.getEntriesByName('statistics redraw');
        return { sync, redraw: redraw ? redraw.duration : 0, frame: end - start };
      },
      { what, run },
    );
  const settle = () => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));

  const profiling = process.env['TALVENOR_BENCH_PROFILE'] === '1';
  for (const panel of ['statistics', 'surface'] as const) {
    await page.evaluate((panel) => {
      const w = window as any;
      if (panel === 'statistics') w.toggleStatsSidebar();
      else w.toggleSurfaceSidebar();
    }, panel);
    await settle();
    await change('none', 0);
    const idle: number[] = [];
    for (let run = 0; run < 10; run++) {
      const before = await threadTime();
      await change('none', run);
      idle.push((await threadTime()) - before);
    }
    const overhead = percentile(idle, 0.5);
    if (profiling) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    await page.evaluate(() => ((window as any).__longest = 0));
    const byChange = new Map<Change, { times: ChangeTimes[]; cpu: number[] }>(CHANGES.map((c) => [c, { times: [], cpu: [] }]));
    for (let run = 0; run < RUNS; run++) {
      for (const what of CHANGES) {
        await settle();
        const before = await threadTime();
        const times = await change(what, run + 1);
        const cpu = (await threadTime()) - before - overhead;
        byChange.get(what)!.times.push(times);
        byChange.get(what)!.cpu.push(Math.max(0, cpu));
      }
    }
    const longest = await page.evaluate(() => (window as any).__longest as number);
    console.log(`\n${RIDES} rides in Chromium, the ${panel} panel and every bar section open (${RUNS} of each change)`);
    for (const [what, { times, cpu }] of byChange) {
      const med = (xs: number[]) => percentile(xs, 0.5).toFixed(1);
      console.log(
        `  ${what.padEnd(8)}: own work ${med(times.map((t) => t.sync))} ms, statistics redraw ${med(times.map((t) => t.redraw))} ms, ` +
          `main thread's work to the frame's end ${med(cpu)} ms (max ${Math.max(...cpu).toFixed(1)}), ` +
          `wall time to the frame's end ${med(times.map((t) => t.frame))} ms (max ${Math.max(...times.map((t) => t.frame)).toFixed(1)})`,
      );
    }
    console.log(`  longest main-thread task over the changes: ${longest ? `${longest.toFixed(0)} ms` : 'none over 50 ms'}`);
    if (profiling) {
      const { profile } = await cdp.send('Profiler.stop');
      const self = new Map<string, number>();
      const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
      profile.samples!.forEach((id, i) => {
        const { callFrame } = nodes.get(id)!;
        const key = `${callFrame.functionName || '(anonymous)'} ${callFrame.url.split('/').pop()}:${callFrame.lineNumber + 1}`;
        self.set(key, (self.get(key) ?? 0) + profile.timeDeltas![i]! / 1000);
      });
      console.log('  most self time over the changes:');
      [...self]
        .filter(([key]) => !key.startsWith('(idle)'))
        .sort((a, b) => b[1] - a[1])
        .slice(0, 15)
        .forEach(([key, ms]) => console.log(`    ${ms.toFixed(1).padStart(8)} ms  ${key}`));
    }
    await page.evaluate((panel) => {
      const w = window as any;
      if (panel === 'statistics') w.toggleStatsSidebar();
      else w.toggleSurfaceSidebar();
    }, panel);
  }
} finally {
  await session.close();
}
