// Page events: how views and features tell each other what happened without importing each other.
// Each event's payload type is declared here, so a feature that listens knows what it gets.
import type { CustomDays, TimeRangeKind } from './time-range';

// What the fog of war has discovered, announced after every rebuild of its hexes.
export interface HexDiscoverySummary {
  readonly resolution: number; // H3 resolution of the hexes
  // Discovered hexes and their area.
  readonly hexes: number;
  readonly areaKm2: number;
  // When each discovered hex was first reached, in seconds since the Unix epoch (NaN for hexes
  // reached only by untimed tracks), in no particular order.
  readonly firstSeen: Float64Array;
}

// The fog of war's controls and figures, announced whenever either changes: for views that
// repeat them (the bottom stats bar).
export interface FogSummary {
  readonly resolution: number; // H3 resolution chosen
  readonly range: TimeRangeKind;
  readonly custom: CustomDays;
  readonly showVisited: boolean;
  readonly showNew: boolean;
  readonly tracksLoaded: number;
  // Absent while no figures match the loaded tracks and the resolution (being rebuilt, or no hex
  // library).
  readonly figures?: {
    readonly discovered: number;
    readonly areaKm2: number;
    readonly tracksCounted: number;
    readonly largestCluster: number | undefined; // undefined while it is worked out
    readonly visited: number; // hexes of the time range
    readonly fresh: number;
    readonly tracksInRange: number;
    readonly freshAreaKm2: number;
  };
}

// A Track picked in the track list.
export interface TrackSelection {
  readonly id: string;
}

export interface PageEventMap {
  'hex-discovery': HexDiscoverySummary;
  'fog-summary': FogSummary;
  'track-selected': TrackSelection;
  // Whether the base map's tiles can be reached; announced when that changes (the map shows its
  // plain background while they cannot).
  'map-tiles': { readonly reachable: boolean };
}

export type PageEventName = keyof PageEventMap;
type Listener<K extends PageEventName> = (payload: PageEventMap[K]) => void;

export class PageEvents {
  private readonly listeners = new Map<PageEventName, Set<(payload: never) => void>>();
  private readonly last = new Map<PageEventName, unknown>();

  // Calls `listener` on every later event of the name, and at once with the last one if there was
  // one (a feature installed after the event still learns the state); returns the unsubscriber.
  on<K extends PageEventName>(name: K, listener: Listener<K>): () => void {
    let set = this.listeners.get(name);
    if (!set) this.listeners.set(name, (set = new Set()));
    set.add(listener as (payload: never) => void);
    if (this.last.has(name)) listener(this.last.get(name) as PageEventMap[K]);
    return () => set.delete(listener as (payload: never) => void);
  }

  emit<K extends PageEventName>(name: K, payload: PageEventMap[K]): void {
    this.last.set(name, payload);
    for (const listener of [...(this.listeners.get(name) ?? [])]) (listener as Listener<K>)(payload);
  }
}
