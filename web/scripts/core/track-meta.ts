// The details line of a track row: date, distance, duration and average speed, each only when
// the Track has it. Pure: no DOM.
import type { TrackMeasures } from './track';

export type TrackFigures = Pick<TrackMeasures, 'startTime' | 'duration' | 'distance' | 'avgSpeed'>;

const pad = (n: number) => String(n).padStart(2, '0');

// Local calendar date as YYYY-MM-DD.
export function formatDate(epochSeconds: number): string {
  const d = new Date(epochSeconds * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// h:mm:ss, or m:ss under an hour.
export function formatDuration(seconds: number): string {
  const total = Math.max(0, Math.round(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}

export function formatDistance(metres: number): string {
  return metres >= 100_000 ? `${Math.round(metres / 1000)} km` : `${(metres / 1000).toFixed(1)} km`;
}

export function trackMeta(track: TrackFigures): string {
  const parts: string[] = [];
  if (track.startTime !== null) parts.push(formatDate(track.startTime));
  parts.push(formatDistance(track.distance));
  if (track.duration !== null) parts.push(formatDuration(track.duration));
  if (track.avgSpeed !== null) parts.push(`${(track.avgSpeed * 3.6).toFixed(1)} km/h`);
  return parts.join(' · ');
}
