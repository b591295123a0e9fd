// Types of fit-writer.mjs for the TypeScript tests.
export interface FitPoint {
  lat: number;
  lon: number;
  ele?: number;
  time: number;
  hr?: number;
  cadence?: number;
  temperature?: number;
  speed?: number;
}
export function fitCrc(bytes: Uint8Array, crc?: number): number;
export function fitActivity(points: readonly FitPoint[], options?: { pauses?: readonly number[]; lapEvery?: number }): Uint8Array;
