// The hexes of one H3 resolution that the page has met, each under a dense number (its id) so that
// the fog's sets and layers work on typed arrays instead of H3 index strings. For every cell the
// table keeps its outline in Web Mercator unit coordinates (the map's own projection, so drawing
// needs no trigonometry), its centre, its ground area, and its bucket: the Mercator tile that holds
// its centre, a spatial index that lets drawing look only at what is in view. Pure: no DOM.
import type * as H3 from 'h3-js';
import { latOfMercatorY, mercatorX, mercatorY } from '../core/mercator';
import { NumberIndex } from './number-index';

/** The parts of h3-js 3.7.2 that the fog uses. */
export type H3Api = Pick<typeof H3, 'geoToH3' | 'h3ToGeoBoundary' | 'kRing' | 'polyfill' | 'edgeLength' | 'hexArea'>;

export const FOG_RESOLUTIONS = [8, 9, 10, 11] as const;
export type FogResolution = (typeof FOG_RESOLUTIONS)[number];

export function isFogResolution(value: number): value is FogResolution {
  return (FOG_RESOLUTIONS as readonly number[]).includes(value);
}

// H3's authalic Earth radius, so that areas match the grid's published ones.
const EARTH_RADIUS_KM = 6371.007180918475;
const RAD = Math.PI / 180;

/** Ground length, in km, of one Mercator unit at Mercator height y (the scale is 1/cos(lat)). */
export function kmPerMercatorUnit(y: number): number {
  return (2 * Math.PI * EARTH_RADIUS_KM) / Math.cosh((0.5 - y) * 2 * Math.PI);
}

/** Ground area in km² of the band of latitudes between two Mercator heights, all longitudes. */
export function mercatorBandAreaKm2(y0: number, y1: number, widthUnits: number): number {
  const s = (y: number) => Math.sin(latOfMercatorY(y) * RAD);
  return Math.abs(s(y0) - s(y1)) * EARTH_RADIUS_KM * EARTH_RADIUS_KM * 2 * Math.PI * Math.min(1, Math.abs(widthUnits));
}

// Bucket tiles: two zoom levels finer than the resolution, a few thousand hexes at most each.
const bucketZoom = (resolution: number): number => resolution + 2;

// Vertex positions are compared on a grid of 2^-26 Mercator units (about 60 cm at the equator,
// far below the shortest hex edge of the resolutions used), which numbers them exactly.
const VERTEX_GRID = 2 ** 26;

/**
 * A number naming the outline vertex at (x, y): equal for the vertex that neighbouring hexes
 * share, whichever copy of the world x is in.
 */
export function vertexKey(x: number, y: number): number {
  const qx = Math.round((x - Math.floor(x)) * VERTEX_GRID) % VERTEX_GRID;
  return qx * VERTEX_GRID + Math.round(y * VERTEX_GRID);
}

/** Cells whose centres fall in one Mercator tile, with the box (Mercator units) of their outlines. */
export interface Bucket {
  readonly ids: number[];
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

// A cell of one resolution as a whole number: the 13 hexadecimal digits of its index after the
// mode (1: a cell) and the resolution, 52 bits, exact in a double.
function cellNumber(cell: string): number {
  return parseInt(cell.substring(2), 16);
}

function cellOfNumber(resolution: number, value: number): string {
  return `8${resolution.toString(16)}${value.toString(16).padStart(13, '0')}`;
}

type Growable = Float64Array | Uint32Array | Int32Array | Int8Array | Uint8Array;

/** `array`, or a copy at least `length` long (doubling) when it is shorter. */
export function grown<A extends Growable>(array: A, length: number): A {
  if (length <= array.length) return array;
  const Kind = array.constructor as new (n: number) => A;
  const next = new Kind(Math.max(length, array.length * 2, 16));
  next.set(array);
  return next;
}

export class CellTable {
  private readonly index = new NumberIndex();
  // Per cell, by id: its number (see cellNumber).
  private numbers = new Float64Array(1024);
  private readonly bucketIndex = new Map<number, number>();
  readonly buckets: Bucket[] = [];
  // Per cell, by id.
  vertexStart = new Uint32Array(1024);
  vertexCount = new Uint8Array(1024);
  // +1 when the outline runs clockwise on the Mercator plane (y down), -1 otherwise.
  orientation = new Int8Array(1024);
  centerX = new Float64Array(1024);
  centerY = new Float64Array(1024);
  areaKm2 = new Float64Array(1024);
  bucketOf = new Int32Array(1024);
  // Outline vertices of all cells, in Mercator units; a cell's outline is continuous (never split
  // at the antimeridian) and its centre's x lies in [0, 1).
  vx = new Float64Array(8192);
  vy = new Float64Array(8192);
  private vertices = 0;
  /** Average edge length of the resolution's hexes in Mercator units at the equator. */
  readonly edgeUnits: number;

