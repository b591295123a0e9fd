// Whether the base map's tiles can be reached. Offline, or with the tile server down, every tile
// fails and the map shows its plain background: the map then says so once, in a small note in its
// corner that stays while no tile arrives and goes with the first one that does, and tells its
// listener (the fog picks colours that read without tiles).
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
  const followed = new WeakSet<Leaflet.Layer>();
  const follow = (layer: Leaflet.Layer) => {
    if (!(layer instanceof L.TileLayer) || followed.has(layer)) return;
    followed.add(layer);
    layer.on('tileload', () => record('loaded'));
    layer.on('tileerror', () => record('failed'));
  };
  map.eachLayer(follow);
  map.on('layeradd', ({ layer }) => follow(layer));
}
