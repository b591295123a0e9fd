// Track intake: turns incoming files (chosen, dropped, imported) into Tracks in the library, in
// the order given. Archives are unpacked, every document is read by the engine, files whose points
// equal those of a loaded Track are skipped, and the work is cut into slices so the page stays
// responsive. No DOM: the caller shows progress and the report.
import { expandFiles, type FileSource, type ZipReader } from '../core/intake-files';
import type { Library } from '../core/library';
import { TimeSlicer } from '../core/time-slice';
import type { NewTrack, Track } from '../core/track';
import { newTrack, type Engine } from '../engine/engine';

export interface IntakeReport {
  added: Track[];
  // Names of files skipped because their points equal those of a loaded Track.
  duplicates: string[];
  // "name: reason" for every file or entry that could not be read.
  errors: string[];
  // "name: warning" for documents that loaded with a warning (cut short, skipped points).
  warnings: string[];
  // Documents read (archives counted by their GPX entries).
  documents: number;
}

export interface IntakeDeps {
  engine: Engine;
  zip: ZipReader;
  library: Library;
  // Called as documents are read: how many so far, and the number of files given.
  onProgress?: (documents: number, files: number) => void;
}

// Reads the files and adds the readable ones to the library in one change. Never throws for
// bad input: every problem is in the report.
export async function loadIntoLibrary(files: readonly FileSource[], deps: IntakeDeps): Promise<IntakeReport> {
  const report: IntakeReport = { added: [], duplicates: [], errors: [], warnings: [], documents: 0 };
  const incoming: NewTrack[] = [];
  const seen = new Set<string>();
  const slicer = new TimeSlicer();
  for await (const document of expandFiles(files, deps.zip, report.errors)) {
    const outcome = deps.engine.parseGpx(document.bytes, document.name);
    if (!outcome.ok) {
      report.errors.push(`${document.name}: ${outcome.message}`);
    } else if (seen.has(outcome.fingerprint) || deps.library.hasFingerprint(outcome.fingerprint)) {
      report.duplicates.push(document.name);
    } else {
      seen.add(outcome.fingerprint);
      incoming.push(newTrack(document.name, outcome));
      for (const warning of outcome.warnings) report.warnings.push(`${document.name}: ${warning.message}`);
    }
    deps.onProgress?.(++report.documents, files.length);
    await slicer.pauseIfDue();
  }
  report.added = deps.library.add(incoming);
  return report;
}

export interface ToastMessage {
  message: string;
  kind: 'error' | 'success' | 'info';
}

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

// What the user is told after a batch: one toast per kind of outcome.
export function reportMessages(report: IntakeReport): ToastMessage[] {
  const messages: ToastMessage[] = [];
  if (report.added.length > 0) {
    messages.push({ kind: 'success', message: `Added ${plural(report.added.length, 'track', 'tracks')}.` });
  }
  if (report.duplicates.length > 0) {
    messages.push({
      kind: 'info',
      message: `Skipped ${plural(report.duplicates.length, 'file', 'files')} already loaded: ${report.duplicates.join(', ')}`,
    });
  }
  if (report.warnings.length > 0) messages.push({ kind: 'info', message: report.warnings.join(' · ') });
  if (report.errors.length > 0) {
    messages.push({
      kind: 'error',
      message: `Could not read ${plural(report.errors.length, 'file', 'files')}: ${report.errors.join(' · ')}`,
    });
  }
  if (messages.length === 0) messages.push({ kind: 'info', message: 'No GPX files found.' });
  return messages;
}
