// Rider DNA: the rider's personality profile from the loaded rides, in its overlay. Computed at the
// first opening and again at an opening after any change, and whenever the refresh button asks.
import { rideOf } from '../../rides/ride';
import type { FeatureContext, Globals } from '../context';
import { computePersonaProfile, type Discovery } from './model';
import { PersonaView } from './view';

export function install({ library, events }: FeatureContext): Globals {
  const view = new PersonaView();
  let discovery: Discovery | undefined;
  let stale = true;
  library.subscribe((change) => {
    if (change.kind !== 'color' && change.kind !== 'visibility') stale = true;
  });
  events.on('hex-discovery', (summary) => {
    discovery = summary;
    stale = true;
  });
  const render = (): void => {
    view.fill(computePersonaProfile(library.tracks().map(rideOf), discovery));
    stale = false;
  };

  return {
    RIDERDNA: {
      open: () => {
        if (stale) render();
        view.show();
      },
      close: () => view.close(),
      render,
    },
  };
}
