// The hexes a track passes through: a walk along the straight line between consecutive points,
// hex by hex. From the hex that holds a point, the line is clipped against the hex's outline
// (Cyrus–Beck: the earliest parameter at which it leaves one of the outline's half-planes); where
// it leaves, the hex just beyond the crossing is looked up and the walk goes on in it. So every
// hex the line crosses is found, even one whose corner it only clips, at the cost of one H3
// lookup per hex crossed rather than one per point. Pure: no DOM.
//
// The walk works on the Mercator plane of the cell table; over the few metres between resampled
// points a straight line there and on the ground differ by far less than a millimetre.
//
// Given how the path was ridden (the engine's speed and grade per point), the walk also sums, per
// hex, the metres ridden in it and the speed and grade over them: each piece of the line between
// two crossings counts with its length, at the mean of the values at the step's two ends (none
// when either is unknown, so that a step into or out of a stop adds no speed).
import { latOfMercatorY, lonOfMercatorX, mercatorX, mercatorY } from '../core/mercator';
import { kmPerMercatorUnit, type CellTable, type H3Api } from './cells';
import type { MotionSeries } from '../engine/engine';

/** The hexes of one track at one resolution, with the times at which it passed them. */
export interface TrackHexes {
  /** Distinct cell ids (of the table), in the order the track first entered them. */
  readonly cells: Uint32Array;
  /** Per distinct cell: the earliest time the track was in it, NaN when no time is known. */
  readonly firstTime: Float64Array;
  /** Every stay of the track in a hex whose times are known: the cell and first and last instant. */
  readonly visitCell: Uint32Array;
  readonly visitFirst: Float64Array;
  readonly visitLast: Float64Array;
  /** Per distinct cell: metres ridden in it at a known moving speed, and the sum of speed (m/s) × metres. */
  readonly speedMetres: Float32Array;
  readonly speedSum: Float32Array;
  /** Per distinct cell: metres ridden in it over a known grade, and the sum of |grade| × metres. */
  readonly gradeMetres: Float32Array;
  readonly gradeSum: Float32Array;
}

/**
 * The walks of the loaded tracks at one resolution, by track id, announced (page event
 * `hex-walks`) by whoever builds them after every rebuild, so that other views count the same
 * hexes without walking any track again.
 */
export interface HexWalks {
  readonly table: CellTable;
  readonly walks: ReadonlyMap<string, TrackHexes>;
}

declare module '../core/events' {
  interface PageEventMap {
    'hex-walks': HexWalks;
  }
}

// A walk steps this far (a fraction of an average edge) past a crossing to look up the next hex.
const STEP_PAST = 1e-4;
// Crossings one line between two points may make before the walk gives up on exact tracing and
// jumps to the hex of the line's end (only numerically degenerate lines get there).
const MAX_CROSSINGS = 256;

export class HexWalk {
  private readonly distinct = new Map<number, number>();
  private cells: number[] = [];
  private firstTime: number[] = [];
  private visitCell: number[] = [];
  private visitFirst: number[] = [];
  private visitLast: number[] = [];
  private speedMetres: number[] = [];
  private speedSum: number[] = [];
  private gradeMetres: number[] = [];
  private gradeSum: number[] = [];
  // The current stay: its cell (-1: no run started), its place among the distinct cells and its
  // known first and last times.
  private cell = -1;
  private slot = 0;
  private stayFirst = Number.NaN;
  private stayLast = Number.NaN;
  private x = 0;
  private y = 0;
  private t = Number.NaN;
  // The motion at the last point, and that of the step being walked (NaN: unknown) with its length.
  private speed = Number.NaN;
  private grade = Number.NaN;
  private stepSpeed = Number.NaN;
  private stepGrade = Number.NaN;
  private stepMetres = 0;
  private measuring = false;

  constructor(
    private readonly table: CellTable,
    private readonly h3: Pick<H3Api, 'geoToH3'>,
  ) {}

