// The cell maps: the HeatMap (FREQ), the SpeedMap (SPEED) and the ElevationMap (ELEV) over the
// fog's hexes, which the fog announces with its walks of the tracks.
import type { FeatureContext, Globals } from '../context';
import { CellMaps } from './view';

export function install({ library, events, selectTrack, mapView, leaflet, h3 }: FeatureContext): Globals {
  const maps = new CellMaps(library, events, selectTrack, mapView, leaflet, h3);
  // The markup calls FREQ.toggle(), SPEED.toggle() and ELEV.toggle().
  return { FREQ: maps.controls.freq, SPEED: maps.controls.speed, ELEV: maps.controls.elev };
}
