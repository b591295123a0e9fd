// The cell maps on the page: the three buttons of the tool stack's map-overlay group, their legends
// and one canvas layer per map, and the popup of a clicked cell. One map shows at a time: switching
// one on switches the other off.
//
// A map is computed when it is switched on and again, while it is on, after every change to the
// set of tracks or their visibility and whenever the fog has rebuilt its walks (new tracks walked,
// another hex size). Hidden tracks do not count. The figures read "-" until the map is computed;
// the end labels then show the scale's ends and keep them while the map is off.
//
// Map layers: above the fog and its highlights (350 to 356), below the hex grid (360) and the
// track lines (400); cells are filled at 60 % opacity without outlines, so the ground shows through.
import type * as Leaflet from 'leaflet';
import { byId, h } from '../../core/dom';
import type { PageEvents } from '../../core/events';
import type { Library } from '../../core/library';
import type { H3Api } from '../../hex/cells';
import { CellRasterizer } from '../../hex/draw';
import { valueColors, ValueRaster } from '../../hex/value-raster';
import type { HexWalks } from '../../hex/walk';
import { createHexCanvasLayer, FramePixels, hexPane, type HexCanvasLayer, type HexPainter } from '../../map/hex-layer';
import type { MapView } from '../../map/view';
import { figureTexts, formatMean, legendEnds, START_LABELS, VALUE_NAMES } from './format';
import { CELL_MAP_KINDS, computeCellMap, tracksThrough, type CellMap, type CellMapKind } from './model';

type Rgb = readonly [number, number, number];

const GREEN_TO_RED: readonly Rgb[] = [
  [0x22, 0xc5, 0x5e],
  [0x84, 0xcc, 0x16],
  [0xea, 0xb3, 0x08],
  [0xf9, 0x73, 0x16],
  [0xef, 0x44, 0x44],
];
const GREEN_TO_DARK_RED: readonly Rgb[] = [...GREEN_TO_RED.slice(0, 4), [0x99, 0x1b, 0x1b]];

/** The colour at `value` (0..1) of stops spread evenly from 0 to 1. */
export function rampColor(stops: readonly Rgb[], value: number): Rgb {
  const at = Math.min(1, Math.max(0, value)) * (stops.length - 1);
  const i = Math.min(stops.length - 2, Math.floor(at));
  const f = at - i;
  const [a, b] = [stops[i]!, stops[i + 1]!];
  return [Math.round(a[0] + f * (b[0] - a[0])), Math.round(a[1] + f * (b[1] - a[1])), Math.round(a[2] + f * (b[2] - a[2]))];
}

const CELL_ALPHA = 0.6;
const PANE_Z = 358;
// A popup names at most this many rides.
const POPUP_RIDES = 10;

/** A painter that fills the cells with data of the map in force, each in its colour. */
function cellMapPainter(source: () => CellMap | undefined, colors: Uint32Array): HexPainter {
  const raster = new ValueRaster(1, 1);
  const rasterizer = new CellRasterizer();
  const pixels = new FramePixels();
  return (frame) => {
    raster.resize(frame.width, frame.height);
    const map = source();
    let drawn = 0;
    if (map) {
      raster.useValues(map.positions);
      drawn = rasterizer.rasterize(raster, map.table, map.flags, frame);
    }
    raster.paint(pixels.of(frame), colors);
    pixels.put(frame);
    return drawn;
  };
}

/** One of the three maps as the markup calls it (`FREQ`, `SPEED`, `ELEV`). */
export class CellMapControl {
  private computed: CellMap | undefined;
  readonly layer: HexCanvasLayer | undefined;
  private readonly button: HTMLElement;
  private readonly legend: HTMLElement;

  constructor(
    readonly kind: CellMapKind,
    private readonly owner: CellMaps,
    L: typeof Leaflet | undefined,
    map: Leaflet.Map | undefined,
  ) {
    this.button = byId(`${kind}-toggle-btn`);
    this.legend = byId(`${kind}-legend`);
    // The legend stands beside its button, wherever the tool column has scrolled it to.
    const follow = () => {
      if (this.on) this.placeLegend();
    };
    document.addEventListener('scroll', follow, { capture: true, passive: true });
    window.addEventListener('resize', follow);
    const ramp = kind === 'elev' ? GREEN_TO_DARK_RED : GREEN_TO_RED;
    this.layer =
      L && map
        ? createHexCanvasLayer(L, cellMapPainter(() => this.computed, valueColors((v) => rampColor(ramp, v), CELL_ALPHA)), {
            pane: hexPane(map, 'cellPane', PANE_Z),
            className: `${kind}-cell-canvas`,
            tag: () => String(this.computed?.table.resolution ?? ''),
          })
        : undefined;
  }

  /** Switches the map on (and the others off) or off. */
  toggle(): void {
    this.owner.toggle(this.kind);
  }

  get on(): boolean {
    return this.button.classList.contains('active');
  }

  /** The map last computed (for tests and benchmarks). */
  get cellMap(): CellMap | undefined {
    return this.computed;
  }

