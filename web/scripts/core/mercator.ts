// Web Mercator in unit coordinates, as the map's tiles lay it out: x from 0 at 180° W to 1 at
// 180° E, y from 0 at the top of the map (85.05° N) to 1 at its bottom. Latitudes beyond the
// map's edge fall on it.

const RAD = Math.PI / 180;
const MAX_LAT = 85.0511287798;

export const mercatorX = (lon: number): number => (lon + 180) / 360;
export function mercatorY(lat: number): number {
  const s = Math.sin(Math.max(-MAX_LAT, Math.min(MAX_LAT, lat)) * RAD);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
}
export const lonOfMercatorX = (x: number): number => x * 360 - 180;
export const latOfMercatorY = (y: number): number => (2 * Math.atan(Math.exp((0.5 - y) * 2 * Math.PI)) - Math.PI / 2) / RAD;
