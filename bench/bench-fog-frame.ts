// Fog of war in Chromium over the corpus written by bench/generate-corpus.mjs (prints figures,
// asserts nothing): the time the page takes to build the discovered hexes at each resolution
// from nothing, and the time to draw one frame of the fog with all of them discovered, at
// several zoom levels around the town with the most rides (zoom 13 is a city seen whole).
//
//   node --import tsx bench/bench-fog-frame.ts CORPUS_DIR      (TALVENOR_PAGE_DIR: the built page)
//
// A frame's time is the layer's drawing of the whole frame (in bands: each band's hexes rasterized, its
// pixels written, put on a canvas and copied into the frame's), summed over the bands: the median
// of 15 complete redraws after 3 to warm up, and the median time of one band.
import path from 'node:path';
import { corpusNames, openCorpusPage } from './corpus-page.ts';

const corpus = path.resolve(process.argv[2] ?? 'build/bench/corpus');
const names = await corpusNames(corpus);
const session = await openCorpusPage(corpus);
const { page } = session;

try {
  const loaded = await page.evaluate(async (list: string[]) => {
    const files = await Promise.all(
      list.map(async (name) => ({ name, bytes: new Uint8Array(await (await fetch(`https://corpus.invalid/${name}`)).arrayBuffer()) })),
    );
    const { intake, library } = (window as any).talvenorPage;
    const fog = (window as any).FOW;
    await intake.loadFiles(files);
    await fog.model.whenIdle();
    return { tracks: library.size, points: library.tracks().reduce((n: number, t: any) => n + t.measures.pointCount, 0) };
  }, names);
  const browser = await page.evaluate(() => navigator.userAgent.match(/Chrom\S+/)?.[0] ?? navigator.userAgent);
  console.log(`corpus: ${loaded.tracks} rides, ${loaded.points} points; ${browser}, window 1400 × 900`);

  // Each resolution from nothing: the library is emptied (which drops every hex built) and filled
  // again with the same tracks, then the fog's build is timed.
  for (const resolution of ['8', '9', '10', '11']) {
    const built = await page.evaluate(async (value: string) => {
      const { library } = (window as any).talvenorPage;
      const fog = (window as any).FOW;
      (window as any).FOW.setResolution(value);
      await fog.model.whenIdle();
      const tracks = library.tracks().map(({ id, ...rest }: any) => rest);
      library.clear();
      await fog.model.whenIdle();
      let hexes = Number.NaN;
      let start = 0;
      const stop = fog.model.subscribe((event: string) => {
        if (event === 'discovery' && start > 0) hexes = performance.now() - start;
      });
      library.replace(tracks);
      start = performance.now();
      await fog.model.whenIdle();
      stop();
      return { hexes, all: performance.now() - start, count: fog.model.shown.count, cluster: fog.model.shown.largestCluster };
    }, resolution);
    console.log(
      `build at resolution ${resolution.padStart(2)}: ${String(built.count).padStart(7)} hexes in ${(built.hexes / 1000).toFixed(2)} s` +
        ` (largest cluster ${built.cluster} hexes, ready at ${(built.all / 1000).toFixed(2)} s)`,
    );
  }

  // The first point of the rides around the town with the most rides.
  const centre = await page.evaluate(() => {
    const { library } = (window as any).talvenorPage;
    const towns = new Map<string, [number, number][]>();
    for (const t of library.tracks()) {
      const town = String(t.name).replace(/^.* around /, '');
      const s = t.points;
      towns.set(town, [...(towns.get(town) ?? []), [s.lat[0], s.lon[0]]]);
    }
    const [town, starts] = [...towns.entries()].sort((a, b) => b[1].length - a[1].length)[0]!;
    return { town, lat: starts.reduce((a, p) => a + p[0], 0) / starts.length, lon: starts.reduce((a, p) => a + p[1], 0) / starts.length };
  });

  await page.evaluate(() => (window as any).FOW.onEnableToggle(true));
  console.log(`fog frames around ${centre.town}, all ${'resolution 11'} hexes discovered:`);
  for (const zoom of [16, 14, 13, 12, 10, 7]) {
    const frame = await page.evaluate(
      async ({ lat, lon, zoom }) => {
        const { mapView } = (window as any).talvenorPage;
        const fog = (window as any).FOW;
        mapView.map.setView([lat, lon], zoom, { animate: false });
        const layer = fog.mapLayers.fog;
        const times: number[] = [];
        const bandTimes: number[] = [];
        for (let i = 0; i < 18; i++) {
          layer.redraw();
          await layer.idle();
          if (i >= 3) {
            times.push(layer.lastFrame.ms);
            bandTimes.push(layer.lastFrame.ms / layer.lastFrame.bands);
          }
        }
        times.sort((a, b) => a - b);
        bandTimes.sort((a, b) => a - b);
        const canvas = document.querySelector<HTMLCanvasElement>('.fog-layer-canvas')!;
        return {
          median: times[Math.floor(times.length / 2)]!,
          worst: times[times.length - 1]!,
          band: bandTimes[Math.floor(bandTimes.length / 2)]!,
          drawn: layer.lastFrame.drawn,
          size: `${canvas.width} × ${canvas.height} in ${layer.lastFrame.bands} bands`,
        };
      },
      { ...centre, zoom },
    );
    console.log(
      `  zoom ${String(zoom).padStart(2)}: ${String(frame.drawn).padStart(7)} hexes in the frame (${frame.size} px), ` +
        `median ${frame.median.toFixed(1)} ms, slowest ${frame.worst.toFixed(1)} ms (a band ${frame.band.toFixed(2)} ms)`,
    );
  }
  if (session.errors.length) console.log('page errors:', session.errors);
} finally {
  await session.close();
}
