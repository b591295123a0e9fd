// Small GPX documents for page tests: straight rides of timed points, one <trkseg> per segment.
export interface RideOptions {
  name: string;
  // Segments of points; each point is [lat, lon], one second apart from the start time.
  segments: [number, number][][];
  start?: string; // ISO time of the first point
}

export function gpx({ name, segments, start = '2024-05-01T08:00:00Z' }: RideOptions): string {
  const t0 = Date.parse(start);
  let second = 0;
  const body = segments
    .map((points) => {
      const pts = points
        .map(([lat, lon]) => {
          const time = new Date(t0 + 1000 * second++).toISOString();
          return `<trkpt lat="${lat}" lon="${lon}"><ele>${200 + second}</ele><time>${time}</time></trkpt>`;
        })
        .join('');
      return `<trkseg>${pts}</trkseg>`;
    })
    .join('');
  return `<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>${name}</name>${body}</trk></gpx>`;
}

// A ride heading east from (lat, lon): `count` points about 5 m apart.
export function line(lat: number, lon: number, count = 20): [number, number][] {
  return Array.from({ length: count }, (_, i) => [lat, lon + i * 0.00007] as [number, number]);
}

export function ride(name: string, lat: number, lon: number, start?: string): string {
  return gpx({ name, segments: [line(lat, lon)], ...(start ? { start } : {}) });
}

export const file = (name: string, text: string | Uint8Array) => ({
  name,
  mimeType: name.endsWith('.zip') ? 'application/zip' : 'application/gpx+xml',
  buffer: Buffer.from(text),
});
