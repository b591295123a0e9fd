// The track library: the one owner of the loaded Tracks. Every change goes through its
// operations and is announced once to every subscriber (header counters, track list, map lines
// and every derived view), which rebuild what they own. Pure: no DOM.
import { segmentCount, type NewTrack, type Track } from './track';
import { trackColor } from './palette';
import { sameRecording } from './recording';

export type LibraryChangeKind = 'added' | 'removed' | 'cleared' | 'replaced' | 'color' | 'visibility' | 'surface';

export interface LibraryChange {
  kind: LibraryChangeKind;
  // The Tracks concerned (for 'added', 'removed', 'color', 'visibility', 'surface').
  ids: readonly string[];
}

export type LibraryListener = (change: LibraryChange, library: Library) => void;

export class Library {
  private list: Track[] = [];
  private readonly byId = new Map<string, Track>();
  private nextLoadIndex = 0;
  private nextId = 1;
  private readonly listeners = new Set<LibraryListener>();

  // The loaded Tracks in load order.
  tracks(): readonly Track[] {
    return this.list;
  }

  get(id: string): Track | undefined {
    return this.byId.get(id);
  }

  get size(): number {
    return this.list.length;
  }

  segmentCount(): number {
    return this.list.reduce((sum, t) => sum + segmentCount(t.points), 0);
  }

  hasFingerprint(fingerprint: string): boolean {
    return this.list.some((t) => sameRecording(t.fingerprint, fingerprint));
  }

  // Adds Tracks in the order given, each with the next load index and its individual colour.
  add(incoming: readonly NewTrack[]): Track[] {
    const added = incoming.map((t) => {
      const loadIndex = this.nextLoadIndex++;
      const color = trackColor(loadIndex);
      return { ...t, id: `t${this.nextId++}`, loadIndex, color, individualColor: color, visible: true };
    });
    if (added.length === 0) return added;
    for (const track of added) {
      this.list.push(track);
      this.byId.set(track.id, track);
    }
    this.emit('added', added.map((t) => t.id));
    return added;
  }

  // Removes a Track; returns it (for an undo) or undefined when it was not loaded.
  remove(id: string): Track | undefined {
    const track = this.byId.get(id);
    if (!track) return undefined;
    this.byId.delete(id);
    this.list = this.list.filter((t) => t.id !== id);
    this.emit('removed', [id]);
    return track;
  }

  // Puts back a Track that remove() returned, as it was: same id, colours, visibility and place
  // in load order. False when the library has changed so that it no longer fits (it was cleared
  // or replaced since, which starts the ids' load positions anew, or the Track is back already).
  restore(track: Track): boolean {
    if (this.byId.has(track.id) || track.loadIndex >= this.nextLoadIndex) return false;
    if (this.list.some((t) => t.loadIndex === track.loadIndex)) return false;
    const at = this.list.findIndex((t) => t.loadIndex > track.loadIndex);
    this.list.splice(at < 0 ? this.list.length : at, 0, track);
    this.byId.set(track.id, track);
    this.emit('added', [track.id]);
    return true;
  }

  clear(): void {
    this.list = [];
    this.byId.clear();
    this.nextLoadIndex = 0;
    this.emit('cleared', []);
  }

  // Replaces the whole library (a loaded profile): Tracks keep their colours, visibility and
  // load order as given; load positions are renumbered from 0 in that order, so that whatever a
  // profile held, the next save writes small positions.
  replace(tracks: readonly Omit<Track, 'id'>[]): void {
    this.list = [...tracks]
      .sort((a, b) => a.loadIndex - b.loadIndex)
      .map((t, loadIndex) => ({ ...t, loadIndex, id: `t${this.nextId++}` }));
    this.byId.clear();
    for (const track of this.list) this.byId.set(track.id, track);
    this.nextLoadIndex = this.list.length;
    this.emit('replaced', this.list.map((t) => t.id));
  }

  setColor(id: string, color: string): void {
    this.update([id], (t) => (t.color = color), 'color');
  }

  setAllColors(color: string): void {
    this.update(this.ids(), (t) => (t.color = color), 'color');
  }

  resetColors(): void {
    this.update(this.ids(), (t) => (t.color = t.individualColor), 'color');
  }

  setVisible(id: string, visible: boolean): void {
    this.update([id], (t) => (t.visible = visible), 'visibility');
  }

  setAllVisible(visible: boolean): void {
    this.update(this.ids(), (t) => (t.visible = visible), 'visibility');
  }

  // Stores a Track's surface result (replacing an earlier one); undefined marks it not analysed.
  setSurface(id: string, surface: Track['surface']): void {
    this.update([id], (t) => (surface ? (t.surface = surface) : delete t.surface), 'surface');
  }

  // Calls `listener` after every change; returns the function that unsubscribes it.
  subscribe(listener: LibraryListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private ids(): string[] {
    return this.list.map((t) => t.id);
  }

  private update(ids: readonly string[], change: (t: Track) => void, kind: LibraryChangeKind): void {
    const touched = ids.map((id) => this.get(id)).filter((t): t is Track => t !== undefined);
    if (touched.length === 0) return;
    touched.forEach(change);
    this.emit(kind, touched.map((t) => t.id));
  }

  private emit(kind: LibraryChangeKind, ids: readonly string[]): void {
    const change: LibraryChange = { kind, ids };
    for (const listener of [...this.listeners]) listener(change, this);
  }
}
