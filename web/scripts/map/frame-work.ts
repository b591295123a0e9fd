// The map's drawing in pieces (the track lines' tiles, the hex layers' bands) runs here, in one
// short slice after each animation frame that every such layer shares: more layers on the map
// share the slice rather than lengthen the frame. Work starts after the next frame, never inside
// the task that asked for it (a zoom's end, a step of a drag, Leaflet making tiles).
import { afterNextFrame, TimeSlicer } from '../core/time-slice';

// How long the map's drawing may hold the page after one animation frame: the rest of the frame is
// left to the map's own work (moving, zooming).
const FRAME_SLICE_MS = 6;

export interface FrameWorker {
  /** How soon its next piece should be done (the lowest first); undefined when none waits. */
  nextPriority(): number | undefined;
  /** Does its next piece, stopping within it once the slice is due where it can. */
  workOn(slicer: TimeSlicer): void;
  /** Told once nothing of it waits any more. */
  drained(): void;
}

class FrameWork {
  private readonly workers = new Set<FrameWorker>();
  private running = false;

  wake(worker: FrameWorker): void {
    this.workers.add(worker);
    if (this.running) return;
    this.running = true;
    void afterNextFrame().then(() => this.work());
  }

  private async work(): Promise<void> {
    const slicer = new TimeSlicer(FRAME_SLICE_MS);
    for (;;) {
      let best: FrameWorker | undefined;
      let bestPriority = Infinity;
      for (const worker of this.workers) {
        const priority = worker.nextPriority();
        if (priority === undefined) {
          this.workers.delete(worker);
          worker.drained();
        } else if (priority < bestPriority) {
          best = worker;
          bestPriority = priority;
        }
      }
      if (!best) break;
      best.workOn(slicer);
      if (slicer.due) {
        await afterNextFrame();
        slicer.restart();
      }
    }
    this.running = false;
  }
}

export const frameWork = new FrameWork();