  constructor(
    readonly resolution: FogResolution,
    private readonly h3: Pick<H3Api, 'h3ToGeoBoundary' | 'edgeLength'>,
  ) {
    this.edgeUnits = h3.edgeLength(resolution, 'km') / (2 * Math.PI * EARTH_RADIUS_KM);
  }

  get size(): number {
    return this.index.size;
  }

  /** Number of outline vertices held (the length of the used part of vx and vy). */
  get vertexTotal(): number {
    return this.vertices;
  }

  /** The H3 index of the cell with this id. */
  cellOf(id: number): string {
    return cellOfNumber(this.resolution, this.numbers[id]);
  }

  /** The id of the cell, undefined when the table does not hold it (a hex no track passed). */
  idOf(cell: string): number | undefined {
    const id = this.index.get(cellNumber(cell));
    return id < 0 ? undefined : id;
  }

  /** The id of the cell, adding it (with its outline) when the table does not hold it yet. */
  add(cell: string): number {
    const key = cellNumber(cell);
    const known = this.index.get(key);
    if (known >= 0) return known;
    const id = this.index.size;
    const boundary = this.h3.h3ToGeoBoundary(cell);
    const n = boundary.length;
    this.ensure(id + 1, this.vertices + n);
    const start = this.vertices;
    let x0 = 0;
    let cx = 0;
    let cy = 0;
    for (let k = 0; k < n; k++) {
      const [lat, lon] = boundary[k];
      let x = mercatorX(lon);
      if (k === 0) x0 = x;
      else if (x - x0 > 0.5) x -= 1;
      else if (x - x0 < -0.5) x += 1;
      const y = mercatorY(lat);
      this.vx[start + k] = x;
      this.vy[start + k] = y;
      cx += x;
      cy += y;
    }
    cx /= n;
    cy /= n;
    const shift = -Math.floor(cx);
    cx += shift;
    // Shoelace formula, about the centre for precision.
    let twiceArea = 0;
    for (let k = 0; k < n; k++) this.vx[start + k] += shift;
    for (let k = 0; k < n; k++) {
      const j = k + 1 === n ? 0 : k + 1;
      const ax = this.vx[start + k] - cx, ay = this.vy[start + k] - cy;
      const bx = this.vx[start + j] - cx, by = this.vy[start + j] - cy;
      twiceArea += ax * by - bx * ay;
    }
    this.vertices += n;
    this.index.set(key, id);
    this.numbers[id] = key;
    this.vertexStart[id] = start;
    this.vertexCount[id] = n;
    this.orientation[id] = twiceArea > 0 ? 1 : -1;
    this.centerX[id] = cx;
    this.centerY[id] = cy;
    const kmPerUnit = kmPerMercatorUnit(cy);
    this.areaKm2[id] = (Math.abs(twiceArea) / 2) * kmPerUnit * kmPerUnit;
    this.bucketOf[id] = this.placeInBucket(id, start, n);
    return id;
  }

  private placeInBucket(id: number, start: number, n: number): number {
    const tiles = 2 ** bucketZoom(this.resolution);
    const tx = Math.min(tiles - 1, Math.floor(this.centerX[id] * tiles));
    const ty = Math.max(0, Math.min(tiles - 1, Math.floor(this.centerY[id] * tiles)));
    const key = ty * tiles + tx;
    let b = this.bucketIndex.get(key);
    if (b === undefined) {
      b = this.buckets.length;
      this.bucketIndex.set(key, b);
      this.buckets.push({ ids: [], minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity });
    }
    const bucket = this.buckets[b];
    bucket.ids.push(id);
    for (let k = start; k < start + n; k++) {
      const x = this.vx[k];
      const y = this.vy[k];
      if (x < bucket.minX) bucket.minX = x;
      if (x > bucket.maxX) bucket.maxX = x;
      if (y < bucket.minY) bucket.minY = y;
      if (y > bucket.maxY) bucket.maxY = y;
    }
    return b;
  }

  private ensure(cells: number, vertices: number): void {
    if (cells > this.vertexStart.length) {
      this.vertexStart = grown(this.vertexStart, cells);
      this.vertexCount = grown(this.vertexCount, cells);
      this.orientation = grown(this.orientation, cells);
      this.centerX = grown(this.centerX, cells);
      this.centerY = grown(this.centerY, cells);
      this.areaKm2 = grown(this.areaKm2, cells);
      this.bucketOf = grown(this.bucketOf, cells);
      this.numbers = grown(this.numbers, cells);
    }
    if (vertices > this.vx.length) {
      this.vx = grown(this.vx, vertices);
      this.vy = grown(this.vy, vertices);
    }
  }
}
