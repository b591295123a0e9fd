// A map from whole numbers (0 to 2^53) to ids (non-negative 32-bit integers) held in typed arrays.
// The hex tables hold millions of entries whose keys lie above 2^30: a Map keeps each such key as
// an object of its own, and every full garbage collection then walks millions of objects.
// Open addressing with linear probing; removal shifts the entries after it back (no tombstones).

const EMPTY = -1;
const MIN_CAPACITY = 1024;

export class NumberIndex {
  private keys!: Float64Array;
  private values!: Int32Array;
  private mask!: number;
  private count!: number;

  constructor() {
    this.clear();
  }

  get size(): number {
    return this.count;
  }

  clear(): void {
    this.keys = new Float64Array(MIN_CAPACITY);
    this.values = new Int32Array(MIN_CAPACITY).fill(EMPTY);
    this.mask = MIN_CAPACITY - 1;
    this.count = 0;
  }

  /** The id under `key`, -1 when there is none. */
  get(key: number): number {
    const { keys, values, mask } = this;
    for (let slot = this.home(key); ; slot = (slot + 1) & mask) {
      const value = values[slot]!;
      if (value === EMPTY || keys[slot] === key) return value;
    }
  }

  set(key: number, id: number): void {
    if (2 * (this.count + 1) > this.values.length) this.resize(2 * this.values.length);
    const { keys, values, mask } = this;
    let slot = this.home(key);
    while (values[slot] !== EMPTY && keys[slot] !== key) slot = (slot + 1) & mask;
    if (values[slot] === EMPTY) this.count++;
    keys[slot] = key;
    values[slot] = id;
  }

  delete(key: number): void {
    const { keys, values, mask } = this;
    let hole = this.home(key);
    while (values[hole] !== EMPTY && keys[hole] !== key) hole = (hole + 1) & mask;
    if (values[hole] === EMPTY) return;
    this.count--;
    // Entries after the hole that would no longer be found from their home slot move into it.
    for (let slot = (hole + 1) & mask; values[slot] !== EMPTY; slot = (slot + 1) & mask) {
      const home = this.home(keys[slot]!);
      const reachable = hole <= slot ? home > hole && home <= slot : home > hole || home <= slot;
      if (reachable) continue;
      keys[hole] = keys[slot]!;
      values[hole] = values[slot]!;
      hole = slot;
    }
    values[hole] = EMPTY;
  }

  private home(key: number): number {
    const low = key >>> 0;
    const high = Math.floor(key / 4294967296);
    let h = Math.imul(low ^ Math.imul(high, 0x85ebca6b), 0x9e3779b1);
    h ^= h >>> 16;
    return h & this.mask;
  }

  private resize(capacity: number): void {
    const { keys, values } = this;
    this.keys = new Float64Array(capacity);
    this.values = new Int32Array(capacity).fill(EMPTY);
    this.mask = capacity - 1;
    this.count = 0;
    for (let slot = 0; slot < values.length; slot++) if (values[slot] !== EMPTY) this.set(keys[slot]!, values[slot]!);
  }
}
