// What the fog of war's canvas layers (map/hex-layer.ts) paint: the fog itself and the two range
// highlights, filled by coverage, and the hex grid, drawn as lines.
import { latOfMercatorY, lonOfMercatorX, mercatorX, mercatorY } from '../../core/mercator';
import type { CellTable, FogResolution, H3Api } from '../../hex/cells';
import { CellRasterizer } from '../../hex/draw';
import { CoverageRaster, LineRaster } from '../../hex/raster';
import { FramePixels, type HexPainter } from '../../map/hex-layer';

/** What a fill painter draws: the cells flagged 1, by id, of a table. */
export interface HexFill {
  readonly table: CellTable;
  readonly flags: Uint8Array;
  /** The hex across each outline edge, where known (see HexDiscovery.across). */
  readonly across?: Int32Array;
}

/**
 * A painter that fills hexes through a colour table by coverage (see hex/raster.ts): the fog clears
 * where hexes are, a highlight shows where they are.
 */
export function hexFillPainter(source: () => HexFill | undefined, colors: Uint32Array): HexPainter {
  const raster = new CoverageRaster(1, 1);
  const rasterizer = new CellRasterizer();
  const pixels = new FramePixels();
  return (frame) => {
    raster.resize(frame.width, frame.height);
    const fill = source();
    const drawn = fill ? rasterizer.rasterize(raster, fill.table, fill.flags, frame, fill.across) : 0;
    raster.paint(pixels.of(frame), colors);
    pixels.put(frame);
    return drawn;
  };
}

/** Zoom from which the grid is drawn at each resolution: a few thousand hexes in a large window. */
export const GRID_MIN_ZOOM: Readonly<Record<FogResolution, number>> = { 8: 12, 9: 13, 10: 15, 11: 16 };

// The grid's hexes are looked up by Mercator tile, two zoom levels above the grid's first zoom (a
// tile is then about a thousand pixels wide when the grid first shows), and kept per tile.
const GRID_TILE_ZOOM_BELOW = 2;
const GRID_TILES_KEPT = 256;
const EARTH_CIRCUMFERENCE_KM = 40030.2; // of H3's sphere

/**
 * The edges of the hexes whose centres lie in one tile, each edge once (of the two hexes that
 * share an edge, the one whose centre is east of the edge's midpoint draws it, or south when
 * level): x0, y0, x1, y1 in Mercator units, four numbers an edge.
 */
function gridTileEdges(h3: Pick<H3Api, 'polyfill' | 'h3ToGeoBoundary'>, resolution: FogResolution, zoom: number, tx: number, ty: number): Float64Array {
  const tiles = 2 ** zoom;
  const west = lonOfMercatorX(tx / tiles);
  const east = lonOfMercatorX((tx + 1) / tiles);
  const north = latOfMercatorY(ty / tiles);
  const south = latOfMercatorY((ty + 1) / tiles);
  const cells = h3.polyfill([[north, west], [north, east], [south, east], [south, west]], resolution);
  const edges: number[] = [];
  const xs: number[] = [];
  const ys: number[] = [];
  for (const cell of cells) {
    const boundary = h3.h3ToGeoBoundary(cell);
    xs.length = 0;
    ys.length = 0;
    let cx = 0;
    let cy = 0;
    for (const [lat, lon] of boundary) {
      let x = mercatorX(lon);
      // Keep the outline in the tile's copy of the world.
      if (x - tx / tiles > 0.5) x -= 1;
      else if (x - tx / tiles < -0.5) x += 1;
      xs.push(x);
      ys.push(mercatorY(lat));
      cx += x;
      cy += ys[ys.length - 1]!;
    }
    cx /= xs.length;
    cy /= ys.length;
    for (let k = 0; k < xs.length; k++) {
      const j = k + 1 === xs.length ? 0 : k + 1;
      const mx = (xs[k]! + xs[j]!) / 2;
      const my = (ys[k]! + ys[j]!) / 2;
      if (mx < cx || (mx === cx && my < cy)) edges.push(xs[k]!, ys[k]!, xs[j]!, ys[j]!);
    }
  }
  return Float64Array.from(edges);
}

/**
 * A painter that outlines every hex of the resolution in the frame, from GRID_MIN_ZOOM on. The
 * hexes of each tile are looked up once and kept, so panning looks up only tiles new to the view.
 */
export function hexGridPainter(
  h3: Pick<H3Api, 'polyfill' | 'h3ToGeoBoundary' | 'edgeLength'>,
  resolution: () => FogResolution,
  colors: Uint32Array,
): HexPainter {
  const tiles = new Map<string, Float64Array>();
  const raster = new LineRaster(1, 1);
  const pixels = new FramePixels();
  return (frame) => {
    const { width, height, scale, left, top } = frame;
    raster.resize(width, height);
    const res = resolution();
    let drawn = 0;
    if (frame.zoom >= GRID_MIN_ZOOM[res]) {
      const zoom = GRID_MIN_ZOOM[res] - GRID_TILE_ZOOM_BELOW;
      const count = 2 ** zoom;
      // Tiles under the frame and under a hex's width around it, for hexes whose centres lie
      // just outside the frame (a hex is widest on the Mercator plane at the frame's top).
      const margin = (3 * h3.edgeLength(res, 'km') * Math.cosh((0.5 - Math.max(0, top)) * 2 * Math.PI)) / EARTH_CIRCUMFERENCE_KM;
      const x0 = Math.floor((left - margin) * count);
      const x1 = Math.floor((left + width / scale + margin) * count);
      const y0 = Math.max(0, Math.floor((top - margin) * count));
      const y1 = Math.min(count - 1, Math.floor((top + height / scale + margin) * count));
      if (tiles.size > GRID_TILES_KEPT) tiles.clear();
      for (let ty = y0; ty <= y1; ty++) {
        for (let tx = x0; tx <= x1; tx++) {
          const wrapped = ((tx % count) + count) % count;
          const copy = (tx - wrapped) / count;
          const key = `${res}/${wrapped}/${ty}`;
          let edges = tiles.get(key);
          if (!edges) {
            edges = gridTileEdges(h3, res, zoom, wrapped, ty);
            tiles.set(key, edges);
          }
          for (let e = 0; e < edges.length; e += 4) {
            const x0 = (edges[e] + copy - left) * scale;
            const y0 = (edges[e + 1] - top) * scale;
            const x1 = (edges[e + 2] + copy - left) * scale;
            const y1 = (edges[e + 3] - top) * scale;
            // A frame is often a small part of a lookup tile: edges wholly beside it are passed over.
            if ((x0 < -1 && x1 < -1) || (x0 > width + 1 && x1 > width + 1) || (y0 < -1 && y1 < -1) || (y0 > height + 1 && y1 > height + 1)) continue;
            raster.addLine(x0, y0, x1, y1);
            drawn++;
          }
        }
      }
    }
    raster.paint(pixels.of(frame), colors);
    pixels.put(frame);
    // Each hex has three edges of its own.
    return Math.round(drawn / 3);
  };
}
