// Finding a ride among 1,000 (prints figures, asserts nothing): the time from a keystroke in the
// search field until the list shows its matches (the input event's work, median and worst of a
// typed query and its deletion), and the time until the map has drawn only the matching lines.
//
//   node --import tsx bench/bench-find.ts   (TALVENOR_PAGE_DIR: the built page)
import { openPage } from '../tests/e2e/harness.ts';

const RIDES = 1000;
const session = await openPage();
const { page } = session;
try {
  await page.evaluate((n) => {
    const { library } = (window as any).talvenorPage;
    const start = new Date(2020, 0, 1, 9).getTime() / 1000;
    const rides = [];
    for (let i = 0; i < n; i++) {
      const lat = 45 + (i % 40) * 0.05;
      const lon = 7 + Math.floor(i / 40) * 0.05;
      rides.push({
        fileName: `activity_${1000000 + i}.gpx`,
        name: `${['Morning', 'Lunch', 'Evening', 'Night'][i % 4]} Ride ${i}`,
        points: {
          lat: Float64Array.from({ length: 50 }, (_, k) => lat + k * 0.0005),
          lon: Float64Array.from({ length: 50 }, (_, k) => lon + k * 0.0004),
          ele: new Float32Array(50).fill(NaN),
          time: new Float64Array(50).fill(NaN),
          segmentStarts: Uint32Array.of(0, 50),
        },
        measures: {
          pointCount: 50, startTime: start + i * 86400 * 1.3, duration: 3600, distance: 5000, movingTime: 3600, movingDistance: 5000,
          avgSpeed: 5, maxSpeed: 10, elevationGain: 0, elevationLoss: 0, minElevation: 0, maxElevation: 0,
        },
        fingerprint: `bench-${i}`,
      });
    }
    library.add(rides);
    return (window as any).talvenorPage.mapView.linesDrawn();
  }, RIDES);

  const figures = await page.evaluate(async () => {
    const { mapView } = (window as any).talvenorPage;
    const input = document.getElementById('track-find-input') as HTMLInputElement;
    const times: number[] = [];
    const query = 'evening 2021-0';
    // Each prefix of the query typed, then deleted again letter by letter.
    const typed = Array.from({ length: query.length }, (_, i) => query.slice(0, i + 1));
    const deleted = typed.slice(0, -1).reverse().concat('');
    let shown = '';
    let mapMs = 0;
    for (const value of [...typed, ...deleted]) {
      input.value = value;
      const t = performance.now();
      input.dispatchEvent(new Event('input'));
      times.push(performance.now() - t);
      if (value === query) {
        const t0 = performance.now();
        await mapView.linesDrawn();
        mapMs = performance.now() - t0;
        shown = document.getElementById('track-find-count')!.textContent!;
      }
    }
    const t1 = performance.now();
    await mapView.linesDrawn();
    const mapBackMs = performance.now() - t1;
    times.sort((a, b) => a - b);
    return { keystrokes: times.length, median: times[times.length >> 1]!, worst: times.at(-1)!, shown, mapMs, mapBackMs };
  });
  console.log(`find among ${RIDES} rides: ${figures.keystrokes} keystrokes, list updated in median ${figures.median.toFixed(2)} ms, worst ${figures.worst.toFixed(2)} ms`);
  console.log(`"evening 2021-0" finds ${figures.shown}; map redrawn with the matches in ${figures.mapMs.toFixed(0)} ms, with every ride again in ${figures.mapBackMs.toFixed(0)} ms`);
} finally {
  await session.close();
}
