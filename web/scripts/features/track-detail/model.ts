// The figures of one Track as the track details list them. Pure: no DOM.
import { formatCount } from '../../core/format';
import { formatHours, formatKm, formatMetres, formatSpeed, plural } from '../../rides/format';
import { SURFACE_TYPES } from '../../core/surface-types';
import { formatDate, formatDuration } from '../../core/track-meta';
import { segmentCount, type Track } from '../../core/track';
import type { TrackProfile, TrackQuality } from '../../engine/engine';
import type { ChannelName } from '../../core/track';

export interface FigureRow {
  readonly label: string;
  readonly value: string | null; // null: the Track cannot give the figure
  readonly tooltip?: string;
}

const or = <T>(v: T | null, format: (v: T) => string): string | null => (v === null ? null : format(v));

function startOf(seconds: number): string {
  const d = new Date(seconds * 1000);
  return `${formatDate(seconds)} ${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

export function trackFigures(track: Pick<Track, 'measures' | 'points' | 'fileName' | 'surface'>): FigureRow[] {
  const m = track.measures;
  const rows: FigureRow[] = [
    { label: 'Start', value: or(m.startTime, startOf) },
    { label: 'Distance', value: formatKm(m.distance) },
    // Both times in one format, so that the two can be compared at a glance.
    { label: 'Moving time', value: or(m.movingTime, formatDuration), tooltip: 'Time in motion: stops and pauses left out' },
    { label: 'Elapsed time', value: or(m.duration, formatDuration), tooltip: 'From the first recorded point to the last' },
    { label: 'Average speed', value: or(m.avgSpeed, formatSpeed), tooltip: 'Moving distance over moving time' },
    { label: 'Max speed', value: or(m.maxSpeed, formatSpeed), tooltip: 'Single-point GPS spikes are left out' },
    { label: 'Elevation gain', value: or(m.elevationGain, formatMetres) },
    { label: 'Elevation loss', value: or(m.elevationLoss, formatMetres) },
    { label: 'Lowest point', value: or(m.minElevation, formatMetres) },
    { label: 'Highest point', value: or(m.maxElevation, formatMetres) },
    { label: 'Points', value: formatCount(m.pointCount) },
    { label: 'Segments', value: formatCount(segmentCount(track.points)) },
    { label: 'File', value: track.fileName, tooltip: track.fileName },
  ];
  if (track.surface) {
    const surface = track.surface;
    const mix = SURFACE_TYPES.map((type) => ({ name: type.name, share: surface[type.key] }))
      .filter(({ share }) => share !== undefined && share.km > 0)
      .sort((a, b) => b.share!.km - a.share!.km)
      .map(({ name, share }) => ({ label: name, value: `${share!.km.toFixed(1)} km · ${share!.percent.toFixed(0)}%` }));
    rows.push(...(mix.length ? mix : [{ label: 'Surface', value: null }]));
  }
  return rows;
}

/** One line on what may make the Track's figures look odd, or that nothing does. */
export function qualityLine(q: TrackQuality): string {
  const parts: string[] = [];
  if (q.timeFault) parts.push(`${q.timeFault}: no speeds or moving time`);
  if (q.speedSpikes) parts.push(`${plural(q.speedSpikes, 'speed spike')} filtered`);
  if (q.timeGaps) parts.push(`${plural(q.timeGaps, 'pause')} over 5 min (longest ${formatHours(q.longestGap)})`);
  if (q.untimedPoints) {
    parts.push(q.untimedPoints === q.points ? 'no times recorded' : `${plural(q.untimedPoints, 'point')} without time`);
  }
  if (q.pointsWithoutElevation) {
    parts.push(
      q.pointsWithoutElevation === q.points
        ? 'no elevations recorded'
        : `${plural(q.pointsWithoutElevation, 'point')} without elevation`,
    );
  }
  if (!parts.length) return 'No spikes, pauses or missing values.';
  const line = parts.join(' · ');
  return `${line[0]!.toUpperCase()}${line.slice(1)}.`;
}

// How each sensor channel is named and written in the track details.
export const CHANNEL_DISPLAY: Record<ChannelName, { readonly label: string; readonly format: (v: number) => string }> = {
  heartRate: { label: 'Heart rate', format: (v) => `${Math.round(v)} bpm` },
  cadence: { label: 'Cadence', format: (v) => `${Math.round(v)} rpm` },
  power: { label: 'Power', format: (v) => `${Math.round(v)} W` },
  temperature: { label: 'Temperature', format: (v) => `${v.toFixed(1)} °C` },
};

/** The average and maximum of each channel the Track recorded, in the order of CHANNEL_DISPLAY. */
export function channelFigures(profile: Pick<TrackProfile, 'channels'>): FigureRow[] {
  return (Object.keys(CHANNEL_DISPLAY) as ChannelName[]).flatMap((name) => {
    const channel = profile.channels[name];
    if (!channel) return [];
    const { label, format } = CHANNEL_DISPLAY[name];
    return [
      { label: `Average ${label.toLowerCase()}`, value: or(channel.mean, format) },
      { label: `Max ${label.toLowerCase()}`, value: or(channel.max, format) },
    ];
  });
}
