// Statistics: the time to recompute every figure of the statistics panel and the bottom stats
// bar after a library change, over 1,000 loaded rides. Prints figures; checks nothing.
//
//   TALVENOR_PAGE_DIR=build/page node --import tsx bench/bench-statistics.ts
//
// 1. In node: the figures alone (summary, bar filter, weekly and monthly columns, patterns,
//    surface aggregate), as the views compute them.
// 2. In Chromium: a ride hidden or shown on the library of the built page with the panel and all
//    five bar sections open: the statistics' own redraw (figures, DOM and canvases, as the page
//    measures it), and the time from the change to the end of the frame that shows it, which
//    holds every other view's work on the change too (track list, map lines, fog, achievements).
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

const RIDES = 1000;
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

// 2. The whole redraw in Chromium.
const session = await openPage();
try {
  await session.page.addInitScript({ content: 'window.__name = (f) => f;' });
  await session.page.evaluate('window.__name = (f) => f;');
  const times = await session.page.evaluate(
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
      w.toggleStatsSidebar();
      for (const n of [1, 2, 3, 4, 5]) w.toggleStatsBarSection(n);
      w.document.getElementById('stats-bar-charts-range').value = 'all';
      w.document.getElementById('stats-bar-charts-range').dispatchEvent(new Event('change'));
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      await frame();
      await frame();
      const out: { frame: number; redraw: number }[] = [];
      for (let run = 0; run < 30; run++) {
        // Hiding a ride changes every figure it counted in; showing it again restores them.
        const track = library.tracks()[run >> 1];
        const start = performance.now();
        library.setVisible(track.id, !track.visible);
        // The statistics redraw in the next frame's callbacks; the one after it has finished them.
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
        out.push({ frame: end - start, redraw: redraw ? redraw.duration : NaN });
      }
      return out;
    },
    { count: RIDES, now: NOW, day: DAY },
  );
  report('a ride hidden or shown: the statistics redraw of the panel and the bar, Chromium', times.map((t) => t.redraw));
  report('a ride hidden or shown: to the end of the frame, every view of the page, Chromium', times.map((t) => t.frame));
} finally {
  await session.close();
}
