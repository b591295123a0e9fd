// Ordering of the track list. Pure: no DOM.

export type SortKey = 'manual' | 'date' | 'time' | 'dist' | 'avgSpeed' | 'maxSpeed';
// "asc" is shown as "↓": load order, earliest date, shortest, slowest first.
export type SortDirection = 'asc' | 'desc';

export const SORT_KEYS: readonly SortKey[] = ['manual', 'date', 'time', 'dist', 'avgSpeed', 'maxSpeed'];

export interface Sortable {
  loadIndex: number;
  startTime?: number | undefined;
  duration?: number | undefined;
  distance?: number | undefined;
  avgSpeed?: number | undefined;
  maxSpeed?: number | undefined;
}

export function isSortKey(value: string): value is SortKey {
  return (SORT_KEYS as readonly string[]).includes(value);
}

function sortValue(track: Sortable, key: SortKey): number | undefined {
  switch (key) {
    case 'manual':
      return track.loadIndex;
    case 'date':
      return track.startTime;
    case 'time':
      return track.duration;
    case 'dist':
      return track.distance;
    case 'avgSpeed':
      return track.avgSpeed;
    case 'maxSpeed':
      return track.maxSpeed;
  }
}

// A new array ordered by the key in the direction; tracks without a value for the key go last in
// both directions, ties keep load order.
export function sortTracks<T extends Sortable>(tracks: readonly T[], key: SortKey, direction: SortDirection): T[] {
  const sign = direction === 'asc' ? 1 : -1;
  return [...tracks].sort((a, b) => {
    const va = sortValue(a, key);
    const vb = sortValue(b, key);
    const missingA = va === undefined || Number.isNaN(va);
    const missingB = vb === undefined || Number.isNaN(vb);
    if (missingA !== missingB) return missingA ? 1 : -1;
    if (!missingA && !missingB && va !== vb) return sign * ((va as number) - (vb as number));
    return a.loadIndex - b.loadIndex;
  });
}
