// Ordering of the track list. Pure: no DOM.
import type { TrackMeasures } from './track';

export type SortKey = 'manual' | 'date' | 'time' | 'dist' | 'avgSpeed' | 'maxSpeed';
// "asc" is shown as "↓": load order, earliest date, shortest, slowest first.
export type SortDirection = 'asc' | 'desc';

export const SORT_KEYS: readonly SortKey[] = ['manual', 'date', 'time', 'dist', 'avgSpeed', 'maxSpeed'];

export interface Sortable {
  readonly loadIndex: number;
  readonly measures: Pick<TrackMeasures, 'startTime' | 'duration' | 'distance' | 'avgSpeed' | 'maxSpeed'>;
}

export function isSortKey(value: string): value is SortKey {
  return (SORT_KEYS as readonly string[]).includes(value);
}

function sortValue({ loadIndex, measures }: Sortable, key: SortKey): number | null {
  switch (key) {
    case 'manual':
      return loadIndex;
    case 'date':
      return measures.startTime;
    case 'time':
      return measures.duration;
    case 'dist':
      return measures.distance;
    case 'avgSpeed':
      return measures.avgSpeed;
    case 'maxSpeed':
      return measures.maxSpeed;
  }
}

// A new array ordered by the key in the direction; tracks without a value for the key go last in
// both directions, ties keep load order.
export function sortTracks<T extends Sortable>(tracks: readonly T[], key: SortKey, direction: SortDirection): T[] {
  const sign = direction === 'asc' ? 1 : -1;
  return [...tracks].sort((a, b) => {
    const va = sortValue(a, key);
    const vb = sortValue(b, key);
    const missingA = va === null || Number.isNaN(va);
    const missingB = vb === null || Number.isNaN(vb);
    if (missingA !== missingB) return missingA ? 1 : -1;
    if (!missingA && !missingB && va !== vb) return sign * ((va as number) - (vb as number));
    return a.loadIndex - b.loadIndex;
  });
}