  /** Ends the current run: the next point starts a new one, not joined to the last. */
  breakRun(): void {
    this.closeStay();
    this.cell = -1;
  }

  /**
   * Walks on through points [from, to) of the columns (degrees, seconds or NaN); `motion`, per
   * point of the same columns, adds the metres, speeds and grades per hex.
   */
  addPoints(lat: Float64Array, lon: Float64Array, time: Float64Array, from: number, to: number, motion?: MotionSeries): void {
    this.measuring = motion !== undefined;
    for (let i = from; i < to; i++) {
      const x = mercatorX(lon[i]);
      const y = mercatorY(lat[i]);
      const t = time[i];
      const speed = motion ? motion.speed[i] : Number.NaN;
      const grade = motion ? Math.abs(motion.grade[i]) : Number.NaN;
      if (this.cell < 0) {
        this.enter(this.cellAt(lat[i], lon[i]), t);
      } else {
        this.stepSpeed = (this.speed + speed) / 2;
        this.stepGrade = (this.grade + grade) / 2;
        this.walkTo(x, y, t);
      }
      this.x = x;
      this.y = y;
      this.t = t;
      this.speed = speed;
      this.grade = grade;
      this.seen(t);
    }
  }

  /** The hexes walked since the last finish(); starts afresh. */
  finish(): TrackHexes {
    this.breakRun();
    const result: TrackHexes = {
      cells: Uint32Array.from(this.cells),
      firstTime: Float64Array.from(this.firstTime),
      visitCell: Uint32Array.from(this.visitCell),
      visitFirst: Float64Array.from(this.visitFirst),
      visitLast: Float64Array.from(this.visitLast),
      speedMetres: Float32Array.from(this.speedMetres),
      speedSum: Float32Array.from(this.speedSum),
      gradeMetres: Float32Array.from(this.gradeMetres),
      gradeSum: Float32Array.from(this.gradeSum),
    };
    this.distinct.clear();
    this.cells = [];
    this.firstTime = [];
    this.visitCell = [];
    this.visitFirst = [];
    this.visitLast = [];
    this.speedMetres = [];
    this.speedSum = [];
    this.gradeMetres = [];
    this.gradeSum = [];
    return result;
  }

  private cellAt(lat: number, lon: number): number {
    return this.table.add(this.h3.geoToH3(lat, lon, this.table.resolution));
  }

  private seen(t: number): void {
    if (Number.isNaN(t)) return;
    if (Number.isNaN(this.stayFirst) || t < this.stayFirst) this.stayFirst = t;
    if (Number.isNaN(this.stayLast) || t > this.stayLast) this.stayLast = t;
  }

  private enter(cell: number, t: number): void {
    this.closeStay();
    this.cell = cell;
    this.stayFirst = Number.NaN;
    this.stayLast = Number.NaN;
    this.seen(t);
    let slot = this.distinct.get(cell);
    if (slot === undefined) {
      slot = this.cells.length;
      this.distinct.set(cell, slot);
      this.cells.push(cell);
      this.firstTime.push(Number.NaN);
      this.speedMetres.push(0);
      this.speedSum.push(0);
      this.gradeMetres.push(0);
      this.gradeSum.push(0);
    }
    this.slot = slot;
  }

  // Counts the share `fraction` of the step being walked for the current hex.
  private credit(fraction: number): void {
    if (this.stepMetres === 0) return;
    const metres = fraction * this.stepMetres;
    const k = this.slot;
    if (!Number.isNaN(this.stepSpeed)) {
      this.speedMetres[k] += metres;
      this.speedSum[k] += metres * this.stepSpeed;
    }
    if (!Number.isNaN(this.stepGrade)) {
      this.gradeMetres[k] += metres;
      this.gradeSum[k] += metres * this.stepGrade;
    }
  }

