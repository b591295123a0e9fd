// Track details: the flyout opens for the Track picked in the track list; its close button and
// Escape close it.
import type { FeatureContext, Globals } from '../context';
import { TrackFlyout } from './view';

export function install({ library, engine, events, mapView, leaflet }: FeatureContext): Globals {
  const flyout = new TrackFlyout(library, engine, mapView, leaflet);
  events.on('track-selected', ({ id }) => flyout.open(id));
  // Escape closes it, after the overlays (on the document) have had their turn.
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented || flyout.trackId === undefined) return;
    event.preventDefault();
    flyout.close();
  });
  return {
    openTrackFlyout: (id: string) => flyout.open(String(id)),
    closeTrackFlyout: () => flyout.close(),
  };
}
