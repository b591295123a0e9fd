// Statistics: the statistics panel and the bottom stats bar, recomputed after every library
// change; the bar's fog section follows the fog's announcements.
import { byId } from '../../core/dom';
import type { Track } from '../../core/track';
import type { FeatureContext, Globals } from '../context';
import { BarFogSection } from './bar-fog';
import { BAR_IDS, StatisticsBar } from './bar';
import { countedRides, filterRides, isBarFilter, isChartRange, summarize, weeklyColumns, type BarFilter, type ChartRange } from './model';
import { StatisticsPanel } from './panel';

export function install({ library, engine, events }: FeatureContext): Globals {
  const panel = new StatisticsPanel();
  const bar = new StatisticsBar();
  const fogSection = new BarFogSection();
  const rangeSelect = byId<HTMLSelectElement>('stats-bar-charts-range');
  let filter: BarFilter = 'all';
  let chartRange: ChartRange = isChartRange(rangeSelect.value) ? rangeSelect.value : '26w';
  let selected: string | undefined;

  const profileOf = (track: Track, columns: number) => engine.then((e) => e.trackProfile(track.points, columns).profile);

  const counted = () => countedRides(library.tracks());
  const renderFiltered = (rides: readonly Track[]) => {
    const inFilter = filterRides(rides, filter, new Date());
    bar.renderSurface(inFilter);
    bar.renderTotals(summarize(inFilter), library.size);
    bar.renderPatterns(inFilter, library.size);
  };
  const renderCharts = (rides: readonly Track[]) => bar.renderCharts(weeklyColumns(rides, chartRange, new Date()), library.size);
  const render = () => {
    const start = performance.now();
    const rides = counted();
    const summary = summarize(rides);
    const chartRide = rides.find((t) => t.id === selected) ?? rides.find((t) => t.id === summary.longest?.id);
    panel.render(rides, summary, library.size - rides.length, chartRide, profileOf);
    renderFiltered(rides);
    renderCharts(rides);
    // The redraw's time, for the browser's performance tools: only the latest is kept.
    performance.clearMeasures('statistics redraw');
    performance.measure('statistics redraw', { start });
  };

  // Changes come in bursts (a folder of files): the views are redrawn once per frame at most.
  let frame = 0;
  const scheduleRender = () => {
    frame ||= requestAnimationFrame(() => {
      frame = 0;
      render();
    });
  };
  // A colour changes no figure.
  library.subscribe((change) => {
    if (change.kind !== 'color') scheduleRender();
  });
  events.on('track-selected', ({ id }) => {
    selected = id;
    scheduleRender();
  });
  events.on('fog-summary', (summary) => fogSection.show(summary));
  rangeSelect.addEventListener('change', () => {
    if (!isChartRange(rangeSelect.value)) return;
    chartRange = rangeSelect.value;
    renderCharts(counted());
  });
  render();

  return {
    toggleStatsBarSection: (n: number) => bar.toggleSection(Number(n)),
    setStatsBarFilter: (value: string) => {
      if (!isBarFilter(value)) return;
      filter = value;
      byId<HTMLSelectElement>(BAR_IDS.filter).value = value;
      renderFiltered(counted());
    },
  };
}
