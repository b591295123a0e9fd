// The one map: Leaflet with the chosen base style and one line per visible Track, all on one
// canvas renderer, in each Track's colour at the shared width. Other layers (fog, cells, points
// of interest) are added to `map` by their own modules.
import type * as Leaflet from 'leaflet';
import { leaflet } from '../core/libraries';
import { findMapStyle, DEFAULT_MAP_STYLE, type MapStyle } from './styles';
import type { Library, LibraryChange } from '../core/library';
import type { Track, TrackPoints } from '../core/track';

export const DEFAULT_TRACK_WIDTH = 3.5;

// Indices of the points worth drawing (the lines simplified for display), ascending; every
// segment's first and last points are among them.
export type LineSimplifier = (points: TrackPoints) => Uint32Array;

// How far in from each edge of the map other parts of the page cover it, in pixels.
export interface MapInsets {
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
  readonly left: number;
}

// The margin kept around fitted tracks inside the part of the map that is not covered.
const FIT_MARGIN_PX = 30;

export class MapView {
  readonly map: Leaflet.Map;
  private readonly L = leaflet();
  private readonly renderer: Leaflet.Canvas;
  private readonly lines = new Map<string, Leaflet.Polyline>();
  private base: Leaflet.TileLayer | undefined;
  private styleId = '';
  private width = DEFAULT_TRACK_WIDTH;

  constructor(
    container: HTMLElement,
    private readonly library: Library,
    private readonly simplify: LineSimplifier,
    private readonly covered: () => MapInsets = () => ({ top: 0, right: 0, bottom: 0, left: 0 }),
  ) {
    this.map = this.L.map(container, { center: [50, 10], zoom: 5, zoomControl: true, worldCopyJump: true });
    this.renderer = this.L.canvas({ padding: 0.5 });
    this.setBaseStyle(DEFAULT_MAP_STYLE);
    library.subscribe((change) => this.onLibraryChange(change));
  }

  get baseStyle(): string {
    return this.styleId;
  }

  get trackWidth(): number {
    return this.width;
  }

  // Puts the style's tiles on the map in place of the previous base layer; other layers stay.
  setBaseStyle(id: string): void {
    const style = findMapStyle(id);
    if (!style || id === this.styleId) return;
    this.base?.remove();
    this.base = this.tileLayer(style).addTo(this.map);
    this.base.bringToBack();
    this.map.getContainer().classList.toggle('map-dark', style.dark === true);
    this.styleId = id;
  }

  setTrackWidth(width: number): void {
    this.width = width;
    for (const line of this.lines.values()) line.setStyle({ weight: width });
  }

  // Moves the map to show the Tracks (all visible ones when none are named).
  fitTracks(ids?: readonly string[]): void {
    const chosen = ids ? ids.map((id) => this.lines.get(id)) : [...this.lines.values()];
    let bounds: Leaflet.LatLngBounds | undefined;
    for (const line of chosen) {
      if (!line) continue;
      const b = line.getBounds();
      if (!b.isValid()) continue;
      bounds = bounds ? bounds.extend(b) : this.L.latLngBounds(b.getSouthWest(), b.getNorthEast());
    }
    if (!bounds) return;
    // Fit into the part of the map that nothing covers; where that part is too small to hold
    // anything, into the whole map.
    const size = this.map.getSize();
    let { top, right, bottom, left } = this.covered();
    if (size.x - left - right < 4 * FIT_MARGIN_PX) left = right = 0;
    if (size.y - top - bottom < 4 * FIT_MARGIN_PX) top = bottom = 0;
    this.map.fitBounds(bounds, {
      paddingTopLeft: [left + FIT_MARGIN_PX, top + FIT_MARGIN_PX],
      paddingBottomRight: [right + FIT_MARGIN_PX, bottom + FIT_MARGIN_PX],
      maxZoom: 16,
    });
  }

  private tileLayer(style: MapStyle): Leaflet.TileLayer {
    const { url, maxZoom, attribution } = style.source;
    const subdomains = 'subdomains' in style.source ? style.source.subdomains : undefined;
    return this.L.tileLayer(url, {
      maxZoom,
      attribution,
      // Tile servers refuse requests that carry no usable referrer.
      referrerPolicy: 'strict-origin-when-cross-origin',
      ...(subdomains ? { subdomains } : {}),
    });
  }

  // The same change may show or hide the track list and so resize the map: fit once the page
  // has been laid out again.
  private fitOnceLaidOut(ids?: readonly string[]): void {
    requestAnimationFrame(() => {
      this.map.invalidateSize({ pan: false });
      this.fitTracks(ids);
    });
  }

  private onLibraryChange(change: LibraryChange): void {
    switch (change.kind) {
      case 'added':
        change.ids.forEach((id) => this.syncLine(id));
        this.fitOnceLaidOut(change.ids);
        break;
      case 'color':
      case 'visibility':
        change.ids.forEach((id) => this.syncLine(id));
        break;
      case 'removed':
        change.ids.forEach((id) => this.removeLine(id));
        break;
      case 'cleared':
      case 'replaced':
        [...this.lines.keys()].forEach((id) => this.removeLine(id));
        this.library.tracks().forEach((t) => this.syncLine(t.id));
        if (change.kind === 'replaced') this.fitOnceLaidOut();
        break;
    }
  }

  // Brings the Track's line in line with the Track: drawn when visible, in its colour.
  private syncLine(id: string): void {
    const track = this.library.get(id);
    const line = this.lines.get(id);
    if (!track || !track.visible) {
      this.removeLine(id);
      return;
    }
    if (line) {
      line.setStyle({ color: track.color, weight: this.width });
      return;
    }
    this.lines.set(id, this.createLine(track).addTo(this.map));
  }

  private removeLine(id: string): void {
    this.lines.get(id)?.remove();
    this.lines.delete(id);
  }

  private createLine(track: Track): Leaflet.Polyline {
    // One part per segment of two points or more (a single point draws nothing).
    const { lat, lon, segmentStarts } = track.points;
    const keep = this.simplify(track.points);
    const parts: [number, number][][] = [];
    let part: [number, number][] = [];
    let segment = 0;
    for (const i of keep) {
      if (i >= segmentStarts[segment + 1]!) {
        if (part.length > 1) parts.push(part);
        part = [];
        while (i >= segmentStarts[segment + 1]!) segment++;
      }
      part.push([lat[i]!, lon[i]!]);
    }
    if (part.length > 1) parts.push(part);
    return this.L.polyline(parts, {
      renderer: this.renderer,
      color: track.color,
      weight: this.width,
      opacity: 0.9,
      lineCap: 'round',
      lineJoin: 'round',
      interactive: false,
      className: `track-line track-line-${track.id}`,
    });
  }

  // The line drawn for a Track, if it is on the map (for tests and for modules that highlight).
  lineOf(id: string): Leaflet.Polyline | undefined {
    return this.lines.get(id);
  }
}
