// The fog of war: hexes that the tracks pass through, cleared in a fog over the map. Needs h3-js
// for its hexes; its panel works without it.
import type { FeatureContext, Globals } from '../context';
import { FogModel, type Resampler } from './model';
import { registerFogProfilePart } from './profile';
import { FogOfWar } from './view';

export function install({ library, engine, events, profileParts, mapView, leaflet, h3 }: FeatureContext): Globals {
  // Hexes are walked over the engine's resampled segments, with how each was ridden.
  const resampler = engine.then((e): Resampler => (s, spacing, gap) => {
    const path = e.resamplePath(s, spacing, gap);
    return { ...path, motion: e.motionAlongPath(s, path) };
  });
  resampler.catch(() => {}); // reported once by the engine's own failure toast and by the fog
  const model = h3 ? new FogModel(library, { h3, resampler, onError: (error) => fog.reportFailure(error) }) : undefined;
  const fog = new FogOfWar(library, model, mapView, leaflet, h3);
  registerFogProfilePart(fog, profileParts);
  events.on('map-tiles', ({ reachable }) => fog.setTilesReachable(reachable));

  model?.subscribe((event) => {
    const level = model.shown;
    if (event !== 'discovery' || !level) return;
    events.emit('hex-discovery', {
      resolution: level.table.resolution,
      hexes: level.count,
      areaKm2: level.areaKm2,
      firstSeen: Float64Array.from(level.discoveredIds, (id) => level.discoveryTime[id]!),
    });
    events.emit('hex-walks', { table: level.table, walks: level.trackWalks });
  });

  // The fog's controls and figures for the views that repeat them.
  const summarize = () => {
    const f = model?.figures();
    const state = fog.state;
    events.emit('fog-summary', {
      resolution: state.resolution,
      range: state.range,
      custom: { from: state.from, to: state.to },
      showVisited: state.visited,
      showNew: state.fresh,
      tracksLoaded: library.size,
      ...(f?.current && {
        figures: {
          discovered: f.discovered,
          areaKm2: f.areaKm2,
          tracksCounted: f.tracksCounted,
          largestCluster: f.largestCluster,
          visited: f.range.visited,
          fresh: f.range.fresh,
          tracksInRange: f.range.tracks,
          freshAreaKm2: f.range.freshAreaKm2,
        },
      }),
    });
  };
  fog.subscribe(summarize);
  model?.subscribe((event) => {
    if (event !== 'progress') summarize();
  });
  library.subscribe(summarize);
  summarize();

  return {
    // The markup calls FOW.onEnableToggle, FOW.onGridToggle and FOW.setResolution.
    FOW: fog,
    onFogRangeFilterChange: () => fog.onRangeFilterChange(),
    onFogRangeHighlightToggle: () => fog.onRangeHighlightToggle(),
  };
}
