// Long work on the page's one thread runs in slices: once a slice has used its budget, the work
// yields to the event loop so that input and rendering get their turn.

// How long one slice may hold the page.
export const SLICE_MS = 25;

// Resolves on the next task. A message to ourselves runs after pending input and rendering
// without the 4 ms clamp of nested timers.
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// Resolves in a task right after the next animation frame has been rendered, so that work done
// then delays no frame that is already due (at once on the next task while the page is hidden and
// draws no frames).
export function afterNextFrame(): Promise<void> {
  if (document.hidden) return nextTask();
  return new Promise((resolve) => requestAnimationFrame(() => void nextTask().then(resolve)));
}

export class TimeSlicer {
  private start = performance.now();

  constructor(private readonly budgetMs = SLICE_MS) {}

  // Whether the current slice has used its budget.
  get due(): boolean {
    return performance.now() - this.start > this.budgetMs;
  }

  // Starts a new slice now (for work that begins after a wait of its own).
  restart(): void {
    this.start = performance.now();
  }

  // Yields to the event loop and starts a new slice.
  async pause(): Promise<void> {
    await nextTask();
    this.restart();
  }

  // Yields when the slice is used up; tells whether it did.
  async pauseIfDue(): Promise<boolean> {
    if (!this.due) return false;
    await this.pause();
    return true;
  }
}
