// The track details flyout `track-detail-flyout`: one Track's figures, its elevation and speed over
// distance (drawn from the engine's profile, one column per canvas pixel) and a line on the data's
// quality. Hovering a chart marks the place on the map. The flyout follows the Track's colour and
// surface result while it is open, and closes when the Track is removed.
import type * as Leaflet from 'leaflet';
import { byId, h } from '../../core/dom';
import { formatKm, formatMetres, formatSpeed } from '../../rides/format';
import type { Library, LibraryChange } from '../../core/library';
import type { ChannelName, Track } from '../../core/track';
import type { Engine, TrackProfile, TrackQuality } from '../../engine/engine';
import type { MapView } from '../../map/view';
import { drawLine, markColumn, type LineChart } from '../../rides/series';
import { chartTitle, statRow } from '../../page/stat-rows';
import { CHANNEL_DISPLAY, channelFigures, qualityLine, trackFigures } from './model';

interface Analysis {
  readonly points: Track['points'];
  readonly columns: number;
  readonly profile: TrackProfile;
  readonly quality: TrackQuality;
}

const CHART_COLUMNS_FALLBACK = 226;

export class TrackFlyout {
  private readonly flyout = byId('track-detail-flyout');
  private readonly title = byId('track-flyout-title');
  private readonly body = byId('track-flyout-body');
  private shown: string | undefined;
  private analysis: Analysis | undefined;
  private marker: Leaflet.CircleMarker | undefined;
  private bodyWidth = 0;
  private resizeFrame = 0;

  constructor(
    private readonly library: Library,
    private readonly engine: Promise<Engine>,
    private readonly mapView: MapView | undefined,
    private readonly L: typeof Leaflet | undefined,
  ) {
    library.subscribe((change) => this.onLibraryChange(change));
    // The charts hold one column per pixel: when the flyout changes width (a narrow window spans
    // it across the workspace), they are drawn again at the new width.
    new ResizeObserver(() => {
      const width = this.body.clientWidth;
      if (width === this.bodyWidth) return;
      this.bodyWidth = width;
      this.resizeFrame ||= requestAnimationFrame(() => {
        this.resizeFrame = 0;
        const track = this.shown === undefined ? undefined : this.library.get(this.shown);
        if (track) this.render(track);
      });
    }).observe(this.body);
  }

  /** The Track shown, while the flyout is open. */
  get trackId(): string | undefined {
    return this.shown;
  }

  open(id: string): void {
    const track = this.library.get(id);
    if (!track) return;
    this.shown = id;
    this.flyout.classList.add('visible');
    this.render(track);
  }

  close(): void {
    this.shown = undefined;
    this.analysis = undefined;
    this.flyout.classList.remove('visible');
    this.body.replaceChildren();
    this.title.textContent = '';
    this.unmark();
  }

  private onLibraryChange(change: LibraryChange): void {
    if (!this.shown) return;
    const track = this.library.get(this.shown);
    if (!track) this.close();
    else if (change.ids.includes(this.shown) || change.kind === 'cleared' || change.kind === 'replaced') this.render(track);
  }

  private render(track: Track): void {
    this.title.textContent = track.name;
    this.title.title = track.name;
    this.flyout.style.setProperty('--track-color', track.color);

    const rows = trackFigures(track).map((r) => statRow(r.label, r.value, r.tooltip));
    const quality = h('div', { class: 'track-flyout-quality' }, 'Checking the recording…');
    const elevation = h('canvas', { class: 'elevation-chart-canvas' });
    const speed = h('canvas', { class: 'elevation-chart-canvas track-speed-canvas' });
    this.body.replaceChildren(
      ...rows,
      chartTitle('Data quality'),
      quality,
      chartTitle('Elevation over distance'),
      elevation,
      chartTitle('Speed over distance'),
      speed,
    );

    const columns = Math.round(elevation.clientWidth) || CHART_COLUMNS_FALLBACK;
    const id = track.id;
    this.analyse(track, columns).then(
      (analysis) => {
        if (this.shown !== id || !elevation.isConnected) return;
        quality.textContent = qualityLine(analysis.quality);
        // The charts' ranges are the ride's own lowest, highest and top speed, as the rows above say.
        const m = track.measures;
        this.drawChart(elevation, analysis.profile, { values: analysis.profile.elevation, lo: m.minElevation, hi: m.maxElevation }, formatMetres, 'No elevations recorded');
        this.drawChart(speed, analysis.profile, { values: analysis.profile.speed, hi: m.maxSpeed }, formatSpeed, 'No times recorded');
        this.showChannels(analysis.profile, speed);
      },
      (error: unknown) => {
        if (this.shown === id) quality.textContent = `The charts could not be drawn: ${String(error)}`;
      },
    );
  }

