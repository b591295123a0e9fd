// The globals that the markup's inline handlers call, assigned in one place. The bundle runs at
// the end of the body, so they are all defined before the user can click.
//
// Operations of features that the page does not have yet are placeholders that do nothing; each
// feature replaces its entry here when it arrives.
import { copyEmailToClipboard, toggleAboutOverlay, toggleSupportOverlay } from './overlays';
import {
  toggleFogSidebar,
  toggleKomootSidebar,
  toggleLayersSidebar,
  toggleMapSidebar,
  toggleStatsSidebar,
  toggleSurfaceSidebar,
} from './panels';
import type { Engine } from '../engine/engine';
import type { FogOfWar } from '../features/fog/view';
import { saveAllGpx } from './gpx-export';
import type { Library } from '../core/library';
import type { MapControls } from '../map/controls';
import type { Profiles } from './profiles';
import type { TrackList } from './track-list';

const notYetAvailable = (): void => {};

export interface PageModules {
  library: Library;
  engine: Promise<Engine>;
  trackList: TrackList;
  // Absent when the map library could not be loaded.
  mapControls: MapControls | undefined;
  profiles: Profiles;
  fog: FogOfWar;
}

export function installGlobals({ library, engine, trackList, mapControls, profiles, fog }: PageModules): void {
  Object.assign(window, {
    // Header, menu and support overlays.
    toggleAboutOverlay,
    toggleSupportOverlay,
    copyEmailToClipboard,
    toggleKomootSidebar,
    saveAllGPX: () => saveAllGpx(library, engine),
    clearAll: () => {
      if (library.size > 0 && window.confirm(`Remove all ${library.size} tracks?`)) library.clear();
    },
    PROFILES: { save: () => profiles.save(), load: () => profiles.load() },

    // Left tool stack.
    toggleMapSidebar,
    toggleLayersSidebar,
    toggleFogSidebar,
    toggleStatsSidebar,
    toggleSurfaceSidebar,
    setTrackWidth: (value: string) => mapControls?.setTrackWidth(value),
    ACHIEVEMENTS: { open: notYetAvailable, close: notYetAvailable },
    RIDERDNA: { open: notYetAvailable, close: notYetAvailable },
    YEARREVIEW: { open: notYetAvailable, close: notYetAvailable },
    CALHEAT: { open: notYetAvailable, close: notYetAvailable },
    ELEV: { toggle: notYetAvailable },
    FREQ: { toggle: notYetAvailable },
    SPEED: { toggle: notYetAvailable },

    // Fog of war panel.
    FOW: {
      onEnableToggle: (on: boolean) => fog.onEnableToggle(on),
      onGridToggle: (on: boolean) => fog.onGridToggle(on),
      setResolution: (value: string) => fog.setResolution(value),
    },
    onFogRangeFilterChange: () => fog.onRangeFilterChange(),
    onFogRangeHighlightToggle: () => fog.onRangeHighlightToggle(),

    // Track list.
    toggleTrackSidebar: () => trackList.toggleSidebar(),
    applyGlobalColor: (color: string) => trackList.applyGlobalColor(color),
    resetIndividualColors: () => trackList.resetColors(),
    setTrackSort: (key: string) => trackList.setSort(key),
    toggleTrackSortDir: () => trackList.toggleSortDirection(),
    toggleAllTrackVisibility: () => trackList.toggleAllVisibility(),

    // Workspace.
    CHARTSPREVIEW: { open: notYetAvailable, close: notYetAvailable },
  });
}
