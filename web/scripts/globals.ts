// The globals that the markup's inline handlers call, assigned in one place. The bundle runs at
// the end of the body, so they are all defined before the user can click.
//
// Operations of features that the page does not have yet are placeholders that do nothing; each
// feature replaces its entry here when it arrives.
import {
  copyEmailToClipboard,
  toggleAboutOverlay,
  toggleSupportOverlay,
} from './overlays';
import {
  toggleFogSidebar,
  toggleKomootSidebar,
  toggleLayersSidebar,
  toggleMapSidebar,
  toggleStatsSidebar,
  toggleSurfaceSidebar,
} from './panels';

const notYetAvailable = (): void => {};

export function installGlobals(): void {
  Object.assign(window, {
    // Header, menu and support overlays.
    toggleAboutOverlay,
    toggleSupportOverlay,
    copyEmailToClipboard,
    toggleKomootSidebar,
    saveAllGPX: notYetAvailable,
    clearAll: notYetAvailable,
    PROFILES: { save: notYetAvailable, load: notYetAvailable },

    // Left tool stack.
    toggleMapSidebar,
    toggleLayersSidebar,
    toggleFogSidebar,
    toggleStatsSidebar,
    toggleSurfaceSidebar,
    setTrackWidth: notYetAvailable,
    ACHIEVEMENTS: { open: notYetAvailable, close: notYetAvailable },
    RIDERDNA: { open: notYetAvailable, close: notYetAvailable },
    YEARREVIEW: { open: notYetAvailable, close: notYetAvailable },
    CALHEAT: { open: notYetAvailable, close: notYetAvailable },
    ELEV: { toggle: notYetAvailable },
    FREQ: { toggle: notYetAvailable },
    SPEED: { toggle: notYetAvailable },

    // Workspace.
    toggleTrackSidebar: notYetAvailable,
    CHARTSPREVIEW: { open: notYetAvailable, close: notYetAvailable },
  });
}
