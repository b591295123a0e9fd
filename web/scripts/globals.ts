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
import type { Library } from './library';
import type { MapView } from './map-view';
import type { TrackList } from './track-list';
import { parseTrackWidth } from './map-style-panel';
import { byId } from './dom';

const notYetAvailable = (): void => {};

export interface PageModules {
  library: Library;
  trackList: TrackList;
  // Absent when the map library could not be loaded.
  mapView: MapView | undefined;
}

export function installGlobals({ library, trackList, mapView }: PageModules): void {
  Object.assign(window, {
    // Header, menu and support overlays.
    toggleAboutOverlay,
    toggleSupportOverlay,
    copyEmailToClipboard,
    toggleKomootSidebar,
    saveAllGPX: notYetAvailable,
    clearAll: () => {
      if (library.size > 0 && window.confirm(`Remove all ${library.size} tracks?`)) library.clear();
    },
    PROFILES: { save: notYetAvailable, load: notYetAvailable },

    // Left tool stack.
    toggleMapSidebar,
    toggleLayersSidebar,
    toggleFogSidebar,
    toggleStatsSidebar,
    toggleSurfaceSidebar,
    setTrackWidth: (value: string) => {
      const width = parseTrackWidth(value, mapView?.trackWidth ?? 3.5);
      byId('track-width-val').textContent = String(width);
      mapView?.setTrackWidth(width);
    },
    ACHIEVEMENTS: { open: notYetAvailable, close: notYetAvailable },
    RIDERDNA: { open: notYetAvailable, close: notYetAvailable },
    YEARREVIEW: { open: notYetAvailable, close: notYetAvailable },
    CALHEAT: { open: notYetAvailable, close: notYetAvailable },
    ELEV: { toggle: notYetAvailable },
    FREQ: { toggle: notYetAvailable },
    SPEED: { toggle: notYetAvailable },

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
