// The year in review overlay (`YEARREVIEW`): the selected year's image on the canvas, the year
// buttons (from the first to the last year with rides) and the download of the image as a PNG.
import { byId } from '../../core/dom';
import type { HexDiscoverySummary, PageEvents } from '../../core/events';
import type { Library } from '../../core/library';
import { TimeSlicer } from '../../core/time-slice';
import { segmentViews, type Track } from '../../core/track';
import type { Engine } from '../../engine/engine';
import { canvasPng, theme } from '../../rides/canvas';
import { timedRides } from '../../rides/ride';
import { stepYear, yearSpan } from '../../rides/totals';
import { saveFile } from '../../page/save-file';
import { showToast } from '../../page/toast';
import { paintReview, type MapLine } from './draw';
import { IMAGE, imageFileName, yearReview, type YearReview } from './model';

// How far the mini map's lines may stray from the recorded ones: well under a pixel of the image
// for a year ridden around one town, and it keeps a few percent of a 1 Hz recording's points.
const MAP_TOLERANCE_M = 10;

export class YearInReview {
  private year: number | undefined;
  private discovery: HexDiscoverySummary | undefined;
  private drawing = 0; // counts the draws begun, so that a finished draw knows whether it is stale
  private readonly lines = new WeakMap<Track, MapLine['segments']>();
  private readonly overlay = byId('yearreview-overlay');
  private readonly canvas = byId<HTMLCanvasElement>('yr-canvas');
  private readonly download = byId<HTMLButtonElement>('yr-download-btn');

  constructor(
    private readonly library: Library,
    private readonly engine: Promise<Engine>,
    events: PageEvents,
  ) {
    this.canvas.width = IMAGE.width;
    this.canvas.height = IMAGE.height;
    // Every ride of the year counts and is drawn, shown on the map or not.
    library.subscribe((change) => {
      if (change.kind !== 'visibility') this.redrawIfOpen();
    });
    events.on('hex-discovery', (summary) => {
      this.discovery = summary;
      this.redrawIfOpen();
    });
  }

  private redrawIfOpen(): void {
    if (this.overlay.classList.contains('visible')) void this.draw();
  }

  open(): Promise<void> {
    this.overlay.classList.add('visible');
    return this.draw();
  }

  close(): void {
    this.overlay.classList.remove('visible');
  }

  prevYear(): Promise<void> {
    return this.step(-1);
  }

  nextYear(): Promise<void> {
    return this.step(+1);
  }

  async exportPNG(): Promise<void> {
    if (this.download.disabled || this.year === undefined) return;
    try {
      const year = this.year;
      await saveFile(await canvasPng(this.canvas), imageFileName(year), (savedAs) => `Year in review ${year} saved${savedAs ? ` as ${savedAs}` : ''}.`);
    } catch (error) {
      showToast(`The image could not be saved: ${error instanceof Error ? error.message : String(error)}`, 'error');
    }
  }

  private step(delta: number): Promise<void> {
    if (this.year === undefined) return Promise.resolve();
    const year = stepYear(this.year, delta, yearSpan(timedRides(this.library.tracks())));
    if (year === this.year) return Promise.resolve();
    this.year = year;
    return this.draw();
  }

  // Draws the selected year (the latest with rides at the first opening, kept within the years
  // with rides after that); the download waits until a year with rides is drawn.
  private async draw(): Promise<void> {
    const token = ++this.drawing;
    const rides = timedRides(this.library.tracks());
    const span = yearSpan(rides);
    const year = this.year === undefined ? (span?.last ?? new Date().getFullYear()) : stepYear(this.year, 0, span);
    this.year = year;
    byId('yr-year-label').textContent = String(year);
    const [prev, next] = this.overlay.querySelectorAll<HTMLButtonElement>('.yr-year-btn');
    prev!.disabled = !span || year <= span.first;
    next!.disabled = !span || year >= span.last;
    this.download.disabled = true;

    const review = yearReview(rides, year, this.discovery);
    let lines: MapLine[] = [];
    try {
      lines = await this.mapLines(review);
    } catch {
      // Without the engine the image is drawn without its map; the engine reports its own failure.
    }
    if (token !== this.drawing) return;
    const ctx = this.canvas.getContext('2d');
    if (!ctx) {
      showToast('This web view cannot draw the year in review.', 'error');
      return;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    paintReview(ctx, review, lines, theme());
    this.download.disabled = review.rides.length === 0;
  }

  // The year's tracks simplified for the mini map, each kept for the next draw.
  private async mapLines(review: YearReview): Promise<MapLine[]> {
    if (review.rides.length === 0) return [];
    const engine = await this.engine;
    const slicer = new TimeSlicer();
    const lines: MapLine[] = [];
    for (const ride of review.rides) {
      if (slicer.due) await slicer.pause();
      const track = this.library.get(ride.id);
      if (!track) continue;
      let segments = this.lines.get(track);
      if (!segments) {
        segments = segmentViews(track.points).map((segment) => {
          const keep = engine.simplify(segment, MAP_TOLERANCE_M);
          return { lat: Float64Array.from(keep, (i) => segment.lat[i]!), lon: Float64Array.from(keep, (i) => segment.lon[i]!) };
        });
        this.lines.set(track, segments);
      }
      lines.push({ color: track.color, segments });
    }
    return lines;
  }
}
