// The one map: Leaflet with the chosen base style and the line of every visible Track (drawn by
// TrackLines) in each Track's colour at the shared width. Other layers (fog, cells, points of
// interest) are added to `map` by their own modules.
import type * as Leaflet from 'leaflet';
import { leaflet } from '../core/libraries';
import { findMapStyle, DEFAULT_MAP_STYLE, type MapStyle } from './styles';
import type { Library, LibraryChange } from '../core/library';
import { LINE_TOLERANCE_PX, segmentViews, type LineLevels, type TrackPoints } from '../core/track';
import { boundsUnion, type GeoBounds } from './line-tiles';
import { TrackLines } from './track-lines';

export const DEFAULT_TRACK_WIDTH = 3.5;

// The engine's line levels of a Track's points at a pixel tolerance.
export type LineLeveller = (points: TrackPoints, tolerancePx: number) => LineLevels;

// A Track's line as the map draws it.
export interface DrawnLine {
  readonly color: string;
  readonly weight: number;
  readonly bounds: GeoBounds;
}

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
  private readonly lines: TrackLines;
  private base: Leaflet.TileLayer | undefined;
  private styleId = '';
  private width = DEFAULT_TRACK_WIDTH;
  // The fit that follows loading, until it has been made.
  private fitting: Promise<void> = Promise.resolve();
  private resizeFrame = 0;
  // The selected Track's line, drawn again over the others inside a white outline.
  private marked: { id: string; layer: Leaflet.LayerGroup } | undefined;

  constructor(
    container: HTMLElement,
    private readonly library: Library,
    lineLevels: LineLeveller,
    private readonly covered: () => MapInsets = () => ({ top: 0, right: 0, bottom: 0, left: 0 }),
  ) {
    this.map = this.L.map(container, { center: [50, 10], zoom: 5, zoomControl: true, worldCopyJump: true });
    this.setBaseStyle(DEFAULT_MAP_STYLE);
    this.lines = new TrackLines(this.L, (track) => lineLevels(track.points, LINE_TOLERANCE_PX), this.width);
    this.lines.layer.addTo(this.map);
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

  // The map's container has changed size: the map measures it again before the next frame (once,
  // however often it is told), rather than laying out the page on the spot.
  resized(): void {
    if (this.resizeFrame !== 0) return;
    this.resizeFrame = requestAnimationFrame(() => {
      this.resizeFrame = 0;
      this.map.invalidateSize();
    });
  }

  setTrackWidth(width: number): void {
    if (width === this.width) return;
    this.width = width;
    this.lines.setWidth(width);
    this.markTrack(this.marked?.id);
  }

  /** Marks the Track's line among the others (none when undefined or while it is hidden). */
  markTrack(id: string | undefined): void {
    this.marked?.layer.remove();
    this.marked = undefined;
    const track = id === undefined ? undefined : this.library.get(id);
    if (!track?.visible) {
      if (id !== undefined && track) this.marked = { id, layer: this.L.layerGroup() };
      return;
    }
    const segments = segmentViews(track.points).map((s) => Array.from(s.lat, (lat, i): [number, number] => [lat, s.lon[i]!]));
    const style = { interactive: false, lineCap: 'round', lineJoin: 'round' } as const;
    this.marked = {
      id: track.id,
      layer: this.L.layerGroup([
        this.L.polyline(segments, { ...style, color: '#ffffff', weight: this.width + 5, opacity: 0.95 }),
        this.L.polyline(segments, { ...style, color: track.color, weight: this.width + 1, opacity: 1 }),
      ]).addTo(this.map),
    };
  }

  /** The Track whose line is marked, if any. */
  get markedTrack(): string | undefined {
    return this.marked?.id;
  }

  // Moves the map to show the Tracks (all visible ones when none are named).
  fitTracks(ids?: readonly string[], animate = true): void {
    const chosen = ids ?? this.library.tracks().map((t) => t.id);
    let bounds: GeoBounds | undefined;
    for (const id of chosen) {
      const line = this.lineOf(id);
      if (line) bounds = bounds ? boundsUnion(bounds, line.bounds) : line.bounds;
    }
    if (!bounds) return;
    // Fit into the part of the map that nothing covers; where that part is too small to hold
    // anything, into the whole map.
    const size = this.map.getSize();
    let { top, right, bottom, left } = this.covered();
    if (size.x - left - right < 4 * FIT_MARGIN_PX) left = right = 0;
    if (size.y - top - bottom < 4 * FIT_MARGIN_PX) top = bottom = 0;
    this.map.fitBounds(this.L.latLngBounds([bounds.south, bounds.west], [bounds.north, bounds.east]), {
      paddingTopLeft: [left + FIT_MARGIN_PX, top + FIT_MARGIN_PX],
      paddingBottomRight: [right + FIT_MARGIN_PX, bottom + FIT_MARGIN_PX],
      maxZoom: 16,
      animate,
    });
  }

  /** Draws only the lines of these Tracks (a search in the track list), or all when undefined. */
  showOnly(ids: ReadonlySet<string> | undefined): void {
    this.lines.showOnly(ids);
  }

  // The line of a visible Track once it is ready to be drawn (for tests and for modules that
  // highlight).
  lineOf(id: string): DrawnLine | undefined {
    const track = this.library.get(id);
    const bounds = this.lines.boundsOf(id);
    if (!track?.visible || !bounds) return undefined;
    return { color: track.color, weight: this.width, bounds };
  }

  // Resolves once every line is ready, the map fitted to what was loaded and its tiles drawn.
  async linesDrawn(): Promise<void> {
    await this.lines.idle();
    await this.fitting;
    await this.lines.idle();
  }

  // The Tracks drawn into the map's tiles at its zoom level (those around the view included).
  drawnTrackIds(): string[] {
    return [...this.lines.drawnIds(Math.round(this.map.getZoom()))];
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

  // The same change may show or hide the track list and so resize the map: fit once the lines
  // are ready and the page has been laid out again (at once: the tiles of the view drawn once).
  private fitOnceLaidOut(ids?: readonly string[]): void {
    this.fitting = this.lines.idle().then(
      () =>
        new Promise<void>((resolve) =>
          requestAnimationFrame(() => {
            this.map.invalidateSize({ pan: false });
            this.fitTracks(ids, false);
            resolve();
          }),
        ),
    );
  }

  private onLibraryChange(change: LibraryChange): void {
    const marked = this.marked?.id;
    if (marked !== undefined && (change.kind === 'cleared' || change.kind === 'replaced' || change.ids.includes(marked))) this.markTrack(marked);
    switch (change.kind) {
      case 'added':
        this.lines.add(change.ids.map((id) => this.library.get(id)!));
        this.fitOnceLaidOut(change.ids);
        break;
      case 'color':
      case 'visibility':
        this.lines.restyle(change.ids);
        break;
      case 'removed':
        this.lines.remove(change.ids);
        break;
      case 'cleared':
      case 'replaced':
        this.lines.reset(this.library.tracks());
        if (change.kind === 'replaced') this.fitOnceLaidOut();
        break;
    }
  }
}
