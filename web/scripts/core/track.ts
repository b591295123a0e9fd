// The Track: one loaded document, its points and its measures, as every part of the page reads it.
// Pure: no DOM.

// One unbroken recording of a track, as four columns of equal length.
export interface TrackSegment {
  readonly lat: Float64Array; // degrees north (WGS 84)
  readonly lon: Float64Array; // degrees east (WGS 84)
  readonly ele: Float32Array; // metres; NaN where the point has no elevation
  readonly time: Float64Array; // seconds since 1970-01-01T00:00:00Z; NaN where the point has no time
}

// The sensor channels a ride may have recorded: heart rate (beats a minute), cadence (revolutions
// a minute), power (watts) and temperature (°C).
export const CHANNELS = ['heartRate', 'cadence', 'power', 'temperature'] as const;
export type ChannelName = (typeof CHANNELS)[number];
// Per recorded channel, a value per point (NaN where the point has none); a channel the ride lacks
// is absent and costs nothing.
export type Channels = Partial<Record<ChannelName, Float32Array>>;

// All points of a track in one set of columns; segment i holds the points from segmentStarts[i] up
// to segmentStarts[i + 1], and the last entry is the point count.
export interface TrackPoints extends TrackSegment {
  readonly segmentStarts: Uint32Array;
  readonly channels?: Channels;
}

// The columns of the channels a track recorded, in CHANNELS order.
export function recordedChannels(points: TrackPoints): [ChannelName, Float32Array][] {
  return CHANNELS.flatMap((name) => (points.channels?.[name] ? [[name, points.channels[name]] as [ChannelName, Float32Array]] : []));
}

// The figures of a whole track in metres, seconds and metres per second; null where the track
// cannot give the figure (no times, no elevations). The rules (moving speed, spike filtering,
// elevation threshold) are stated in engine/src/measures.h.
export interface TrackMeasures {
  readonly pointCount: number;
  readonly startTime: number | null; // seconds since the Unix epoch, of the first timed point
  readonly duration: number | null; // first to last timed point
  readonly distance: number; // along the points of each segment, gaps between segments excluded
  readonly movingTime: number | null;
  readonly movingDistance: number | null;
  readonly avgSpeed: number | null; // moving distance over moving time
  readonly maxSpeed: number | null; // single-point GPS spikes filtered out
  readonly elevationGain: number | null;
  readonly elevationLoss: number | null;
  readonly minElevation: number | null;
  readonly maxElevation: number | null;
  // Where the ride recorded heart rate or power (the engine always gives them; tracks made by
  // tests may leave them out): mean heart rate (bpm), mean and largest power (W), work (J).
  readonly heartRateMean?: number | null;
  readonly powerMean?: number | null;
  readonly powerMax?: number | null;
  readonly work?: number | null;
}

// How far a drawn line may stray from the recorded one, in pixels at the zoom it is drawn at.
export const LINE_TOLERANCE_PX = 1;

// A track's lines at every zoom level, as the engine simplifies them: per point, the lowest zoom
// level of 256-pixel Web Mercator tiles at which it is needed to draw its segment within
// LINE_TOLERANCE_PX (0 for segment ends; 255 where no level needs it), so the points drawn at
// zoom z are those of level z or lower; and the bounds of all points, in degrees.
export interface LineLevels {
  readonly level: Uint8Array;
  readonly south: number;
  readonly west: number;
  readonly north: number;
  readonly east: number;
  // Per run of the engine's LINE_RUN_POINTS points, the bounds of its points and the first point
  // after it: south, west, north, east.
  readonly runs: Float64Array;
}

export interface SurfaceShare {
  km: number;
  percent: number;
}

export interface Track {
  readonly id: string;
  readonly fileName: string;
  readonly name: string;
  readonly points: TrackPoints;
  readonly measures: TrackMeasures;
  // The recording's positions and times (engine/src/fingerprint.h); compared by sameRecording.
  readonly fingerprint: string;
  readonly loadIndex: number;
  color: string;
  individualColor: string;
  visible: boolean;
  surface?: Record<string, SurfaceShare>;
  // Worked out at intake where it can be (off the page's thread); else by the map.
  readonly lines?: LineLevels;
}

// What intake and profiles hand to the library: everything but what the library assigns.
export type NewTrack = Pick<Track, 'fileName' | 'name' | 'points' | 'measures' | 'fingerprint' | 'lines'>;

export function segmentCount(points: TrackPoints): number {
  return points.segmentStarts.length - 1;
}

// The segments as views into the columns (no copies).
export function segmentViews(points: TrackPoints): TrackSegment[] {
  const views: TrackSegment[] = [];
  for (let i = 0; i + 1 < points.segmentStarts.length; i++) {
    const from = points.segmentStarts[i]!;
    const to = points.segmentStarts[i + 1]!;
    views.push({
      lat: points.lat.subarray(from, to),
      lon: points.lon.subarray(from, to),
      ele: points.ele.subarray(from, to),
      time: points.time.subarray(from, to),
    });
  }
  return views;
}

// Segments joined into one set of columns.
export function joinSegments(segments: readonly TrackSegment[]): TrackPoints {
  const segmentStarts = new Uint32Array(segments.length + 1);
  segments.forEach((s, i) => (segmentStarts[i + 1] = segmentStarts[i]! + s.lat.length));
  const total = segmentStarts[segments.length]!;
  const points = {
    lat: new Float64Array(total),
    lon: new Float64Array(total),
    ele: new Float32Array(total),
    time: new Float64Array(total),
    segmentStarts,
  };
  segments.forEach((s, i) => {
    const at = segmentStarts[i]!;
    points.lat.set(s.lat, at);
    points.lon.set(s.lon, at);
    points.ele.set(s.ele, at);
    points.time.set(s.time, at);
  });
  return points;
}
