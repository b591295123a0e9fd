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

/** An area in km²: two decimals below 10, one below 1,000, whole above; "-" when unknown. */
export function formatArea(km2: number): string {
  if (!Number.isFinite(km2)) return '-';
  if (km2 < 10) return `${km2.toFixed(2)} km²`;
  if (km2 < 1000) return `${km2.toFixed(1)} km²`;
  return `${formatCount(km2)} km²`;
}
