// Removing a ride can be undone for a while: the toast that says it was removed offers "Undo"
// (as does Ctrl+Z) until it goes. Only the last removal is kept; clearing the library or loading
// a profile forgets it ("Clear All" asks first instead).
import type { Library } from '../core/library';
import type { Track } from '../core/track';
import { holdToast, type HeldToast } from './toast';

/** How long a removal can be undone. */
export const UNDO_MS = 8000;

export class RemovalUndo {
  private last: { track: Track; toast: HeldToast; timer: number } | undefined;

  constructor(private readonly library: Library) {
    library.subscribe((change) => {
      if (change.kind === 'cleared' || change.kind === 'replaced') this.forget();
    });
  }

  get canUndo(): boolean {
    return this.last !== undefined;
  }

  /** Removes the Track and offers to put it back. */
  remove(id: string): void {
    const track = this.library.remove(id);
    if (!track) return;
    this.forget();
    const toast = holdToast(`Removed “${track.name}”.`, 'info');
    toast.element.classList.add('toast-undo');
    toast.offer({ label: 'Undo', run: () => this.undo() });
    this.last = { track, toast, timer: window.setTimeout(() => this.forget(), UNDO_MS) };
  }

  /** Puts the last removed Track back, if it can still be. */
  undo(): void {
    const last = this.last;
    if (!last) return;
    this.forget();
    this.library.restore(last.track);
  }

  private forget(): void {
    if (!this.last) return;
    window.clearTimeout(this.last.timer);
    this.last.toast.close();
    this.last = undefined;
  }
}
