// Whether two Tracks are one recording, by the fingerprints the engine gives them
// (engine/src/fingerprint.h): the same positions at the same times. One ride read from two file
// formats is one recording (their fingerprints differ by rounding only); the same route ridden on
// another day is two. A fingerprint without times (16 hexadecimal digits over every position, as
// older versions gave every Track) matches only an equal one. Pure: no DOM.

// Allowed differences: the formats round times to whole seconds or milliseconds, and a sampled
// position may fall one point (a second of riding) later in one of them.
const SECONDS = 1.5;
const DEGREES = 3e-4; // about 30 m

interface Timed {
  readonly start: number;
  readonly end: number;
  readonly positions: readonly number[]; // lat, lon, lat, lon, …
}

function timed(fingerprint: string): Timed | null {
  if (!fingerprint.startsWith('r:')) return null;
  const [start, end, ...places] = fingerprint.slice(2).split(':');
  const positions = places.flatMap((p) => p.split(',').map(Number));
  if (!places.length || positions.some(Number.isNaN)) return null;
  return { start: Number(start), end: Number(end), positions };
}

export function sameRecording(a: string, b: string): boolean {
  if (a === b) return true;
  const x = timed(a);
  const y = timed(b);
  if (!x || !y || x.positions.length !== y.positions.length) return false;
  if (Math.abs(x.start - y.start) > SECONDS || Math.abs(x.end - y.end) > SECONDS) return false;
  return x.positions.every((v, i) => Math.abs(v - y.positions[i]!) <= DEGREES);
}

// The fingerprints of the recordings seen so far, found by their start second.
export class RecordingIndex {
  private readonly byStart = new Map<number, string[]>();
  private readonly untimed = new Set<string>();

  constructor(fingerprints: Iterable<string> = []) {
    for (const f of fingerprints) this.add(f);
  }

  add(fingerprint: string): void {
    const t = timed(fingerprint);
    if (!t) {
      this.untimed.add(fingerprint);
      return;
    }
    const key = Math.round(t.start);
    this.byStart.set(key, [...(this.byStart.get(key) ?? []), fingerprint]);
  }

  has(fingerprint: string): boolean {
    const t = timed(fingerprint);
    if (!t) return this.untimed.has(fingerprint);
    const key = Math.round(t.start);
    for (let k = key - 2; k <= key + 2; k++) {
      if (this.byStart.get(k)?.some((f) => sameRecording(f, fingerprint))) return true;
    }
    return false;
  }
}
