// Reading one document of a batch: unpack its data within its limit, read it with the engine and
// build the Track's columns. The same code runs in the intake workers and, where workers cannot
// run, on the page's own thread. No DOM.
import { tooLargeFailure, type DocumentJob, type Failure } from '../core/intake-files';
import type { NewTrack } from '../core/track';
import { EntryTooLarge, unpack } from '../core/zip-archive';
import { newTrack, type Engine, type ParseWarningKind } from '../engine/engine';

export type ReadOutcome =
  | { ok: true; track: NewTrack; warnings: ParseWarningKind[] }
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
    bytes = await unpack(packed, limit);
  } catch (error) {
    if (error instanceof EntryTooLarge) return { ok: false, failure: tooLargeFailure(label, error, limit) };
    return { ok: false, failure: { name: label, reason: packed.method === 0 ? 'unreadable-file' : 'damaged-entry' } };
  }
  const outcome = engine.parseGpx(bytes, name);
  if (!outcome.ok) return { ok: false, failure: { name: label, reason: outcome.kind } };
  return { ok: true, track: newTrack(name, outcome), warnings: outcome.warnings.map((w) => w.kind) };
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