  // The figures and a chart of each channel the Track recorded, after its speed chart.
  private showChannels(profile: TrackProfile, after: Element): void {
    const rows = channelFigures(profile).map((r) => statRow(r.label, r.value, r.tooltip));
    const charts = (Object.keys(CHANNEL_DISPLAY) as ChannelName[]).flatMap((name) => {
      const channel = profile.channels[name];
      if (!channel) return [];
      const { label, format } = CHANNEL_DISPLAY[name];
      const canvas = h('canvas', { class: "elevation-chart-canvas track-channel-canvas", 'data-channel': name });
      return [{ title: chartTitle(`${label} over distance`), canvas, values: channel.values, format, label }];
    });
    const anchor = after.isConnected ? after : this.body.lastElementChild;
    const nodes = [...rows, ...charts.flatMap((c) => [c.title, c.canvas])];
    if (anchor) anchor.after(...nodes);
    else this.body.append(...nodes);
    for (const c of charts) this.drawChart(c.canvas, profile, { values: c.values }, c.format, `No ${c.label.toLowerCase()} recorded`);
  }

  // The engine's profile of the Track, kept while the same points are shown at the same width.
  private async analyse(track: Track, columns: number): Promise<Analysis> {
    const kept = this.analysis;
    if (kept && kept.points === track.points && kept.columns === columns) return kept;
    const { profile, quality } = (await this.engine).trackProfile(track.points, columns);
    this.analysis = { points: track.points, columns, profile, quality };
    return this.analysis;
  }

  private drawChart(canvas: HTMLCanvasElement, profile: TrackProfile, series: Omit<LineChart, 'color'> & { values: Float64Array }, format: (v: number) => string, none: string): void {
    const { values } = series;
    if (!values.some(Number.isFinite)) {
      canvas.replaceWith(h('div', { class: 'stat-row' }, h('span', { class: 'stat-row-label' }, none), h('span', { class: 'stat-row-value na' }, 'n/a')));
      return;
    }
    const color = this.flyout.style.getPropertyValue('--track-color') || undefined;
    const draw = () => drawLine(canvas, { ...series, ...(color ? { color } : {}) }, format);
    const columnAt = draw();
    canvas.onmousemove = (event) => {
      const i = columnAt(event.offsetX);
      draw();
      markColumn(canvas, i, values.length);
      canvas.title = `${formatKm(profile.distance[i]!)}: ${Number.isFinite(values[i]!) ? format(values[i]!) : 'n/a'}`;
      this.mark(profile.lat[i]!, profile.lon[i]!);
    };
    canvas.onmouseleave = () => {
      draw();
      this.unmark();
    };
  }

  // The place under the pointer, on the map.
  private mark(lat: number, lon: number): void {
    const map = this.mapView?.map;
    if (!map || !this.L || !Number.isFinite(lat) || !Number.isFinite(lon)) return;
    this.marker ??= this.L.circleMarker([lat, lon], { radius: 6, color: '#fff', weight: 2, fillColor: '#ef4444', fillOpacity: 1, interactive: false });
    this.marker.setLatLng([lat, lon]);
    if (!map.hasLayer(this.marker)) this.marker.addTo(map);
  }

  private unmark(): void {
    this.marker?.remove();
  }
}
