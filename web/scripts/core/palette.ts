// Individual track colours: hues spread by the golden angle so neighbours in load order differ
// clearly, at a saturation and lightness that stay legible on light and on dark map styles.

const GOLDEN_ANGLE = 137.508;

function hslToHex(hue: number, saturation: number, lightness: number): string {
  const s = saturation / 100;
  const l = lightness / 100;
  const a = s * Math.min(l, 1 - l);
  const channel = (n: number): string => {
    const k = (n + hue / 30) % 12;
    const value = l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
    return Math.round(value * 255)
      .toString(16)
      .padStart(2, '0');
  };
  return `#${channel(0)}${channel(8)}${channel(4)}`;
}

// The colour of the track at this position in load order (0-based), as #rrggbb.
export function trackColor(index: number): string {
  const hue = (210 + index * GOLDEN_ANGLE) % 360;
  return hslToHex(hue, 85, 58);
}
