// The kept library: every Track, its state and the settings, written to the web view's IndexedDB
// as the library changes and read back at start. Each change is one transaction, so a write that
// is cut off (the window closed, the web process killed) leaves the store as it was before it;
// changes are written one after another in the order they happened. When a write fails (the disk
// full, the quota used, the store refused) the user is told once and the page goes on with the
// library in memory, writing nothing more.
import type { Library, LibraryChange } from '../core/library';
import type { ProfileParts } from '../core/profile-parts';
import { TimeSlicer } from '../core/time-slice';
import type { Track } from '../core/track';
import { LINE_RUN_POINTS, newTrack, type Engine } from '../engine/engine';
import { issueInSlices, requestDone, transactionDone } from './idb';
import {
  checkLines,
  checkTrackRecord,
  DATABASE_NAME,
  FORMAT_VERSION,
  POINTS,
  SETTINGS,
  trackRecord,
  TRACKS,
  upgrade,
  type PointsRecord,
  type SettingRecord,
  type TrackRecord,
} from './schema';

// How many rides' points are read in one request batch while restoring.
const READ_BATCH = 32;

export type StoreOpening = { ok: true; store: LibraryStore } | { ok: false; message: string };

export interface RestoreReport {
  restored: number;
  // When each step ended (performance.now()): the records read, the points decoded, the library
  // replaced (every view's synchronous work included).
  times: { started: number; decoded: number; listed: number };
  // Names of the rides whose records could not be read; they are left out and removed.
  damaged: string[];
  // Set when kept settings did not fit: those parts keep their current state.
  settingsError?: string;
}

// Settings of the page itself (not in profiles), read and applied by the page.
export interface PageSettings {
  save(): Record<string, unknown>;
  apply(saved: Record<string, unknown>): void;
}

const PAGE_KEY = '.page';

function describe(error: unknown): string {
  if (error instanceof DOMException && error.name === 'QuotaExceededError') return 'there is no room left for it';
  return error instanceof Error ? error.message || error.name : String(error);
}

export class LibraryStore {
  private readonly keys = new Map<string, string>();
  private queue: Promise<void> = Promise.resolve();
  private failed = false;
  private nextKey = 1;
  private readonly session = Date.now().toString(36);
  private readonly written = new Map<string, string>();
  // The last restore's report (for tools measuring it).
  restored: RestoreReport | undefined;
  private parts: ProfileParts | undefined;
  private page: PageSettings | undefined;

  private constructor(
    private readonly db: IDBDatabase,
    private readonly engine: Promise<Engine>,
    // Tells the user of a failure; called once at most.
    private readonly report: (message: string) => void,
  ) {}

  // Opens (creating or migrating) the store. A store written by a newer format is refused and
  // left untouched.
  static async open(factory: IDBFactory, engine: Promise<Engine>, report: (message: string) => void): Promise<StoreOpening> {
    try {
      const request = factory.open(DATABASE_NAME, FORMAT_VERSION);
      request.onupgradeneeded = (event) => upgrade(request.result, event.oldVersion);
      const db = await requestDone(request);
      // Another start of a later build wants to migrate it: let it.
      db.onversionchange = () => db.close();
      return { ok: true, store: new LibraryStore(db, engine, report) };
    } catch (error) {
      if (error instanceof DOMException && error.name === 'VersionError') {
        return {
          ok: false,
          message:
            'The library kept on this computer was saved by a newer Talvenor; it is left as it is. Update Talvenor to open it; until then, what you load now is not kept.',
        };
      }
      return { ok: false, message: `The library cannot be kept on this computer (${describe(error)}); what you load is kept until the window closes.` };
    }
  }

