// The calendar heatmap overlay (`CALHEAT`): the year's days on a canvas coloured by the chosen
// measure, the summary and the legend, the tooltip of the day under the pointer, the day panel
// with the day's rides and charts, the year buttons and the PNG export.
import { byId, h } from '../../core/dom';
import type { Library } from '../../core/library';
import { barLayout, drawBars } from '../../rides/bars';
import { canvasPng, prepareCanvas, theme } from '../../rides/canvas';
import { formatClock, formatDay, formatHours, formatKm, formatMetres, timeZoneName } from '../../rides/format';
import { dayNumber } from '../../rides/days';
import { timedRides, type TimedRide } from '../../rides/ride';
import { stepYear, yearSpan } from '../../rides/totals';
import { saveFile } from '../../page/save-file';
import { showToast } from '../../page/toast';
import { drawExport, drawGrid, PALETTE, type LegendStep } from './draw';
import {
  calendarYear, dayAt, gridSize, isMode, MODES, modeFigure, stepBounds, stepColor, stepLabels, summaryItems, type CalendarYear,
  type Mode,
} from './model';

export class CalendarHeatmap {
  private year: number | undefined;
  private mode: Mode = 'distance';
  private rides: TimedRide[] | undefined; // undefined: to be read again from the library
  private calendar: CalendarYear | undefined;
  private bounds: number[] = [];
  private panelDay: number | undefined;
  private readonly overlay = byId('calendar-overlay');
  private readonly canvas = byId<HTMLCanvasElement>('calh-canvas');
  private readonly tooltip = byId('calh-tooltip');
  private readonly panel = byId('calh-day-panel');
  private readonly modeSelect = byId<HTMLSelectElement>('calh-mode-select');

  constructor(
    private readonly library: Library,
    private readonly selectTrack: (id: string) => void,
  ) {
    this.modeSelect.replaceChildren(...MODES.map((m) => h('option', { value: m.value }, m.label)));
    this.modeSelect.value = this.mode;
    library.subscribe((change) => {
      // Every ride counts, shown on the map or not.
      if (change.kind === 'visibility') return;
      this.rides = undefined;
      if (this.isOpen) this.draw();
    });
    this.canvas.addEventListener('mousemove', (event) => this.hover(event));
    this.canvas.addEventListener('mouseleave', () => this.hideTooltip());
    this.canvas.addEventListener('click', (event) => {
      const day = this.dayUnder(event);
      if (day !== undefined) this.showDay(day);
    });
    new ResizeObserver(() => this.drawDayCharts()).observe(byId('calh-day-charts'));
  }

  private get isOpen(): boolean {
    return this.overlay.classList.contains('visible');
  }

  private currentRides(): TimedRide[] {
    return (this.rides ??= timedRides(this.library.tracks()));
  }

  open(): void {
    this.overlay.classList.add('visible');
    this.draw();
  }

  close(): void {
    this.overlay.classList.remove('visible');
    this.hideTooltip();
  }

  prevYear(): void {
    this.stepYear(-1);
  }

  nextYear(): void {
    this.stepYear(+1);
  }

  setMode(value: string): void {
    if (!isMode(value) || value === this.mode) return;
    this.mode = value;
    this.draw(true);
  }

  closeDayPanel(): void {
    this.panelDay = undefined;
    this.panel.classList.remove('visible');
  }

  async exportPNG(): Promise<void> {
    const calendar = this.calendar;
    if (!calendar) return;
    try {
      const image = drawExport({
        ...this.gridPaint(calendar),
        title: `Calendar Heatmap ${calendar.year} · ${MODES.find((m) => m.value === this.mode)!.label}`,
        summary: summaryItems(calendar, this.mode),
        legend: this.legendSteps(),
        note: this.zoneNote(),
      });
      const year = calendar.year;
      await saveFile(await canvasPng(image), `talvenor-calendar-${year}-${this.mode}.png`, (savedAs) => `Calendar heatmap ${year} saved${savedAs ? ` as ${savedAs}` : ''}.`);
    } catch (error) {
      showToast(`The heatmap could not be exported: ${error instanceof Error ? error.message : String(error)}`, 'error');
    }
  }

  private stepYear(delta: number): void {
    if (this.year === undefined) return;
    const year = stepYear(this.year, delta, yearSpan(this.currentRides()));
    if (year === this.year) return;
    this.year = year;
    this.closeDayPanel();
    this.draw(true);
  }

  // Draws the year's canvas, summary and legend; `fade` fades the canvas in (a new year or mode).
  private draw(fade = false): void {
    const rides = this.currentRides();
    const span = yearSpan(rides);
    // The first opening shows the latest year with rides; later ones the year last shown.
    const year = this.year === undefined ? (span?.last ?? new Date().getFullYear()) : stepYear(this.year, 0, span);
    this.year = year;
    const calendar = calendarYear(rides, year);
    this.calendar = calendar;
    this.bounds = stepBounds([...calendar.days.values()].map((d) => modeFigure(this.mode, d.totals)));

    byId('calh-year-label').textContent = String(year);
    const [prev, next] = document.querySelectorAll<HTMLButtonElement>('#calendar-overlay .calh-year-btn');
    prev!.disabled = !span || year <= span.first;
    next!.disabled = !span || year >= span.last;

    const size = gridSize(calendar);
    drawGrid(prepareCanvas(this.canvas, size.width, size.height), this.gridPaint(calendar));
    if (fade) {
      this.canvas.style.opacity = '0.3';
      void getComputedStyle(this.canvas).opacity; // start the transition from here
      this.canvas.style.opacity = '1';
    }
    this.fillSummary(calendar);
    this.fillLegend();
    if (this.panelDay !== undefined) this.showDay(this.panelDay);
  }

