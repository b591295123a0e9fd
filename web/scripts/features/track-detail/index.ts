// Track details: the flyout opens for the Track picked in the track list.
import type { FeatureContext, Globals } from '../context';
import { TrackFlyout } from './view';

export function install({ library, engine, events, mapView, leaflet }: FeatureContext): Globals {
  const flyout = new TrackFlyout(library, engine, mapView, leaflet);
  events.on('track-selected', ({ id }) => flyout.open(id));
  return {
    openTrackFlyout: (id: string) => flyout.open(String(id)),
    closeTrackFlyout: () => flyout.close(),
  };
}
