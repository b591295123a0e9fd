// Reading one document of a batch: unpack its data within its limit (and gunzip it, in the
// engine, when it is gzip), tell its format by its content, read it with the engine's reader for that format and
// build the Track's columns. The same code runs in the intake workers and, where workers cannot
// run, on the page's own thread. No DOM.
import { tooLargeFailure, type DocumentJob, type Failure } from '../core/intake-files';
import { LINE_TOLERANCE_PX, type NewTrack } from '../core/track';
import { gunzippedName, sniffFormat, type TrackFormat } from '../core/track-format';
import { EntryTooLarge, MAX_ENTRY_BYTES, unpack, ZipError, type Inflate } from '../core/zip-archive';
import { newTrack, type Engine, type ParseOutcome, type ParseWarningKind } from '../engine/engine';

// A warning of a read document: its kind, and the engine's sentence for it (which counts what
// was left out).
export interface ReadWarning {
  kind: ParseWarningKind;
  message: string;
}

export type ReadOutcome =
  | { ok: true; track: NewTrack; warnings: ReadWarning[] }
  | { ok: false; failure: Failure };

// Reads documents, several at a time where it can; `read` never rejects.
export interface DocumentReader {
  readonly parallel: number;
  read(job: DocumentJob): Promise<ReadOutcome>;
}

// Unpacks and reads the document. Throws only when the engine itself fails (it is then unusable).
export async function readDocument(engine: Engine, job: DocumentJob): Promise<ReadOutcome> {
  const { name, label, packed, limit } = job;
  let bytes: Uint8Array;
  try {
    bytes = await unpack(packed, limit, inflateIn(engine));
  } catch (error) {
    if (error instanceof EntryTooLarge) return { ok: false, failure: tooLargeFailure(label, error, limit) };
    if (!(error instanceof ZipError)) throw error;
    return { ok: false, failure: { name: label, reason: packed.entry || packed.method !== 0 ? 'damaged-entry' : 'unreadable-file' } };
  }
  let format = sniffFormat(bytes);
  let readName = name;
  if (format === 'gzip') {
    // Unpacked by the engine under the limit of archive entries, however large the file itself
    // may be: refused as soon as it passes the limit, never held whole first.
    const gzipLimit = Math.min(limit, MAX_ENTRY_BYTES);
    const gunzipped = engine.gunzip(bytes, gzipLimit);
    if (!gunzipped.ok) {
      if (gunzipped.kind === 'too-large') return { ok: false, failure: tooLargeFailure(label, new EntryTooLarge(gzipLimit, false), gzipLimit) };
      return { ok: false, failure: { name: label, reason: 'damaged-gzip' } };
    }
    bytes = gunzipped.bytes;
    format = sniffFormat(bytes);
    readName = gunzippedName(name);
  }
  const outcome = parseAs(engine, format, bytes, readName);
  if (!outcome.ok) return { ok: false, failure: { name: label, reason: outcome.kind } };
  // The map's lines are worked out here too, so that a worker does it.
  const track = { ...newTrack(name, outcome), lines: engine.lineLevels(outcome.points, LINE_TOLERANCE_PX) };
  return { ok: true, track, warnings: outcome.warnings.map(({ kind, message }) => ({ kind, message })) };
}

// The engine's inflate: ZIP entries unpack several times faster there than through the platform's
// decompression stream, which cost an archive's intake more than reading its tracks.
function inflateIn(engine: Engine): Inflate {
  return (packed, limit, sizeHint) => {
    const outcome = engine.inflateRaw(packed, limit, sizeHint);
    if (outcome.ok) return outcome.bytes;
    throw outcome.kind === 'too-large' ? new EntryTooLarge(limit, false) : new ZipError('the entry is damaged');
  };
}

function parseAs(engine: Engine, format: TrackFormat, bytes: Uint8Array, name: string): ParseOutcome {
  switch (format) {
    case 'fit':
      return engine.parseFit(bytes, name);
    case 'tcx':
      return engine.parseTcx(bytes, name);
    case 'gpx':
      return engine.parseGpx(bytes, name);
    case 'zip':
    case 'gzip':
      return { ok: false, kind: 'not-xml', message: 'The file is packed inside another packed file.', line: null };
  }
}

// Reads on the page's own thread, one document at a time. When the engine fails on a document,
// that document is reported and the engine is started afresh for the next.
export class InThreadReader implements DocumentReader {
  readonly parallel = 1;
  private engine: Promise<Engine>;

  constructor(private readonly startEngine: () => Promise<Engine>) {
    this.engine = startEngine();
  }

  async read(job: DocumentJob): Promise<ReadOutcome> {
    try {
      return await readDocument(await this.engine, job);
    } catch {
      this.engine = this.startEngine();
      return { ok: false, failure: { name: job.label, reason: 'engine-failed' } };
    }
  }
}
