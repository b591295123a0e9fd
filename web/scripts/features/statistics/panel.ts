// The statistics panel `stats-sidebar`: totals, averages and records of the counted rides, the
// elevation chart of the selected ride (else the longest) and the distance per month.
import { byId, h } from '../../core/dom';
import { formatCount } from '../../core/format';
import { formatHours, formatKm, formatMetres, formatSpeed } from '../../rides/format';
import { formatDate } from '../../core/track-meta';
import type { Track } from '../../core/track';
import type { TrackProfile } from '../../engine/engine';
import { drawColumns, drawLine, markColumn } from '../../rides/series';
import { chartTitle, statRow } from '../../page/stat-rows';
import { KeptCanvases } from './kept-canvas';
import { monthlyColumns, type RideRecord, type Summary } from './model';

const MONTH_COLUMN_W = 19;
const CHART_H = 90;

const or = <T>(v: T | null, format: (v: T) => string): string | null => (v === null ? null : format(v));
const recordText = (r: RideRecord | null, format: (v: number) => string): string | null => (r === null ? null : format(r.value));

// The elevation chart as drawn: kept while the same ride with the same points is charted.
interface ElevationChart {
  readonly id: string;
  readonly points: Track['points'];
  readonly canvas: HTMLCanvasElement;
}

export class StatisticsPanel {
  private readonly body = byId('stats-body');
  private readonly canvases = new KeptCanvases();
  private elevation: ElevationChart | undefined;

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
      // the sensor totals only where some ride recorded them
      ...(s.avgHeartRate === null ? [] : [statRow('Average heart rate', `${Math.round(s.avgHeartRate)} bpm`)]),
      ...(s.avgPower === null ? [] : [statRow('Average power', `${Math.round(s.avgPower)} W`)]),
      ...(s.maxPower === null ? [] : [statRow('Max power', `${Math.round(s.maxPower)} W`)]),
      ...(s.work === null ? [] : [statRow('Work', `${formatCount(Math.round(s.work / 1000))} kJ`)]),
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
    const kept = this.elevation;
    let elevationCanvas: HTMLCanvasElement | undefined;
    if (chartRide) {
      const title = chartTitle(`Elevation · ${chartRide.name}`);
      // The ride's name is read whole, on as many lines as it takes.
      title.classList.add('named');
      if (chartRide.measures.maxElevation === null) {
        children.push(title, statRow('No elevation recorded', null));
      } else {
        elevationCanvas = kept?.id === chartRide.id && kept.points === chartRide.points ? kept.canvas : h('canvas', { class: 'elevation-chart-canvas' });
        children.push(title, elevationCanvas);
      }
    }
    const months = monthlyColumns(counted);
    if (months.length) {
      const chart = {
        values: months.map((m) => m.distance),
        labels: months.map((m) => `${m.label} ${new Date(m.start * 1000).getFullYear()}`),
        axis: months.map((m) => m.label),
        format: formatKm,
        columnWidth: MONTH_COLUMN_W,
        height: CHART_H,
      };
      const inputs = JSON.stringify([chart.values, chart.labels, chart.axis]);
      children.push(chartTitle('Distance per month'), this.canvases.canvas('months', inputs, 'stats-month-canvas', (c) => drawColumns(c, chart)));
    }
    this.body.replaceChildren(...children);

    if (chartRide && elevationCanvas && elevationCanvas !== kept?.canvas) {
      this.elevation = { id: chartRide.id, points: chartRide.points, canvas: elevationCanvas };
      this.drawElevation(elevationCanvas, chartRide, profileOf);
    }
  }

  private drawElevation(canvas: HTMLCanvasElement, ride: Track, profileOf: (track: Track, columns: number) => Promise<TrackProfile>): void {
    const columns = Math.max(1, canvas.clientWidth || 228);
    profileOf(ride, columns).then(
      (profile) => {
        const columnAt = drawLine(canvas, { values: profile.elevation }, formatMetres);
        canvas.onmousemove = (event) => {
          const i = columnAt(event.offsetX);
          drawLine(canvas, { values: profile.elevation }, formatMetres);
          markColumn(canvas, i, profile.elevation.length);
          canvas.title = `${formatKm(profile.distance[i]!)}: ${formatMetres(profile.elevation[i]!)}`;
        };
        canvas.onmouseleave = () => drawLine(canvas, { values: profile.elevation }, formatMetres);
      },
      () => {
        // Drawn afresh at the next redraw.
        if (this.elevation?.canvas === canvas) this.elevation = undefined;
        canvas.remove();
      },
    );
  }
}
