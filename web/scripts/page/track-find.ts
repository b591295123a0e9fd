// The search field above the track list: narrows the list (and, through the list, the map's
// lines) to the rides whose name, file name or day match what is typed, and shows how many do.
// It only narrows the view: which rides are visible, and so counted by the statistics, stays.
import { byId } from '../core/dom';
import { formatCount } from '../core/format';
import type { Track } from '../core/track';
import { findKey, matchesWords, queryWords, type FindKey } from '../core/track-find';

export class TrackFind {
  private readonly input = byId<HTMLInputElement>('track-find-input');
  private readonly clearButton = byId<HTMLButtonElement>('track-find-clear');
  private readonly count = byId('track-find-count');
  private words: string[] = [];
  // Each ride's folded text and day, worked out the first time it is matched.
  private readonly keys = new WeakMap<Track, FindKey>();

  /** `changed` runs after each change of the query. */
  constructor(changed: () => void) {
    this.input.addEventListener('input', () => {
      this.words = queryWords(this.input.value);
      this.clearButton.hidden = this.input.value === '';
      changed();
    });
    this.input.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || this.input.value === '') return;
      // Escape empties the field first; a second one goes on to close what is open.
      event.preventDefault();
      event.stopPropagation();
      this.clear();
    });
    this.clearButton.addEventListener('click', () => {
      this.clear();
      this.input.focus();
    });
  }

  /** Whether a query narrows the list. */
  get active(): boolean {
    return this.words.length > 0;
  }

  /** The rides among `tracks` that match, in their order; `tracks` itself without a query. */
  filter(tracks: readonly Track[]): readonly Track[] {
    if (!this.active) return tracks;
    return tracks.filter((track) => matchesWords(this.keyOf(track), this.words));
  }

  /** Shows "found of total" while a query narrows the list. */
  showCount(found: number, total: number): void {
    this.count.textContent = this.active ? `${formatCount(found)} of ${formatCount(total)}` : '';
  }

  focus(): void {
    this.input.focus();
    this.input.select();
  }

  clear(): void {
    if (this.input.value === '') return;
    this.input.value = '';
    this.input.dispatchEvent(new Event('input'));
  }

  private keyOf(track: Track): FindKey {
    let key = this.keys.get(track);
    if (!key) {
      key = findKey(track);
      this.keys.set(track, key);
    }
    return key;
  }
}
