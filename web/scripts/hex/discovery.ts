// The discovered hexes at one resolution: the union of the hexes of every counted track, each hex
// with its discovery time (the earliest time any track was in it), the figures over them (count,
// area, tracks counted, largest cluster) and, for a time range, the visited and the new hexes.
// Per-track walks are kept, so adding a track merges only its hexes and removing one re-merges
// from the kept walks without walking anything again. Pure: no DOM.
import { grown, vertexKey, type CellTable } from './cells';
import { NumberIndex } from './number-index';
import type { TrackHexes } from './walk';
import { rangeCountsUntimed, rangeHolds, rangeMeets, type TimeRange } from '../core/time-range';

/** The hexes of a time range, as flags by cell id and as figures. */
export interface RangeHexes {
  readonly range: TimeRange;
  /** Hexes passed in the range by at least one track (1), by cell id. */
  readonly visited: Uint8Array;
  /** Visited hexes first discovered in the range: no track had passed them before. */
  readonly fresh: Uint8Array;
  readonly visitedCount: number;
  readonly freshCount: number;
  /** Tracks with at least one point in the range. */
  readonly tracks: number;
  readonly freshAreaKm2: number;
}

export class HexDiscovery {
  private readonly walks = new Map<string, TrackHexes>();
  private readonly merged = new Set<string>();
  /** 1 for every discovered hex, by cell id (the array may be longer than the table). */
  discovered = new Uint8Array(0);
  /** Discovery time by cell id: earliest known time, NaN when only untimed tracks passed it. */
  discoveryTime = new Float64Array(0);
  /** Discovered cell ids, in the order they were discovered. */
  discoveredIds: number[] = [];
  areaKm2 = 0;
  /** Increases whenever the discovered set changes, so drawings know when to redo their work. */
  version = 0;
  /**
   * By outline vertex slot of the table (vertexStart + k, for the edge from vertex k to k + 1):
   * the discovered hex across that edge, -1 when none is known. Filled as hexes are linked, so
   * that drawing can leave out the edges between two hexes it fills (they would cancel anyway).
   */
  across = new Int32Array(0);
  // Largest cluster: union-find over discovered hexes joined through shared edges, linked in
  // slices; hexes still to link wait in `unlinked`. An edge is known by the key of its midpoint,
  // the same for both hexes; `atEdge` holds, for edges met once so far, cell id × 16 + edge index
  // (an edge joins two hexes, so it leaves once the second meets it).
  private readonly atEdge = new NumberIndex();
  private parent = new Int32Array(0);
  private clusterSize = new Int32Array(0);
  private unlinked: number[] = [];
  private largest = 0;

  constructor(readonly table: CellTable) {}

  get count(): number {
    return this.discoveredIds.length;
  }

  /** Tracks that discovered at least one hex. */
  get tracksCounted(): number {
    let n = 0;
    for (const id of this.merged) if (this.walks.get(id)!.cells.length > 0) n++;
    return n;
  }

  /** The kept walks, by track id (for views that count the same hexes in their own way). */
  get trackWalks(): ReadonlyMap<string, TrackHexes> {
    return this.walks;
  }

  hasTrack(trackId: string): boolean {
    return this.walks.has(trackId);
  }

  setTrack(trackId: string, hexes: TrackHexes): void {
    this.walks.set(trackId, hexes);
  }

  /**
   * Brings the discovered set in line with the tracks named (all loaded tracks whose walks are
   * kept): tracks added since the last call are merged in; when one has gone, everything is merged
   * afresh from the kept walks. Returns whether the set changed.
   */
  sync(trackIds: readonly string[]): boolean {
    const wanted = new Set(trackIds.filter((id) => this.walks.has(id)));
    for (const id of this.walks.keys()) if (!wanted.has(id)) this.walks.delete(id);
    const gone = [...this.merged].some((id) => !wanted.has(id));
    if (gone) this.reset();
    let changed = gone;
    for (const id of wanted) {
      if (this.merged.has(id)) continue;
      this.merge(this.walks.get(id)!);
      this.merged.add(id);
      changed = true;
    }
    if (changed) this.version++;
    return changed;
  }

  private reset(): void {
    this.merged.clear();
    this.discovered = new Uint8Array(this.table.size);
    this.discoveryTime = new Float64Array(this.table.size);
    this.discoveredIds = [];
    this.areaKm2 = 0;
    this.parent = new Int32Array(0);
    this.clusterSize = new Int32Array(0);
    this.unlinked = [];
    this.atEdge.clear();
    this.across = new Int32Array(0);
    this.largest = 0;
  }

  private merge(hexes: TrackHexes): void {
    const size = this.table.size;
    if (this.discovered.length < size) {
      this.discovered = grown(this.discovered, size);
      this.discoveryTime = grown(this.discoveryTime, size);
    }
    const { cells, firstTime } = hexes;
    for (let k = 0; k < cells.length; k++) {
      const id = cells[k];
      const t = firstTime[k];
      if (this.discovered[id] === 0) {
        this.discovered[id] = 1;
        this.discoveryTime[id] = t;
        this.discoveredIds.push(id);
        this.areaKm2 += this.table.areaKm2[id];
        this.unlinked.push(id);
      } else {
        const known = this.discoveryTime[id];
        if (Number.isNaN(known) || t < known) this.discoveryTime[id] = t;
      }
    }
  }

  /** Size of the largest cluster; undefined while some hexes are not linked yet. */
  get largestCluster(): number | undefined {
    return this.unlinked.length > 0 ? undefined : this.largest;
  }

