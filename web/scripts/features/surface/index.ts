// Surface analysis: the surface types ridden along the selected tracks, from OpenStreetMap ways
// fetched through the page's Overpass client and matched to the tracks by the engine.
import type { FeatureContext, Globals } from '../context';
import type { SurfaceDeps } from './model';
import { SurfaceAnalysis } from './view';

export function install({ library, engine, overpass, mapView, leaflet }: FeatureContext): Globals {
  const deps = engine.then((e): SurfaceDeps => ({ engine: e, query: overpass.query.bind(overpass) }));
  deps.catch(() => {}); // an engine that fails to load is reported by the page; a run then says so
  const surface = new SurfaceAnalysis(library, deps, mapView, leaflet);
  return {
    // The markup calls SURFACE.selectAll, SURFACE.selectNone, SURFACE.analyze and SURFACE.showOnMap.
    SURFACE: surface,
  };
}