  // Reads the kept library into `library` (replacing what it holds) and the kept settings into
  // the parts; then keeps both as they change.
  async restore(library: Library, parts: ProfileParts, page: PageSettings): Promise<RestoreReport> {
    const started = performance.now();
    const report: RestoreReport = { restored: 0, damaged: [], times: { started, decoded: started, listed: started } };
    const read = this.db.transaction([TRACKS, SETTINGS], 'readonly');
    const [rawTracks, settings] = await Promise.all([
      requestDone(read.objectStore(TRACKS).getAll()),
      requestDone(read.objectStore(SETTINGS).getAll() as IDBRequest<SettingRecord[]>),
    ]);
    const saved: Record<string, unknown> = {};
    for (const { key, value } of settings) {
      if (key === PAGE_KEY) page.apply(value as Record<string, unknown>);
      else saved[key] = value;
      this.written.set(key, JSON.stringify(value));
    }
    // Sound parts are applied; one that does not fit keeps its current state and is named.
    const checked = parts.check(saved);
    checked.apply();
    if (!checked.ok) report.settingsError = checked.skipped.map(({ key, error }) => `${key}: ${error}`).join('; ');

    const records: TrackRecord[] = [];
    const lost: string[] = [];
    for (const raw of rawTracks as unknown[]) {
      const record = checkTrackRecord(raw);
      if (record) records.push(record);
      else {
        const { key, name } = (raw ?? {}) as Partial<TrackRecord>;
        if (typeof key === 'string') lost.push(key);
        report.damaged.push(typeof name === 'string' ? name : 'a ride without a name');
      }
    }
    records.sort((a, b) => a.loadIndex - b.loadIndex);
    const tracks = await this.readTracks(records, report, lost);
    const keys = records.filter((r) => !lost.includes(r.key)).map((r) => r.key);
    report.times.decoded = performance.now();
    library.replace(tracks);
    report.times.listed = performance.now();
    library.tracks().forEach((t, i) => this.keys.set(t.id, keys[i]!));
    report.restored = tracks.length;

    // Load positions in memory run 0, 1, 2…: keep the records' in step, so that rides added from
    // now on come after them.
    const moved = library.tracks().filter((t, i) => tracks[i]!.loadIndex !== t.loadIndex);
    this.attach(library, parts, page);
    if (lost.length > 0) this.enqueue(() => this.deleteKeys(lost));
    if (moved.length > 0) this.enqueue(() => this.writeRecords(moved));
    this.restored = report;
    return report;
  }

  // Keeps the library and the settings from now on without reading anything (an empty start).
  attach(library: Library, parts: ProfileParts, page: PageSettings): void {
    this.parts = parts;
    this.page = page;
    library.subscribe((change, lib) => this.onChange(change, lib));
  }

  // Writes the settings that differ from the kept ones (cheap when nothing changed).
  keepSettings(): void {
    if (!this.parts || !this.page || this.failed) return;
    const current: [string, unknown][] = [...Object.entries(this.parts.save()), [PAGE_KEY, this.page.save()]];
    const changed = current.filter(([key, value]) => this.written.get(key) !== JSON.stringify(value));
    if (changed.length === 0) return;
    for (const [key, value] of changed) this.written.set(key, JSON.stringify(value));
    this.enqueue(async () => {
      const tx = this.db.transaction(SETTINGS, 'readwrite');
      for (const [key, value] of changed) tx.objectStore(SETTINGS).put({ key, value } satisfies SettingRecord);
      await transactionDone(tx);
    });
  }

  // Resolves once every change so far is written (or the store has failed).
  flushed(): Promise<void> {
    return this.queue;
  }

  close(): void {
    this.db.close();
  }

  private onChange(change: LibraryChange, library: Library): void {
    const tracks = change.ids.map((id) => library.get(id)).filter((t): t is Track => t !== undefined);
    switch (change.kind) {
      case 'added':
        for (const t of tracks) this.keys.set(t.id, `${this.session}-${this.nextKey++}`);
        this.enqueue(() => this.writeTracks(tracks, false));
        break;
      case 'replaced':
        this.keys.clear();
        for (const t of tracks) this.keys.set(t.id, `${this.session}-${this.nextKey++}`);
        this.enqueue(() => this.writeTracks(tracks, true));
        break;
      case 'removed': {
        const keys = change.ids.map((id) => this.keys.get(id)).filter((k): k is string => k !== undefined);
        change.ids.forEach((id) => this.keys.delete(id));
        this.enqueue(() => this.deleteKeys(keys));
        break;
      }
      case 'cleared':
        this.keys.clear();
        this.enqueue(() => this.writeTracks([], true));
        break;
      case 'color':
      case 'visibility':
      case 'surface':
        this.enqueue(() => this.writeRecords(tracks));
        break;
    }
    this.keepSettings();
  }

