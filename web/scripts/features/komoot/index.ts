// Komoot import: the user's recorded tours fetched from the service and loaded as tracks.
import { KOMOOT_API } from '../../core/settings';
import type { FeatureContext, Globals } from '../context';
import { KomootClient } from './api';
import { KomootPanel } from './view';

export function install({ library, intake }: FeatureContext): Globals {
  // The markup calls KOMOOT.login, logout, selectAll, selectNone, importSelected and
  // togglePasswordVisibility.
  return { KOMOOT: new KomootPanel(new KomootClient(KOMOOT_API), library, intake) };
}
