// The statistics' bottom bar (`surface-stats-bar`): the handle's five section buttons and the sections
// they open (surface types, track statistics, fog of war, activity charts, activity patterns), and
// the reserved height `--stats-bar-h` that keeps the track list and the fog panel clear of it.
//
// The time filter governs sections 1, 2 and 5; the charts of section 4 have their own range and
// the fog section the fog's. Hidden tracks count in none of them (the fog counts its own way).
import { byId, h } from '../../core/dom';
import { formatCount } from '../../core/format';
import { formatHours, formatKm, formatMetres, formatSpeed, short } from '../../rides/format';
import { SURFACE_TYPES } from '../../core/surface-types';
import { formatDate } from '../../core/track-meta';
import type { Track } from '../../core/track';
import { drawColumns, type ColumnChart } from '../../rides/series';
import { flatItem, flatRow } from '../../page/stat-rows';
import { KeptCanvases } from './kept-canvas';
import {
  activitySeries,
  DISTANCE_BANDS,
  patterns,
  SPEED_BANDS,
  surfaceAggregate,
  WEEKDAYS,
  type Column,
  type Summary,
} from './model';

// The bar's ids in the markup all begin with `surface-stats-bar` although the bar belongs to the
// statistics (its first section shows surface types); here each is named for what it holds.
export const BAR_IDS = {
  bar: 'surface-stats-bar',
  filter: 'surface-stats-bar-filter',
  surfaceTypes: 'surface-stats-bar-content',
  surfaceItems: 'surface-stats-bar-surface',
  totals: 'surface-stats-bar-global',
  fog: 'surface-stats-bar-fow',
  charts: 'surface-stats-bar-charts',
  patterns: 'surface-stats-bar-patterns',
} as const;

// Section n's element and its handle button.
const SECTIONS: readonly { section: string; button: string }[] = [
  { section: BAR_IDS.surfaceTypes, button: 'surface-stats-bar-toggle-btn' },
  { section: BAR_IDS.totals, button: 'surface-stats-bar-more-btn' },
  { section: BAR_IDS.fog, button: 'surface-stats-bar-fow-btn' },
  { section: BAR_IDS.charts, button: 'surface-stats-bar-charts-btn' },
  { section: BAR_IDS.patterns, button: 'surface-stats-bar-patterns-btn' },
];

// Section 1 is as tall as this when open (its items fill it) and animates its height; the others
// switch at once, so their height is final as soon as they are shown.
const SURFACE_SECTION_H = 60;
const CHART_COLUMN_W = 12;
const CHART_H = 64;
const PATTERN_H = 64;

export const HIDDEN_NOTE = 'Tracks hidden on the map are not counted';

const or = <T>(v: T | null, format: (v: T) => string): string | null => (v === null ? null : format(v));
const empty = (text: string) => h('div', { class: 'stats-bar-empty' }, text);

function chartBlock(title: string, canvas: HTMLCanvasElement): HTMLElement {
  const name = h('div', { class: 'stats-bar-chart-title' }, title);
  name.title = HIDDEN_NOTE;
  return h('div', { class: 'stats-bar-chart-block' }, name, canvas);
}

export class StatisticsBar {
  private readonly bar = byId(BAR_IDS.bar);
  private readonly canvases = new KeptCanvases();
  // Section 1's items, one per surface type, made once: a redraw changes their figures.
  private readonly surfaceItems = SURFACE_TYPES.map((type) => {
    const km = h('span', { class: 'accent' });
    const percent = h('span', {});
    const item = h(
      'div',
      { class: 'stats-bar-item zero' },
      h('img', { class: 'stats-bar-item-img', src: type.picture, alt: '' }),
      h('div', { class: 'stats-bar-item-body' }, h('div', { class: 'stats-bar-item-name' }, type.name), h('div', { class: 'stats-bar-item-stats' }, km, percent)),
    );
    return { type, item, km, percent };
  });

