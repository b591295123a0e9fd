// The statistics panel `stats-sidebar`: totals, averages and records of the counted rides, the
// elevation chart of the selected ride (else the longest) and the distance per month.
import { byId, h } from '../../core/dom';
import { formatCount } from '../../core/format';
import { formatHours, formatKm, formatMetres, formatSpeed } from '../../charts/format';
import { formatDate } from '../../core/track-meta';
import type { Track } from '../../core/track';
import type { TrackProfile } from '../../engine/engine';
import { drawColumns, drawLine, markColumn } from '../../charts/series';
import { chartTitle, statRow } from '../../page/stat-rows';
import { monthlyColumns, type RideRecord, type Summary } from './model';

const MONTH_COLUMN_W = 19;
const CHART_H = 90;

const or = <T>(v: T | null, format: (v: T) => string): string | null => (v === null ? null : format(v));
const recordText = (r: RideRecord | null, format: (v: number) => string): string | null => (r === null ? null : format(r.value));

export class StatisticsPanel {
  private readonly body = byId('stats-body');

  /** Fills the panel; `profileOf` draws the elevation chart of the ride it is given. */
  render(
    counted: readonly Track[],
    summary: Summary,
    hidden: number,
    chartRide: Track | undefined,
    profileOf: (track: Track, columns: number) => Promise<TrackProfile>,
  ): void {
    if (counted.length === 0 && hidden === 0) {
      this.body.replaceChildren(h('div', { class: 'stats-empty' }, 'Load GPX files', h('br'), 'to see statistics.'));
      return;
    }
    const s = summary;
    const rows = [
      statRow('Rides', formatCount(s.rides)),
      statRow('Distance', formatKm(s.distance)),
      statRow('Moving time', or(s.movingTime, formatHours)),
      statRow('Elevation gain', or(s.elevationGain, formatMetres)),
      statRow('Average speed', or(s.avgSpeed, formatSpeed)),
      statRow('Max speed', or(s.maxSpeed, formatSpeed)),
      statRow('Longest ride', recordText(s.longest, formatKm), s.longest?.name),
      statRow('Biggest climb', recordText(s.biggestClimb, formatMetres), s.biggestClimb?.name),
      statRow('Active days', or(s.activeDays, formatCount)),
      statRow('First ride', or(s.first, formatDate)),
      statRow('Last ride', or(s.last, formatDate)),
    ];
    if (hidden > 0) {
      rows.push(statRow('Hidden, not counted', formatCount(hidden), 'Tracks hidden on the map are left out of every figure'));
    }
    const children: HTMLElement[] = [...rows];
    const elevationCanvas = chartRide ? h('canvas', { class: 'elevation-chart-canvas' }) : undefined;
    if (chartRide && elevationCanvas) {
      const title = chartTitle(`Elevation · ${chartRide.name}`);
      title.title = chartRide.name;
      children.push(title, elevationCanvas);
    }
    const months = monthlyColumns(counted);
    const monthCanvas = months.length ? h('canvas', { class: 'stats-month-canvas' }) : undefined;
    if (monthCanvas) children.push(chartTitle('Distance per month'), monthCanvas);
    this.body.replaceChildren(...children);

    if (chartRide && elevationCanvas) this.drawElevation(elevationCanvas, chartRide, profileOf);
    if (monthCanvas) {
      drawColumns(monthCanvas, {
        values: months.map((m) => m.distance),
        labels: months.map((m) => `${m.label} ${new Date(m.start * 1000).getFullYear()}`),
        format: formatKm,
        columnWidth: MONTH_COLUMN_W,
        height: CHART_H,
      });
    }
  }

  private drawElevation(canvas: HTMLCanvasElement, ride: Track, profileOf: (track: Track, columns: number) => Promise<TrackProfile>): void {
    const columns = Math.max(1, canvas.clientWidth || 228);
    profileOf(ride, columns).then(
      (profile) => {
        if (!canvas.isConnected) return;
        if (!profile.elevation.some(Number.isFinite)) {
          canvas.replaceWith(h('div', { class: 'stat-row' }, h('span', { class: 'stat-row-label' }, 'No elevation recorded'), h('span', { class: 'stat-row-value na' }, 'n/a')));
          return;
        }
        const columnAt = drawLine(canvas, { values: profile.elevation }, formatMetres);
        canvas.onmousemove = (event) => {
          const i = columnAt(event.offsetX);
          drawLine(canvas, { values: profile.elevation }, formatMetres);
          markColumn(canvas, i, profile.elevation.length);
          canvas.title = `${formatKm(profile.distance[i]!)}: ${formatMetres(profile.elevation[i]!)}`;
        };
        canvas.onmouseleave = () => drawLine(canvas, { values: profile.elevation }, formatMetres);
      },
      () => canvas.remove(),
    );
  }
}
