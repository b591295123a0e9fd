// Cell maps in Chromium over the corpus written by bench/generate-corpus.mjs (prints figures,
// asserts nothing): at resolutions 9 and 10, the time to build the cells from nothing (the fog's
// walks of every ride with the engine's speed and grade series, as the page builds them after a
// load), then for each of the HeatMap, SpeedMap and ElevationMap the time to compute it over those
// walks and draw its first frame, and one frame at city zoom (13) with all its cells.
//
//   node --import tsx bench/bench-cells.ts CORPUS_DIR      (TALVENOR_PAGE_DIR: the built page)
//
// A frame's time is the layer's drawing of a whole frame (in bands: the cells in each rasterized,
// its pixels written and put on the frame's canvas), summed over the bands; the median of 15
// complete redraws after 3 to warm up.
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
    await intake.loadFiles(files);
    await (window as any).FOW.model.whenIdle();
    return library.size;
  }, names);
  const browser = await page.evaluate(() => navigator.userAgent.match(/Chrom\S+/)?.[0] ?? navigator.userAgent);
  console.log(`corpus: ${loaded} rides; ${browser}, window 1400 × 900`);

  // The town with the most rides, for the city-zoom frame.
  const centre = await page.evaluate(() => {
    const { library } = (window as any).talvenorPage;
    const towns = new Map<string, [number, number][]>();
    for (const t of library.tracks()) {
      const town = String(t.name).replace(/^.* around /, '');
      towns.set(town, [...(towns.get(town) ?? []), [t.points.lat[0], t.points.lon[0]]]);
    }
    const starts = [...towns.values()].sort((a, b) => b.length - a.length)[0]!;
    return { lat: starts.reduce((a, p) => a + p[0], 0) / starts.length, lon: starts.reduce((a, p) => a + p[1], 0) / starts.length };
  });

  for (const resolution of ['9', '10']) {
    // From nothing: the library is emptied (which drops every walk) and filled again.
    const walks = await page.evaluate(async (value: string) => {
      const { library } = (window as any).talvenorPage;
      const fog = (window as any).FOW;
      fog.setResolution(value);
      await fog.model.whenIdle();
      const tracks = library.tracks().map(({ id, ...rest }: any) => rest);
      library.clear();
      await fog.model.whenIdle();
      const start = performance.now();
      library.replace(tracks);
      let built = Number.NaN;
      const stop = fog.model.subscribe((event: string) => {
        if (event === 'discovery') built = performance.now() - start;
      });
      await fog.model.whenIdle();
      stop();
      return { ms: built, hexes: fog.model.shown.count };
    }, resolution);
    console.log(`resolution ${resolution}: cells built from nothing (walks with speeds and grades) in ${(walks.ms / 1000).toFixed(2)} s, ${walks.hexes} cells`);

    for (const name of ['FREQ', 'SPEED', 'ELEV']) {
      const figures = await page.evaluate(
        async ({ name, lat, lon }) => {
          const { mapView } = (window as any).talvenorPage;
          const control = (window as any)[name];
          mapView.map.setView([lat, lon], 13, { animate: false });
          const start = performance.now();
          control.toggle();
          const computed = performance.now() - start;
          await control.layer.idle();
          const shown = performance.now() - start;
          const cells = control.cellMap.figures.cells;
          const times: number[] = [];
          for (let i = 0; i < 18; i++) {
            control.layer.redraw();
            await control.layer.idle();
            if (i >= 3) times.push(control.layer.lastFrame.ms);
          }
          times.sort((a, b) => a - b);
          const drawn = control.layer.lastFrame.drawn;
          control.toggle();
          return { computed, shown, cells, drawn, median: times[Math.floor(times.length / 2)]!, worst: times[times.length - 1]! };
        },
        { name, ...centre },
      );
      console.log(
        `  ${name.padEnd(5)}: ${String(figures.cells).padStart(7)} cells with data, computed in ${figures.computed.toFixed(0)} ms, its frame drawn at ${figures.shown.toFixed(0)} ms; ` +
          `frame at zoom 13 (${figures.drawn} cells in it): median ${figures.median.toFixed(1)} ms, slowest ${figures.worst.toFixed(1)} ms`,
      );
    }
  }
  if (session.errors.length) console.log('page errors:', session.errors);
} finally {
  await session.close();
}
