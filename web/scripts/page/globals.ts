// The page's own globals that the markup's inline handlers call: header, menu, tool stack and
// track list. Features give theirs when they are installed (features/*/index.ts).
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
import { saveAllGpx } from './gpx-export';
import type { Library } from '../core/library';
import type { Profiles } from './profiles';
import type { TrackList } from './track-list';

export interface PageModules {
  library: Library;
  engine: Promise<Engine>;
  trackList: TrackList;
  profiles: Profiles;
}

export function pageGlobals({ library, engine, trackList, profiles }: PageModules): Record<string, unknown> {
  return {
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

    // Track list.
    toggleTrackSidebar: () => trackList.toggleSidebar(),
    applyGlobalColor: (color: string) => trackList.applyGlobalColor(color),
    resetIndividualColors: () => trackList.resetColors(),
    setTrackSort: (key: string) => trackList.setSort(key),
    toggleTrackSortDir: () => trackList.toggleSortDirection(),
    toggleAllTrackVisibility: () => trackList.toggleAllVisibility(),
  };
}
