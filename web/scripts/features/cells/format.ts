// The cell maps' texts: legend end labels, figures and the values in a cell's popup. Speeds are
// kept in m/s and shown in km/h, grades kept as fractions and shown in per cent. Pure: no DOM.
import { formatCount } from '../../core/format';
import type { CellFigures, CellMap, CellMapKind } from './model';

/** The end labels of each legend before its map is computed (and while it has no cells). */
export const START_LABELS: Readonly<Record<CellMapKind, readonly [string, string]>> = {
  freq: ['Low', 'High'],
  speed: ['Slow', 'Fast'],
  elev: ['Flat', 'Steep'],
};

const UNIT_FACTOR: Readonly<Record<'speed' | 'elev', number>> = { speed: 3.6, elev: 100 };
const UNIT: Readonly<Record<'speed' | 'elev', string>> = { speed: 'km/h', elev: '%' };

/** A speed (m/s) or grade (fraction) with its unit and `digits` decimals: "23.4 km/h", "3.2 %". */
export function formatMean(kind: 'speed' | 'elev', value: number, digits = 1): string {
  if (!Number.isFinite(value)) return '-';
  return `${(value * UNIT_FACTOR[kind]).toFixed(digits)} ${UNIT[kind]}`;
}

/**
 * The legend's end labels for a computed map: the scale's two ends with units ("1" and
 * "27 rides", "12 km/h" and "34 km/h", "0 %" and "9 %"), whole numbers unless both ends would
 * read the same.
 */
export function legendEnds(map: CellMap): readonly [string, string] {
  const { kind, low, high } = map;
  if (!Number.isFinite(low) || !Number.isFinite(high)) return START_LABELS[kind];
  if (kind === 'freq') return [formatCount(low), `${formatCount(high)} ${high === 1 ? 'ride' : 'rides'}`];
  const factor = UNIT_FACTOR[kind];
  const digits = Math.round(low * factor) === Math.round(high * factor) && low !== high ? 1 : 0;
  return [formatMean(kind, low, digits), formatMean(kind, high, digits)];
}

/** The figures' texts by the ids of their value elements; "-" for what cannot be given. */
export function figureTexts(figures: CellFigures | undefined, kind: CellMapKind): Record<string, string> {
  if (kind === 'freq') {
    const f = figures?.kind === 'freq' ? figures : undefined;
    return {
      'fstat-cells': f ? formatCount(f.cells) : '-',
      'fstat-max': f ? formatCount(f.max) : '-',
      'fstat-avg': f && Number.isFinite(f.avg) ? f.avg.toFixed(1) : '-',
      'fstat-once': f ? formatCount(f.once) : '-',
      'fstat-ten': f ? formatCount(f.tenOrMore) : '-',
    };
  }
  const f = figures?.kind === kind ? figures : undefined;
  const prefix = kind === 'speed' ? 'sstat' : 'estat';
  return {
    [`${prefix}-avg`]: f ? formatMean(kind, f.avg) : '-',
    [`${prefix}-max`]: f ? formatMean(kind, f.max) : '-',
    [`${prefix}-cells`]: f ? formatCount(f.cells) : '-',
  };
}

/** What a cell's popup calls its value (a HeatMap cell's value is its number of rides). */
export const VALUE_NAMES: Readonly<Record<'speed' | 'elev', string>> = { speed: 'Speed', elev: 'Grade' };
