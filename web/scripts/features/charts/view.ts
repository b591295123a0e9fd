// The charts preview overlay (`CHARTSPREVIEW`): the cards of the chosen range in the stack and the
// grid, each chart drawn across its card with the peak's badge over it, and the tooltip of the
// column under the pointer.
import { byId, h } from '../../core/dom';
import type { Library } from '../../core/library';
import { barLayout, columnAt, columnCentre, drawBars, type BarLayout } from '../../rides/bars';
import { prepareCanvas, theme } from '../../rides/canvas';
import { dayNumber } from '../../rides/days';
import { timedRides } from '../../rides/ride';
import { yearSpan } from '../../rides/totals';
import { buildCards, type Card } from './cards';
import { isRange, type Range } from './model';

// The chart's height by arrangement, and the room above the bars that the peak's badge takes.
const CHART_HEIGHT = { stack: 190, grid: 170 } as const;
const BADGE_ROOM = 62;
const AXIS_WIDTH = 40;
const LABEL_ROOM = 20;

interface DrawnChart {
  readonly card: Card;
  readonly canvas: HTMLCanvasElement;
  readonly badge: HTMLElement | undefined;
  layout: BarLayout | undefined;
}

export class ChartsPreview {
  private range: Range = 'week';
  private charts: DrawnChart[] = [];
  private readonly overlay = byId('chartspreview-overlay');
  private readonly body = byId('cp-body');
  private readonly tooltip = byId('cp-tooltip');

  constructor(private readonly library: Library) {
    library.subscribe((change) => {
      // Every ride counts, shown on the map or not, and the cards have colours of their own.
      if (change.kind === 'visibility' || change.kind === 'color') return;
      if (this.isOpen) this.build();
    });
    // Charts follow their cards' width (the window, the grid's columns).
    let width = 0;
    new ResizeObserver(() => {
      if (this.body.clientWidth === width) return;
      width = this.body.clientWidth;
      this.drawCharts();
    }).observe(this.body);
  }

  private get isOpen(): boolean {
    return this.overlay.classList.contains('visible');
  }

  open(): void {
    this.overlay.classList.add('visible');
    this.build();
  }

  close(): void {
    this.overlay.classList.remove('visible');
    this.hideTooltip();
  }

  setRange(value: string): void {
    if (!isRange(value)) return;
    this.range = value;
    byId<HTMLSelectElement>('cp-range-select').value = value;
    if (this.isOpen) this.build();
  }

  private build(): void {
    this.hideTooltip();
    const rides = timedRides(this.library.tracks());
    const cards = buildCards(this.range, rides, dayNumber(Date.now() / 1000), yearSpan(rides)?.first);
    this.charts = [];
    const stack = h('div', { class: 'cp-stack' });
    const grid = h('div', { class: 'cp-grid3' });
    for (const card of cards) (card.arrangement === 'stack' ? stack : grid).append(this.cardElement(card));
    this.body.replaceChildren(stack, grid);
    this.drawCharts();
  }

  private cardElement(card: Card): HTMLElement {
    const canvas = h('canvas', { class: 'cp-chart-canvas' });
    const badge = card.peak
      ? h(
          'div',
          { class: 'cp-peak-badge' },
          h('div', { class: 'cp-peak-badge-label' }, card.peak.label),
          h('div', { class: 'cp-peak-badge-value' }, card.peak.value),
          h('div', { class: 'cp-peak-badge-sub' }, card.peak.sub),
        )
      : undefined;
    const chart: DrawnChart = { card, canvas, badge, layout: undefined };
    this.charts.push(chart);
    canvas.addEventListener('mousemove', (event) => this.hover(chart, event));
    canvas.addEventListener('mouseleave', () => this.hideTooltip());

    const icon = h('div', { class: 'cp-card-icon' }, card.icon);
    icon.style.background = `linear-gradient(135deg, ${card.color}, ${card.color}99)`;
    return h(
      'div',
      { class: 'cp-card', 'data-card': card.key },
      h(
        'div',
        { class: 'cp-card-header' },
        h(
          'div',
          { class: 'cp-card-heading' },
          icon,
          h('div', {}, h('div', { class: 'cp-card-title' }, card.title), h('div', { class: 'cp-card-subtitle' }, card.subtitle)),
        ),
        h(
          'div',
          { class: 'cp-metric' },
          h('div', { class: 'cp-metric-label' }, card.metric.label),
          h('div', { class: 'cp-metric-value' }, card.metric.value),
          h('div', { class: `cp-metric-trend ${card.metric.trend}` }, card.metric.trendText),
          h('div', { class: 'cp-metric-compare' }, card.metric.compare),
        ),
      ),
      h('div', { class: 'cp-chart-wrap' }, canvas, ...(badge ? [badge] : [])),
      h('div', { class: 'cp-card-footer' }, h('span', { class: 'cp-footer-icon' }, card.footer.icon), h('span', {}, card.footer.text)),
    );
  }

  // Draws every chart across its card's current width and puts each peak's badge over its column.
  private drawCharts(): void {
    if (!this.isOpen) return;
    const colors = theme();
    for (const chart of this.charts) {
      const width = chart.canvas.parentElement!.clientWidth;
      if (width <= 0) continue;
      const height = CHART_HEIGHT[chart.card.arrangement];
      const ctx = prepareCanvas(chart.canvas, width, height);
      const plot = { left: AXIS_WIDTH, top: BADGE_ROOM, width: width - AXIS_WIDTH, height: height - BADGE_ROOM - LABEL_ROOM };
      const layout = barLayout(plot, chart.card.columns.length, 0.28, 56);
      chart.layout = layout;
      drawBars(ctx, layout, chart.card.columns.map((c) => c.value), {
        colors: chart.card.color,
        radius: 4,
        tick: chart.card.tick,
        gridColor: 'rgba(255, 255, 255, .06)',
        labelColor: colors.muted,
        font: `10px ${colors.fontUi}`,
        labels: chart.card.columns.map((c) => c.label),
        ...(chart.card.peak ? { emphasis: chart.card.peak.index } : {}),
      });
      if (chart.badge && chart.card.peak) {
        chart.badge.style.left = `${columnCentre(layout, chart.card.peak.index)}px`;
        chart.badge.style.top = `${BADGE_ROOM - 6}px`;
      }
    }
  }

  private hover(chart: DrawnChart, event: MouseEvent): void {
    const box = chart.canvas.getBoundingClientRect();
    const i = chart.layout ? columnAt(chart.layout, event.clientX - box.left) : undefined;
    const column = i === undefined ? undefined : chart.card.columns[i];
    if (!column) {
      this.hideTooltip();
      return;
    }
    this.tooltip.replaceChildren(
      h('div', { class: 'cp-tt-head' }, h('span', {}, chart.card.icon), h('span', {}, column.head)),
      h('div', { class: 'cp-tt-value' }, column.valueText),
      h('div', { class: `cp-tt-diff ${column.diff.trend}` }, column.diff.text),
    );
    this.tooltip.classList.add('visible');
    const { offsetWidth: width, offsetHeight: height } = this.tooltip;
    const left = event.clientX + 16 + width > window.innerWidth ? event.clientX - 16 - width : event.clientX + 16;
    const top = event.clientY - 12 - height < 0 ? event.clientY + 16 : event.clientY - 12 - height;
    this.tooltip.style.left = `${Math.max(0, left)}px`;
    this.tooltip.style.top = `${top}px`;
  }

  private hideTooltip(): void {
    this.tooltip.classList.remove('visible');
  }
}