  constructor() {
    byId(BAR_IDS.surfaceItems).replaceChildren(...this.surfaceItems.map((s) => s.item));
    // Any change of the bar's height (a section redrawn, rows wrapping with the window's width,
    // section 1 opening) is measured after layout, before it is painted: redraws never force a
    // layout of their own.
    new ResizeObserver(() => this.updateReservedHeight()).observe(this.bar);
  }

  /** Opens or closes section n (1 to 5) and its button; nothing else changes. */
  toggleSection(n: number): void {
    const entry = SECTIONS[n - 1];
    if (!entry) return;
    const open = !byId(entry.section).classList.contains('open');
    byId(entry.section).classList.toggle('open', open);
    byId(entry.button).classList.toggle('open', open);
    this.updateReservedHeight();
  }

  isOpen(n: number): boolean {
    return byId(SECTIONS[n - 1]!.section).classList.contains('open');
  }

  /**
   * Stores the bar's final height in `--stats-bar-h` on the workspace: the rendered height with
   * section 1 at the height its animation ends at, never one from the middle of it.
   */
  private updateReservedHeight(): void {
    const surface = byId(BAR_IDS.surfaceTypes);
    const final = surface.classList.contains('open') ? SURFACE_SECTION_H : 0;
    // Setting it restyles the whole workspace (the track list's rows among it): only on a change.
    const workspace = byId('workspace');
    // The bar stops at the workspace's height, and so does what it reserves.
    const height = `${Math.min(workspace.clientHeight, this.bar.offsetHeight - surface.offsetHeight + final)}px`;
    if (workspace.style.getPropertyValue('--stats-bar-h') !== height) workspace.style.setProperty('--stats-bar-h', height);
  }

  /** Section 1: the surface types of the analysed rides, every type shown, those without distance dimmed. */
  renderSurface(rides: readonly Track[]): void {
    const { analysed, result } = surfaceAggregate(rides);
    for (const { type, item, km, percent } of this.surfaceItems) {
      const share = result[type.key];
      item.classList.toggle('zero', !(share.km > 0));
      km.textContent = `${share.km.toFixed(1)} km`;
      percent.textContent = `${share.percent.toFixed(0)}%`;
      item.title = analysed
        ? `${type.name}: ${share.km.toFixed(1)} km over ${formatCount(analysed)} analysed ${analysed === 1 ? 'track' : 'tracks'}. ${HIDDEN_NOTE}.`
        : `${type.name}: no surface analysis yet`;
    }
  }

  /** Section 2: the figures of the rides that pass the filter, one row per group. */
  renderTotals(summary: Summary, loaded: number): void {
    const box = byId(BAR_IDS.totals);
    if (loaded === 0) {
      box.replaceChildren(empty('Load GPX files to see track statistics.'));
      return;
    }
    if (summary.rides === 0) {
      box.replaceChildren(empty('No shown tracks in this time range.'));
      return;
    }
    const s = summary;
    const record = (r: Summary['longest'], format: (v: number) => string) => flatItem(r ? r.name : 'None', r ? format(r.value) : null);
    box.replaceChildren(
      flatRow('Totals', [
        flatItem('Rides', formatCount(s.rides)),
        flatItem('Distance', formatKm(s.distance)),
        flatItem('Moving time', or(s.movingTime, formatHours)),
        flatItem('Climbing', or(s.elevationGain, formatMetres)),
        flatItem('Active days', or(s.activeDays, formatCount)),
      ], HIDDEN_NOTE),
      flatRow('Per ride', [
        flatItem('Distance', or(s.avgDistance, formatKm)),
        flatItem('Moving time', or(s.avgMovingTime, formatHours)),
        flatItem('Climbing', or(s.avgElevationGain, formatMetres)),
        flatItem('Avg speed', or(s.avgSpeed, formatSpeed)),
        flatItem('Max speed', or(s.maxSpeed, formatSpeed)),
      ], HIDDEN_NOTE),
      flatRow('Longest', [record(s.longest, formatKm)], 'The longest ride by distance'),
      flatRow('Biggest climb', [record(s.biggestClimb, formatMetres)], 'The ride with the most elevation gain'),
      flatRow('Longest time', [record(s.longestTime, formatHours)], 'The ride with the longest moving time'),
      flatRow('Period', [flatItem('First', or(s.first, formatDate)), flatItem('Last', or(s.last, formatDate))], HIDDEN_NOTE),
    );
  }

