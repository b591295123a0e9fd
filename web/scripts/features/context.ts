// What the page hands every feature when it installs it, and what a feature gives back: the
// globals that the markup's inline handlers call (`FOW`, `LAYERS`, …), each name registered once
// (core/global-names.ts).
import type * as Leaflet from 'leaflet';
import type { PageEvents } from '../core/events';
import type { IncomingFile } from '../core/intake-files';
import type { Library } from '../core/library';
import type { ProfileParts } from '../core/profile-parts';
import type { Engine } from '../engine/engine';
import type { H3Api } from '../hex/cells';
import type { MapView } from '../map/view';
import type { OverpassClient } from '../osm/overpass';

export interface FeatureContext {
  readonly library: Library;
  readonly engine: Promise<Engine>;
  readonly events: PageEvents;
  // Loads documents as if the user had chosen them (archives unpacked, duplicates skipped, the
  // outcome told in toasts); resolves once they are in the library.
  readonly intake: (files: readonly IncomingFile[]) => Promise<void>;
  // Where a feature keeps its part of a profile.
  readonly profileParts: ProfileParts;
  // Absent when the map library could not be loaded: features work without their map layers.
  readonly mapView: MapView | undefined;
  readonly leaflet: typeof Leaflet | undefined;
  // Absent when h3-js could not be loaded.
  readonly h3: H3Api | undefined;
  // Selects a Track as a click on its row in the track list does (the map shows it).
  readonly selectTrack: (id: string) => void;
  // The one client of the Overpass API (OpenStreetMap queries): queued, retried and cached.
  readonly overpass: OverpassClient;
}

export type Globals = Record<string, unknown>;

export type InstallFeature = (context: FeatureContext) => Globals;