  private gridPaint(calendar: CalendarYear) {
    return { calendar, mode: this.mode, bounds: this.bounds, today: dayNumber(Date.now() / 1000), theme: theme() };
  }

  private fillSummary(calendar: CalendarYear): void {
    byId('calh-summary').replaceChildren(
      ...summaryItems(calendar, this.mode).map((item) => h('span', { class: 'calh-summary-item overlay-summary-item' }, `${item.label} `, h('b', {}, item.value))),
    );
  }

  private legendSteps(): LegendStep[] {
    return [
      { color: PALETTE[0], label: 'No rides' },
      ...stepLabels(this.bounds, this.mode).map((label, i) => ({ color: stepColor(i + 1, this.bounds.length, PALETTE), label })),
    ];
  }

  private zoneNote(): string {
    return `Days in local time (${timeZoneName()})`;
  }

  private fillLegend(): void {
    const items = this.legendSteps().map((step) =>
      h('span', { class: 'calh-legend-step' }, h('span', { class: 'calh-legend-box', style: `background:${step.color}` }), step.label),
    );
    byId('calh-legend').replaceChildren(...items, h('span', { class: 'calh-legend-note' }, this.zoneNote()));
  }

  private dayUnder(event: MouseEvent): number | undefined {
    if (!this.calendar) return undefined;
    const box = this.canvas.getBoundingClientRect();
    return dayAt(this.calendar, event.clientX - box.left, event.clientY - box.top);
  }

  private hover(event: MouseEvent): void {
    const day = this.dayUnder(event);
    if (day === undefined) {
      this.hideTooltip();
      return;
    }
    const totals = this.calendar!.days.get(day)?.totals;
    const row = (label: string, value: string) => h('div', { class: 'calh-tt-row' }, h('span', {}, label), h('b', {}, value));
    this.tooltip.replaceChildren(
      h('div', { class: 'calh-tt-date' }, formatDay(day)),
      ...(totals
        ? [
            row('Rides', String(totals.rides)),
            row('Distance', formatKm(totals.distance)),
            row('Moving time', formatHours(totals.movingTime)),
            row('Elevation gain', formatMetres(totals.elevationGain)),
          ]
        : [row('Rides', '0')]),
    );
    this.tooltip.classList.add('visible');
    this.placeTooltip(event.clientX, event.clientY);
  }

  // Beside the pointer, on whichever side keeps the tooltip inside the window.
  private placeTooltip(x: number, y: number): void {
    const { offsetWidth: width, offsetHeight: height } = this.tooltip;
    const left = x + 14 + width > window.innerWidth ? x - 14 - width : x + 14;
    const top = y + 14 + height > window.innerHeight ? y - 14 - height : y + 14;
    this.tooltip.style.left = `${Math.max(0, left)}px`;
    this.tooltip.style.top = `${Math.max(0, top)}px`;
  }

  private hideTooltip(): void {
    this.tooltip.classList.remove('visible');
  }

  private showDay(day: number): void {
    this.panelDay = day;
    const rides = this.calendar?.days.get(day)?.rides ?? [];
    byId('calh-day-panel-title').textContent = formatDay(day);
    byId('calh-day-rides').replaceChildren(
      ...(rides.length
        ? rides.map((ride) => this.rideRow(ride))
        : [h('div', { class: 'calh-day-empty' }, 'No rides on this day.')]),
    );
    byId('calh-day-charts').hidden = rides.length === 0;
    this.panel.classList.add('visible');
    this.drawDayCharts();
  }

  private rideRow(ride: TimedRide): HTMLElement {
    const meta = [formatClock(ride.start), formatKm(ride.distance), formatHours(ride.movingTime), `↑ ${formatMetres(ride.elevationGain)}`];
    const row = h(
      'div',
      { class: 'calh-day-ride-item', role: 'button', tabindex: '0', title: 'Select this ride' },
      h('span', { class: 'calh-day-ride-name' }, ride.name),
      h('span', { class: 'calh-day-ride-meta' }, meta.join(' · ')),
    );
    row.addEventListener('click', () => this.selectTrack(ride.id));
    row.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      this.selectTrack(ride.id);
    });
    return row;
  }

  // The day's distance and elevation gain per ride, one bar per ride in the ride's colour.
  private drawDayCharts(): void {
    const rides = this.panelDay === undefined ? [] : (this.calendar?.days.get(this.panelDay)?.rides ?? []);
    if (rides.length === 0 || !this.panel.classList.contains('visible')) return;
    const colors = theme();
    const charts: [string, (r: TimedRide) => number, (v: number) => string][] = [
      ['calh-chart-distance', (r) => r.distance / 1000, (v) => `${+v.toFixed(1)}`],
      ['calh-chart-elevation', (r) => r.elevationGain, (v) => `${Math.round(v)}`],
    ];
    for (const [id, figure, tick] of charts) {
      const canvas = byId<HTMLCanvasElement>(id);
      const width = canvas.parentElement!.clientWidth;
      if (width <= 0) continue;
      const height = 110;
      const ctx = prepareCanvas(canvas, width, height);
      const layout = barLayout({ left: 36, top: 6, width: width - 40, height: height - 26 }, rides.length, 0.3, 48);
      drawBars(ctx, layout, rides.map(figure), {
        colors: rides.map((r) => r.color),
        tick,
        gridColor: 'rgba(255,255,255,.06)',
        labelColor: colors.muted,
        font: `10px ${colors.fontUi}`,
        labels: rides.map((r) => formatClock(r.start)),
      });
    }
  }
}