  private enqueue(write: () => Promise<void>): void {
    this.queue = this.queue
      .then(() => (this.failed ? undefined : write()))
      .catch((error: unknown) => {
        if (this.failed) return;
        this.failed = true;
        this.report(
          `The library can no longer be kept on this computer (${describe(error)}). Everything loaded stays until the window closes; save a profile to keep it.`,
        );
      });
  }

  // Writes the Tracks' records and points in one transaction (after emptying the store when
  // `replace`), encoding the points first in slices.
  private async writeTracks(tracks: readonly Track[], replace: boolean): Promise<void> {
    const engine = await this.engine;
    const slicer = new TimeSlicer();
    const points: PointsRecord[] = [];
    const records: TrackRecord[] = [];
    for (const track of tracks) {
      const key = this.keys.get(track.id);
      if (key === undefined) continue;
      records.push(trackRecord(key, track));
      points.push({ key, points: engine.encodePointBytes(track.points), ...(track.lines ? { lines: track.lines } : {}) });
      await slicer.pauseIfDue();
    }
    const tx = this.db.transaction([TRACKS, POINTS], 'readwrite');
    const done = transactionDone(tx);
    if (replace) {
      tx.objectStore(TRACKS).clear();
      tx.objectStore(POINTS).clear();
    }
    await Promise.all([done, issueInSlices(records.length, (i) => (tx.objectStore(TRACKS).put(records[i]!), tx.objectStore(POINTS).put(points[i]!)))]);
  }

  // Rewrites the small records of the Tracks (colour, visibility, surface, load position).
  private async writeRecords(tracks: readonly Track[]): Promise<void> {
    const tx = this.db.transaction(TRACKS, 'readwrite');
    const store = tx.objectStore(TRACKS);
    for (const track of tracks) {
      const key = this.keys.get(track.id);
      if (key !== undefined) store.put(trackRecord(key, track));
    }
    await transactionDone(tx);
  }

  private async deleteKeys(keys: readonly string[]): Promise<void> {
    if (keys.length === 0) return;
    const tx = this.db.transaction([TRACKS, POINTS], 'readwrite');
    for (const key of keys) {
      tx.objectStore(TRACKS).delete(key);
      tx.objectStore(POINTS).delete(key);
    }
    await transactionDone(tx);
  }

  // The Tracks of the records in their order, their points read a batch at a time and decoded
  // by the engine; a record whose points cannot be read is left out, named in the report and its
  // key added to `lost`.
  private async readTracks(records: readonly TrackRecord[], report: RestoreReport, lost: string[]): Promise<Omit<Track, 'id'>[]> {
    const engine = await this.engine;
    const slicer = new TimeSlicer();
    const out: Omit<Track, 'id'>[] = [];
    const read = (from: number) => {
      const tx = this.db.transaction(POINTS, 'readonly');
      const batch = records.slice(from, from + READ_BATCH);
      const reading = Promise.all(batch.map((r) => requestDone(tx.objectStore(POINTS).get(r.key) as IDBRequest<PointsRecord | undefined>)));
      // A failure is reported where the batch is awaited.
      reading.catch(() => {});
      return reading;
    };
    // The next batch is read while this one is decoded.
    let next = read(0);
    for (let from = 0; from < records.length; from += READ_BATCH) {
      const batch = records.slice(from, from + READ_BATCH);
      const kept = await next;
      if (from + READ_BATCH < records.length) next = read(from + READ_BATCH);
      for (let i = 0; i < batch.length; i++) {
        const record = batch[i]!;
        const stored = kept[i];
        const decoded = stored?.points instanceof Uint8Array ? engine.decodePointBytes(stored.points) : undefined;
        if (!decoded?.ok) {
          lost.push(record.key);
          report.damaged.push(record.name);
          continue;
        }
        const lines = checkLines(stored!.lines, decoded.points.lat.length, LINE_RUN_POINTS);
        const { name, color, individualColor, visible, loadIndex, surface } = record;
        out.push({
          ...newTrack(record.fileName, decoded),
          ...{ name, color, individualColor, visible, loadIndex },
          ...(surface ? { surface } : {}),
          ...(lines ? { lines } : {}),
        });
        await slicer.pauseIfDue();
      }
    }
    return out;
  }
}
