// Whether the base map's tiles can be reached. Offline, or with the tile server down, every tile
// fails and the map shows its plain background: the map then says so once, in a small note in its
// corner that stays while no tile arrives and goes with the first one that does, and tells its
// listener (the fog picks colours that read without tiles). A tile that neither loads nor fails
// within a time-out counts as failed: a server that answers nothing is unreachable too.
import type * as Leaflet from 'leaflet';
import { h } from '../core/dom';

/** Failed tiles in a row, with none loaded in between, after which tiles count as unreachable. */
export const FAILURES_BEFORE_UNREACHABLE = 4;

export const TILES_UNREACHABLE_TEXT = 'Map tiles cannot be reached: tracks and overlays are shown without the map.';

/**
 * Tile outcomes, one at a time, to a verdict: unreachable after FAILURES_BEFORE_UNREACHABLE
 * failures in a row, reachable again with the next tile that loads. `record` returns the verdict
 * when it changes, else undefined.
 */
export class TileOutcomes {
  private failuresInRow = 0;
  private unreachable = false;

  get reachable(): boolean {
    return !this.unreachable;
  }

  record(outcome: 'loaded' | 'failed'): boolean | undefined {
    if (outcome === 'loaded') {
      this.failuresInRow = 0;
      if (!this.unreachable) return undefined;
      this.unreachable = false;
      return true;
    }
    this.failuresInRow++;
    if (this.unreachable || this.failuresInRow < FAILURES_BEFORE_UNREACHABLE) return undefined;
    this.unreachable = true;
    return false;
  }
}

/** How long a tile may take to load before it counts as failed. */
export const TILE_TIMEOUT_MS = 20_000;

/**
 * Tiles on their way: each that started must load or fail within TILE_TIMEOUT_MS, else it is
 * recorded as failed then; of its late outcome only a load counts (the server is slow, not gone).
 * A tile taken away before it loads (the map moved on) is forgotten.
 */
export class PendingTiles {
  private readonly timers = new Map<object, ReturnType<typeof setTimeout>>();
  private readonly late = new WeakSet<object>();

  constructor(private readonly record: (outcome: 'loaded' | 'failed') => void) {}

  started(tile: object): void {
    this.forget(tile);
    this.timers.set(
      tile,
      setTimeout(() => {
        this.timers.delete(tile);
        this.late.add(tile);
        this.record('failed');
      }, TILE_TIMEOUT_MS),
    );
  }

  ended(tile: object, outcome: 'loaded' | 'failed'): void {
    if (this.late.has(tile)) {
      this.late.delete(tile);
      if (outcome === 'loaded') this.record(outcome);
      return;
    }
    if (!this.timers.has(tile)) return;
    this.forget(tile);
    this.record(outcome);
  }

  forget(tile: object): void {
    clearTimeout(this.timers.get(tile));
    this.timers.delete(tile);
    this.late.delete(tile);
  }
}

/**
 * Follows the tiles of every tile layer put on the map and shows the note while they cannot be
 * reached; calls `onChange` with each new verdict.
 */
export function watchTileReachability(L: typeof Leaflet, map: Leaflet.Map, onChange: (reachable: boolean) => void): void {
  const outcomes = new TileOutcomes();
  const note = new (L.Control.extend({
    onAdd: () => h('div', { class: 'map-tiles-note', role: 'status' }, TILES_UNREACHABLE_TEXT),
  }))({ position: 'bottomright' });
  const record = (outcome: 'loaded' | 'failed') => {
    const verdict = outcomes.record(outcome);
    if (verdict === undefined) return;
    if (verdict) note.remove();
    else note.addTo(map);
    onChange(verdict);
  };
  const pending = new PendingTiles(record);
  const followed = new WeakSet<Leaflet.Layer>();
  const follow = (layer: Leaflet.Layer) => {
    if (!(layer instanceof L.TileLayer) || followed.has(layer)) return;
    followed.add(layer);
    layer.on('tileloadstart', ({ tile }: Leaflet.TileEvent) => pending.started(tile));
    layer.on('tileload', ({ tile }: Leaflet.TileEvent) => pending.ended(tile, 'loaded'));
    layer.on('tileerror', ({ tile }: Leaflet.TileErrorEvent) => pending.ended(tile, 'failed'));
    layer.on('tileunload', ({ tile }: Leaflet.TileEvent) => pending.forget(tile));
  };
  map.eachLayer(follow);
  map.on('layeradd', ({ layer }) => follow(layer));
}
