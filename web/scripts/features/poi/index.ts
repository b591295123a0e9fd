// Points of interest: eighteen layers of tourist places and routes from OpenStreetMap, fetched
// for the map's view through the page's Overpass client.
import type { FeatureContext, Globals } from '../context';
import { PoiLayers } from './view';

export function install({ overpass, mapView, leaflet }: FeatureContext): Globals {
  const layers = new PoiLayers(overpass.query.bind(overpass), mapView, leaflet);
  return {
    // The markup calls LAYERS.toggle(key, checked).
    LAYERS: layers,
  };
}
