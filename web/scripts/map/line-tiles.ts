// The arithmetic of drawing track lines into 256-pixel Web Mercator tiles: where a position falls
// at a zoom level, which tracks meet a tile, and which points a zoom level draws. Pure: no DOM.

import { latOfMercatorY, lonOfMercatorX, mercatorX, mercatorY } from '../core/mercator';

export const TILE_SIZE = 256;

export interface GeoBounds {
  readonly south: number;
  readonly west: number;
  readonly north: number;
  readonly east: number;
}

export interface TileCoords {
  readonly x: number;
  readonly y: number;
  readonly z: number;
}

// The world pixel of a longitude at zoom 0 (0 to 256 from 180° west).
export function worldX(lon: number): number {
  return mercatorX(lon) * TILE_SIZE;
}

// The world pixel of a latitude at zoom 0 (0 at the north edge of the map, 256 at the south;
// positions beyond the edge are drawn on it).
export function worldY(lat: number): number {
  return mercatorY(lat) * TILE_SIZE;
}

// The tile's column within the one world (tiles of the map's copies east and west repeat it).
export function wrappedX({ x, z }: TileCoords): number {
  const n = 2 ** z;
  return ((x % n) + n) % n;
}

// The area a tile shows, grown by `marginPx` pixels on every side (for the width of the lines).
export function tileBounds(tile: TileCoords, marginPx: number): GeoBounds {
  const n = 2 ** tile.z;
  const x = wrappedX(tile);
  const lonAt = (px: number) => lonOfMercatorX(px / (n * TILE_SIZE));
  const latAt = (py: number) => latOfMercatorY(py / (n * TILE_SIZE));
  return {
    west: lonAt(x * TILE_SIZE - marginPx),
    east: lonAt((x + 1) * TILE_SIZE + marginPx),
    north: latAt(tile.y * TILE_SIZE - marginPx),
    south: latAt((tile.y + 1) * TILE_SIZE + marginPx),
  };
}

export function boundsMeet(a: GeoBounds, b: GeoBounds): boolean {
  return a.south <= b.north && b.south <= a.north && a.west <= b.east && b.west <= a.east;
}

// The bounds that hold both.
export function boundsUnion(a: GeoBounds, b: GeoBounds): GeoBounds {
  return {
    south: Math.min(a.south, b.south),
    west: Math.min(a.west, b.west),
    north: Math.max(a.north, b.north),
    east: Math.max(a.east, b.east),
  };
}

// Where a line's path goes, by point index.
export interface PathSink {
  moveTo(i: number): void;
  lineTo(i: number): void;
}

// Traces a line at zoom level `zoom` (its points of that level or lower, see LineLevels) where it can
// show in `area`: every run of points (`runPoints` each, `runs` their bounds) that meets the area is
// traced with the steps from the point before it and to the point after it; the rest is left out.
// A step between two points lies within the simplification's tolerance of the points it stands
// for, so an area grown by that tolerance and by half the line's width misses nothing.
export function traceLine(
  level: Uint8Array,
  segmentStarts: Uint32Array,
  runs: Float64Array,
  runPoints: number,
  zoom: number,
  area: GeoBounds,
  path: PathSink,
): void {
  const n = level.length;
  // Whether the path stands at the last point passed and goes on to the next.
  let linked = false;
  let segment = 0;
  for (let begin = 0, r = 0; begin < n; begin += runPoints, r += 4) {
    const meets = runs[r]! <= area.north && area.south <= runs[r + 2]! && runs[r + 1]! <= area.east && area.west <= runs[r + 3]!;
    if (!meets && !linked) continue;
    if (!linked) {
      // From the last point before the run (of its segment: a segment's first point is on every level).
      for (let i = begin - 1; i >= 0; i--) {
        if (level[i]! <= zoom) {
          path.moveTo(i);
          break;
        }
      }
      linked = true;
    }
    const end = Math.min(n, begin + runPoints);
    for (let i = begin; i < end; i++) {
      if (level[i]! > zoom) continue;
      while (segmentStarts[segment + 1]! <= i) segment++;
      if (segmentStarts[segment] === i) path.moveTo(i);
      else path.lineTo(i);
      if (!meets) {
        // The step into a run that does not show ends the trace until the next that does.
        linked = false;
        break;
      }
    }
  }
}