  show(on: boolean): void {
    this.button.classList.toggle('active', on);
    this.legend.classList.toggle('visible', on);
    if (on) this.placeLegend();
    const map = this.owner.leafletMap;
    if (!this.layer || !map) return;
    if (on && !map.hasLayer(this.layer)) this.layer.addTo(map);
    else if (!on && map.hasLayer(this.layer)) this.layer.remove();
  }

  // Right of the tool column, centred on the button's height, kept inside the workspace.
  private placeLegend(): void {
    const frame = byId('workspace').getBoundingClientRect();
    const button = this.button.getBoundingClientRect();
    const column = (this.button.parentElement ?? this.button).getBoundingClientRect();
    const height = this.legend.offsetHeight;
    const top = button.top + button.height / 2 - height / 2 - frame.top;
    this.legend.style.top = `${Math.round(Math.max(0, Math.min(frame.height - height, top)))}px`;
    this.legend.style.left = `${Math.round(Math.max(button.right, column.right) - frame.left + 8)}px`;
  }

  /** Takes a newly computed map: redraws it and fills the legend. */
  update(cellMap: CellMap): void {
    this.computed = cellMap;
    this.layer?.redraw();
    const [min, max] = cellMap.figures.cells > 0 ? legendEnds(cellMap) : START_LABELS[this.kind];
    byId(`${this.kind}-leg-min`).textContent = min;
    byId(`${this.kind}-leg-max`).textContent = max;
    for (const [id, text] of Object.entries(figureTexts(cellMap.figures, this.kind))) byId(id).textContent = text;
  }
}

export class CellMaps {
  readonly controls: Readonly<Record<CellMapKind, CellMapControl>>;
  private active: CellMapKind | undefined;
  private source: HexWalks | undefined;
  private popup: Leaflet.Popup | undefined;

  constructor(
    private readonly library: Library,
    events: PageEvents,
    // Selects a track in the track list, as a click on its row does.
    private readonly selectTrack: (id: string) => void,
    private readonly mapView: MapView | undefined,
    private readonly L: typeof Leaflet | undefined,
    private readonly h3: Pick<H3Api, 'geoToH3'> | undefined,
  ) {
    const map = mapView?.map;
    this.controls = {
      freq: new CellMapControl('freq', this, L, map),
      speed: new CellMapControl('speed', this, L, map),
      elev: new CellMapControl('elev', this, L, map),
    };
    events.on('hex-walks', (walks) => {
      this.source = walks;
      this.recompute();
    });
    library.subscribe((change) => {
      if (change.kind !== 'color') this.recompute();
    });
    map?.on('click', (event: Leaflet.LeafletMouseEvent) => this.openPopup(event.latlng));
  }

  get leafletMap(): Leaflet.Map | undefined {
    return this.mapView?.map;
  }

  toggle(kind: CellMapKind): void {
    const on = this.active !== kind;
    this.popup?.remove();
    for (const other of CELL_MAP_KINDS) if (other !== kind) this.controls[other].show(false);
    this.active = on ? kind : undefined;
    // Computed first, so that the layer's first frame already shows the cells.
    if (on) this.recompute();
    this.controls[kind].show(on);
  }

  private visibleIds(): string[] {
    return this.library
      .tracks()
      .filter((t) => t.visible)
      .map((t) => t.id);
  }

  private recompute(): void {
    const kind = this.active;
    if (!kind || !this.source) return;
    this.popup?.remove();
    this.controls[kind].update(computeCellMap(kind, this.source, this.visibleIds()));
  }

  // The popup of the cell under a click: its value, its rides and their names.
  private openPopup(at: Leaflet.LatLng): void {
    const map = this.mapView?.map;
    const cellMap = this.active ? this.controls[this.active].cellMap : undefined;
    if (!map || !this.L || !this.h3 || !this.source || !cellMap || cellMap.table !== this.source.table) return;
    const position = at.wrap();
    const id = cellMap.table.idOf(this.h3.geoToH3(position.lat, position.lng, cellMap.table.resolution));
    if (id === undefined || cellMap.flags[id] !== 1) return;
    const rides = tracksThrough(this.source, this.visibleIds(), id);
    this.popup = this.L.popup({ className: 'cell-popup', maxWidth: 280 })
      .setLatLng(at)
      .setContent(this.popupContent(cellMap, id, rides))
      .openOn(map);
  }

  private popupContent(cellMap: CellMap, id: number, rides: readonly string[]): HTMLElement {
    const figure = (label: string, value: string) => h('div', { class: 'cell-popup-figure' }, h('span', {}, label), h('span', {}, value));
    const list = h('ul', { class: 'cell-popup-rides' });
    for (const trackId of rides.slice(0, POPUP_RIDES)) {
      const name = this.library.get(trackId)?.name ?? '';
      const button = h('button', { type: 'button', class: 'cell-popup-ride', title: name }, name);
      button.addEventListener('click', () => this.selectTrack(trackId));
      list.append(h('li', {}, button));
    }
    if (rides.length > POPUP_RIDES) list.append(h('li', { class: 'cell-popup-more' }, `and ${rides.length - POPUP_RIDES} more`));
    const kind = cellMap.kind;
    const value = kind === 'freq' ? [] : [figure(VALUE_NAMES[kind], formatMean(kind, cellMap.values[id]!))];
    return h('div', { class: 'cell-popup-body' }, ...value, figure('Rides', String(rides.length)), list);
  }
}