  /**
   * Links hexes into clusters until done or until `stop()` says so (checked every few hundred
   * hexes). Returns true when every discovered hex is linked.
   */
  linkClusters(stop: () => boolean = () => false): boolean {
    const size = this.table.size;
    if (this.parent.length < size) {
      const old = this.parent.length;
      this.parent = grown(this.parent, size);
      this.clusterSize = grown(this.clusterSize, size);
      for (let i = old; i < this.parent.length; i++) this.parent[i] = -1;
    }
    if (this.across.length < this.table.vertexTotal) {
      const old = this.across.length;
      this.across = grown(this.across, this.table.vertexTotal);
      this.across.fill(-1, old);
    }
    const { vx, vy, vertexStart, vertexCount } = this.table;
    const across = this.across;
    let done = 0;
    while (this.unlinked.length > 0) {
      const id = this.unlinked.pop()!;
      this.activate(id);
      const start = vertexStart[id];
      const n = vertexCount[id];
      for (let k = 0; k < n; k++) {
        const j = k + 1 === n ? 0 : k + 1;
        const key = vertexKey((vx[start + k] + vx[start + j]) / 2, (vy[start + k] + vy[start + j]) / 2);
        const other = this.atEdge.get(key);
        if (other < 0) {
          this.atEdge.set(key, id * 16 + k);
          continue;
        }
        const otherId = Math.floor(other / 16);
        if (otherId === id) continue;
        this.atEdge.delete(key);
        across[start + k] = otherId;
        across[vertexStart[otherId] + (other % 16)] = id;
        this.union(id, otherId);
      }
      if (++done % 1024 === 0 && stop()) break;
    }
    return this.unlinked.length === 0;
  }

  private activate(id: number): void {
    if (this.parent[id] >= 0) return;
    this.parent[id] = id;
    this.clusterSize[id] = 1;
    if (this.largest < 1) this.largest = 1;
  }

  private root(id: number): number {
    let r = id;
    while (this.parent[r] !== r) r = this.parent[r];
    // Path compression.
    while (this.parent[id] !== r) {
      const next = this.parent[id];
      this.parent[id] = r;
      id = next;
    }
    return r;
  }

  private union(a: number, b: number): void {
    let ra = this.root(a);
    let rb = this.root(b);
    if (ra === rb) return;
    if (this.clusterSize[ra] < this.clusterSize[rb]) [ra, rb] = [rb, ra];
    this.parent[rb] = ra;
    this.clusterSize[ra] += this.clusterSize[rb];
    if (this.clusterSize[ra] > this.largest) this.largest = this.clusterSize[ra];
  }

  /** The visited and new hexes of the range, over the merged tracks. */
  rangeHexes(range: TimeRange): RangeHexes {
    const size = this.discovered.length;
    if (rangeCountsUntimed(range)) {
      // All time: every discovered hex was visited, and each was new when first passed.
      const all = this.discovered.slice();
      return {
        range,
        visited: all,
        fresh: all,
        visitedCount: this.count,
        freshCount: this.count,
        tracks: this.tracksCounted,
        freshAreaKm2: this.areaKm2,
      };
    }
    const visited = new Uint8Array(size);
    const fresh = new Uint8Array(size);
    let visitedCount = 0;
    let freshCount = 0;
    let freshAreaKm2 = 0;
    let tracks = 0;
    for (const trackId of this.merged) {
      const { visitCell, visitFirst, visitLast } = this.walks.get(trackId)!;
      let inRange = false;
      for (let v = 0; v < visitCell.length; v++) {
        if (!rangeMeets(range, visitFirst[v], visitLast[v])) continue;
        inRange = true;
        const id = visitCell[v];
        if (visited[id] === 1) continue;
        visited[id] = 1;
        visitedCount++;
        if (rangeHolds(range, this.discoveryTime[id])) {
          fresh[id] = 1;
          freshCount++;
          freshAreaKm2 += this.table.areaKm2[id];
        }
      }
      if (inRange) tracks++;
    }
    return { range, visited, fresh, visitedCount, freshCount, tracks, freshAreaKm2 };
  }

  /**
   * Ground area (km²) of the discovered hexes whose centres lie in the Mercator box (x may run
   * past 0 or 1 for a view across the antimeridian); for the share of the map view discovered.
   */
  areaInBox(minX: number, minY: number, maxX: number, maxY: number): number {
    const t = this.table;
    if (maxX - minX >= 1) {
      // The view shows the whole width of the world (and copies of it): count each hex once.
      minX = 0;
      maxX = 1;
    }
    let area = 0;
    for (let copy = Math.floor(minX); copy <= Math.floor(maxX); copy++) {
      for (const bucket of t.buckets) {
        if (bucket.maxX + copy < minX || bucket.minX + copy > maxX || bucket.maxY < minY || bucket.minY > maxY) continue;
        const inside = bucket.minX + copy >= minX && bucket.maxX + copy <= maxX && bucket.minY >= minY && bucket.maxY <= maxY;
        for (const id of bucket.ids) {
          if (this.discovered[id] !== 1) continue;
          if (inside) {
            area += t.areaKm2[id];
            continue;
          }
          const x = t.centerX[id] + copy;
          const y = t.centerY[id];
          if (x >= minX && x <= maxX && y >= minY && y <= maxY) area += t.areaKm2[id];
        }
      }
    }
    return area;
  }
}
