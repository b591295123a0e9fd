// Number formatting shared by the page's views. Pure: no DOM, so node tests it.

/**
 * A whole count with its digits grouped in threes by commas: 1234567 -> "1,234,567".
 * Fractions are rounded to the nearest whole number; negative counts keep their sign.
 * Anything that is not a finite number reads "-" (a figure that cannot be given).
 */
export function formatCount(value: number): string {
  if (!Number.isFinite(value)) return '-';
  // BigInt spells out counts of 1e21 and more, which Number would print in exponent form.
  const whole = Math.round(Math.abs(value));
  const digits = BigInt(whole).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return value < 0 && whole !== 0 ? `-${digits}` : digits;
}

/**
 * A share done, from 0 to 100, as a whole percentage for a progress display: rounded to the
 * nearest whole number and kept within 0..100; anything that is not a number counts as 0.
 */
export function wholePercent(share: number): number {
  if (Number.isNaN(share)) return 0;
  return Math.round(Math.min(100, Math.max(0, share)));
}

/** An address shown without its scheme: "https://example.org/a" -> "example.org/a". */
export function withoutScheme(address: string): string {
  return address.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
}

/** A distance given in metres, in km: one decimal below 100 km, whole and grouped above. */
export function formatKm(metres: number): string {
  if (!Number.isFinite(metres)) return '-';
  const km = metres / 1000;
  return km < 100 ? `${km.toFixed(1)} km` : `${formatCount(km)} km`;
}

/** A speed given in metres per second, in km/h with one decimal. */
export function formatSpeed(metresPerSecond: number): string {
  return Number.isFinite(metresPerSecond) ? `${(metresPerSecond * 3.6).toFixed(1)} km/h` : '-';
}

/** A height or climb in whole metres, grouped: 1234.4 -> "1,234 m". */
export function formatMetres(metres: number): string {
  return Number.isFinite(metres) ? `${formatCount(metres)} m` : '-';
}

/** A span of time as hours and minutes, rounded to the minute: "3h 05m", "45m". */
export function formatHours(seconds: number): string {
  if (!Number.isFinite(seconds)) return '-';
  const minutes = Math.round(Math.max(0, seconds) / 60);
  const h = Math.floor(minutes / 60);
  return h > 0 ? `${formatCount(h)}h ${String(minutes % 60).padStart(2, '0')}m` : `${minutes}m`;
}

/** An area in km²: two decimals below 10, one below 1,000, whole above; "-" when unknown. */
export function formatArea(km2: number): string {
  if (!Number.isFinite(km2)) return '-';
  if (km2 < 10) return `${km2.toFixed(2)} km²`;
  if (km2 < 1000) return `${km2.toFixed(1)} km²`;
  return `${formatCount(km2)} km²`;
}
