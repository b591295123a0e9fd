// Statistics: the statistics panel and the bottom stats bar, recomputed after a library change
// that alters a figure, each part while it is open or else when it opens; the bar's fog section
// follows the fog's announcements.
import { byId } from '../../core/dom';
import { LazyParts } from '../../core/lazy-parts';
import type { Track } from '../../core/track';
import type { FeatureContext, Globals } from '../context';
import { BarFogSection } from './bar-fog';
import { BAR_IDS, StatisticsBar } from './bar';
import { countedRides, filterRides, isBarFilter, isChartRange, summarize, weeklyColumns, type BarFilter, type ChartRange } from './model';
import { StatisticsPanel } from './panel';

// What the feature draws: the panel, and the bar's sections with figures (the fog's section
// follows the fog's own announcements).
type Part = 'panel' | 'surface' | 'totals' | 'charts' | 'patterns';
const ALL_PARTS: readonly Part[] = ['panel', 'surface', 'totals', 'charts', 'patterns'];
// The bar's section number of each of its parts.
const BAR_SECTION: Record<Exclude<Part, 'panel'>, number> = { surface: 1, totals: 2, charts: 4, patterns: 5 };

export function install({ library, engine, events }: FeatureContext): Globals {
  const panel = new StatisticsPanel();
  const bar = new StatisticsBar();
  const fogSection = new BarFogSection();
  const rangeSelect = byId<HTMLSelectElement>('stats-bar-charts-range');
  let filter: BarFilter = 'all';
  let chartRange: ChartRange = isChartRange(rangeSelect.value) ? rangeSelect.value : '26w';
  let selected: string | undefined;

  const profileOf = (track: Track, columns: number) => engine.then((e) => e.trackProfile(track.points, columns).profile);

  // The panel and the bar's sections are drawn only while open; the others wait for their opening.
  const panelElement = byId('stats-sidebar');
  const parts = new LazyParts<Part>(
    (part) => (part === 'panel' ? panelElement.classList.contains('open') : bar.isOpen(BAR_SECTION[part])),
    (open) => {
      const start = performance.now();
      const rides = countedRides(library.tracks());
      if (open.has('panel')) {
        const summary = summarize(rides);
        const chartRide = rides.find((t) => t.id === selected) ?? rides.find((t) => t.id === summary.longest?.id);
        panel.render(rides, summary, library.size - rides.length, chartRide, profileOf);
      }
      const inFilter = open.has('surface') || open.has('totals') || open.has('patterns') ? filterRides(rides, filter, new Date()) : [];
      if (open.has('surface')) bar.renderSurface(inFilter);
      if (open.has('totals')) bar.renderTotals(summarize(inFilter), library.size);
      if (open.has('patterns')) bar.renderPatterns(inFilter, library.size);
      if (open.has('charts')) bar.renderCharts(weeklyColumns(rides, chartRange, new Date()), library.size);
      // The redraw's time, for the browser's performance tools: only the latest is kept.
      performance.clearMeasures('statistics redraw');
      performance.measure('statistics redraw', { start });
    },
  );
  new MutationObserver(() => parts.opened('panel')).observe(panelElement, { attributes: true, attributeFilter: ['class'] });

  // Changes come in bursts (a folder of files): the views are redrawn once per frame at most.
  let frame = 0;
  const pending = new Set<Part>();
  const scheduleRender = (changed: readonly Part[]) => {
    changed.forEach((part) => pending.add(part));
    frame ||= requestAnimationFrame(() => {
      frame = 0;
      const due = [...pending];
      pending.clear();
      parts.changed(due);
    });
  };
  // A colour changes no figure.
  library.subscribe((change) => {
    if (change.kind !== 'color') scheduleRender(ALL_PARTS);
  });
  events.on('track-selected', ({ id }) => {
    selected = id;
    scheduleRender(['panel']);
  });
  events.on('fog-summary', (summary) => fogSection.show(summary));
  rangeSelect.addEventListener('change', () => {
    if (!isChartRange(rangeSelect.value)) return;
    chartRange = rangeSelect.value;
    parts.changed(['charts']);
  });
  parts.changed(ALL_PARTS);

  return {
    toggleStatsBarSection: (n: number) => {
      // A section about to open is brought up to date first, so that it opens at its final height.
      const part = ALL_PARTS.find((p) => p !== 'panel' && BAR_SECTION[p] === Number(n));
      if (part && !bar.isOpen(Number(n))) parts.opened(part);
      bar.toggleSection(Number(n));
    },
    setStatsBarFilter: (value: string) => {
      if (!isBarFilter(value)) return;
      filter = value;
      byId<HTMLSelectElement>(BAR_IDS.filter).value = value;
      parts.changed(['surface', 'totals', 'patterns']);
    },
  };
}