  /** Section 4: distance, speed, cumulative distance and time per column of the chosen range. */
  renderCharts(columns: readonly Column[], loaded: number): void {
    const box = byId('stats-bar-charts-body');
    if (loaded === 0) {
      box.replaceChildren(empty('Load GPX files to see activity charts.'));
      return;
    }
    if (!columns.some((c) => c.rides > 0)) {
      box.replaceChildren(empty('No timed rides in this range.'));
      return;
    }
    const series = activitySeries(columns);
    const labels = columns.map((c) => `Week of ${c.label} ${new Date(c.start * 1000).getFullYear()}`);
    const charts: [string, number[], (v: number) => string][] = [
      ['Distance per week', series.distanceKm, (v) => `${v.toFixed(1)} km`],
      ['Average speed', series.speedKmh, (v) => `${v.toFixed(1)} km/h`],
      ['Cumulative distance', series.cumulativeKm, (v) => `${formatCount(v)} km`],
      ['Moving time', series.hours, (v) => formatHours(v * 3600)],
    ];
    box.replaceChildren(
      ...charts.map(([title, values, format]) =>
        chartBlock(title, this.columnCanvas(title, { values, labels, axis: columns.map((c) => c.label), format, columnWidth: CHART_COLUMN_W, height: CHART_H })),
      ),
    );
  }

  /** Section 5: rides by start hour, weekday, distance band and average-speed band. */
  renderPatterns(rides: readonly Track[], loaded: number): void {
    const box = byId(BAR_IDS.patterns);
    if (loaded === 0 || rides.length === 0) {
      box.replaceChildren(empty(loaded === 0 ? 'Load GPX files to see activity patterns.' : 'No shown tracks in this time range.'));
      return;
    }
    const p = patterns(rides);
    const rideCount = (v: number) => `${formatCount(v)} ${v === 1 ? 'ride' : 'rides'}`;
    const hours = Array.from({ length: 24 }, (_, i) => `${String(i).padStart(2, '0')}:00`);
    // Title, values, the columns' names for the tooltip and under the columns, column width.
    const blocks: [string, number[], string[], string[], number][] = [
      ['By start hour', p.hour, hours, hours.map((hour) => hour.slice(0, 2)), 6],
      ['By weekday', p.weekday, WEEKDAYS, WEEKDAYS.map(short), 24],
      ['By distance (km)', p.distance, DISTANCE_BANDS.labels, DISTANCE_BANDS.labels, 40],
      ['By avg speed (km/h)', p.speed, SPEED_BANDS.labels, SPEED_BANDS.labels, 40],
    ];
    box.replaceChildren(
      h(
        'div',
        { class: 'stats-bar-patterns-row' },
        ...blocks.map(([title, values, labels, axis, columnWidth]) =>
          chartBlock(title, this.columnCanvas(title, { values, labels, axis, format: rideCount, columnWidth, height: PATTERN_H })),
        ),
      ),
    );
  }

  private columnCanvas(title: string, chart: ColumnChart): HTMLCanvasElement {
    const inputs = JSON.stringify([chart.values, chart.labels, chart.axis, chart.columnWidth, chart.height]);
    return this.canvases.canvas(title, inputs, 'stats-bar-chart-canvas', (canvas) => drawColumns(canvas, chart));
  }
}