  private closeStay(): void {
    if (this.cell < 0 || Number.isNaN(this.stayFirst)) return;
    this.visitCell.push(this.cell);
    this.visitFirst.push(this.stayFirst);
    this.visitLast.push(this.stayLast);
    const k = this.distinct.get(this.cell)!;
    const known = this.firstTime[k];
    if (Number.isNaN(known) || this.stayFirst < known) this.firstTime[k] = this.stayFirst;
  }

  // Follows the line from the last point to (bx, by) through every hex it crosses.
  private walkTo(bx: number, by: number, bt: number): void {
    const ax = this.x;
    const ay = this.y;
    const at = this.t;
    // The shorter way across the antimeridian.
    if (bx - ax > 0.5) bx -= 1;
    else if (bx - ax < -0.5) bx += 1;
    const dx = bx - ax;
    const dy = by - ay;
    const length = Math.hypot(dx, dy);
    if (length === 0) return;
    this.stepMetres = this.measuring ? length * kmPerMercatorUnit((ay + by) / 2) * 1000 : 0;
    const step = (STEP_PAST * this.table.edgeUnits) / length;
    let s = 0;
    // Where the piece of the line in the current hex began.
    let cut = 0;
    let crossings = 0;
    for (; crossings < MAX_CROSSINGS; crossings++) {
      const exit = this.exitParameter(ax, ay, dx, dy, s);
      if (exit > 1) break; // the end point lies in the current hex
      const past = exit + step;
      const time = at + exit * (bt - at);
      if (past >= 1) {
        // The line ends on the outline: the end point's own hex decides.
        const last = this.cellAt(latOfMercatorY(by), lonOfMercatorX(bx));
        if (last !== this.cell) {
          this.credit(1 - cut);
          cut = 1;
          this.seen(time);
          this.enter(last, time);
        }
        break;
      }
      const next = this.cellAt(latOfMercatorY(ay + past * dy), lonOfMercatorX(ax + past * dx));
      if (next !== this.cell) {
        this.credit(exit - cut);
        cut = exit;
        this.seen(time);
        this.enter(next, time);
      }
      s = past;
    }
    if (crossings === MAX_CROSSINGS) {
      const last = this.cellAt(latOfMercatorY(by), lonOfMercatorX(bx));
      if (last !== this.cell) {
        this.credit(1 - cut);
        cut = 1;
        this.enter(last, bt);
      }
    }
    this.credit(1 - cut);
  }

  // The parameter (from s to 1 along a + u·d) at which the line leaves the current hex's outline,
  // or Infinity when its end point lies inside (or on) the outline.
  private exitParameter(ax: number, ay: number, dx: number, dy: number, s: number): number {
    const table = this.table;
    const id = this.cell;
    const start = table.vertexStart[id];
    const n = table.vertexCount[id];
    const sign = table.orientation[id];
    const px = ax + s * dx;
    const py = ay + s * dy;
    const qx = ax + dx;
    const qy = ay + dy;
    // The outline is continuous; bring it to the same copy of the world as the line.
    let shift = 0;
    const firstX = table.vx[start];
    if (firstX - px > 0.5) shift = -1;
    else if (firstX - px < -0.5) shift = 1;
    let exit = Infinity;
    for (let k = 0; k < n; k++) {
      const j = k + 1 === n ? 0 : k + 1;
      const x0 = table.vx[start + k] + shift;
      const y0 = table.vy[start + k];
      const ex = table.vx[start + j] + shift - x0;
      const ey = table.vy[start + j] - y0;
      // Positive on the inner side of the edge.
      const inQ = sign * (ex * (qy - y0) - ey * (qx - x0));
      if (inQ >= 0) continue;
      const inP = Math.max(0, sign * (ex * (py - y0) - ey * (px - x0)));
      const u = s + ((1 - s) * inP) / (inP - inQ);
      if (u < exit) exit = u;
    }
    return exit;
  }
}
