// Texts and number formats of the fog of war's panel (and of the bottom stats bar's fog section).
// Pure: no DOM.
import { formatCount } from '../../core/format';
import type { FogResolution, H3Api } from '../../hex/cells';

/** The hex sizes as the hex size select names them. */
export const RESOLUTION_NAMES: Readonly<Record<FogResolution, string>> = { 8: 'Large', 9: 'Medium', 10: 'Small', 11: 'X-Small' };

/** A share (0..1) as a percentage with one decimal; a share too small to show reads "<0.1%". */
export function formatShare(share: number): string {
  if (!Number.isFinite(share)) return '-';
  if (share > 0 && share < 0.0005) return '<0.1%';
  return `${(Math.min(1, share) * 100).toFixed(1)}%`;
}

function significant(value: number, digits: number): number {
  const magnitude = 10 ** (Math.floor(Math.log10(value)) - digits + 1);
  return Math.round(value / magnitude) * magnitude;
}

/**
 * What one hex of the time-range figures is, at the resolution they count in: its average edge
 * (how far across a hexagon the panel says it is) and average area from the H3 grid.
 */
export function hexDefinition(resolution: FogResolution, h3: Pick<H3Api, 'edgeLength' | 'hexArea'>): string {
  const across = Math.round(h3.edgeLength(resolution, 'm'));
  const area = formatCount(significant(h3.hexArea(resolution, 'm2'), 4));
  return `A "hex" is one H3 resolution-${resolution} cell: a hexagon about ${across} m across, covering roughly ${area} m² of ground.`;
}
