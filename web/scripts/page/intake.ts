// Track intake: turns incoming files (chosen, dropped, imported) into Tracks in the library, in
// the order given. Archives are listed, every document is unpacked and read by a document reader
// (workers, several at a time), files whose points equal those of a loaded Track are skipped,
// and the readable ones are added in one change once the batch is read, or once it is stopped.
// No DOM: the caller shows progress and the report.
import { expandFiles, type Failure, type FailureReason, type FileSource, type StopSignal } from '../core/intake-files';
import { formatCount } from '../core/format';
import type { Library } from '../core/library';
import { RecordingIndex } from '../core/recording';
import type { NewTrack, Track } from '../core/track';
import type { ParseWarningKind } from '../engine/engine';
import type { DocumentReader, ReadOutcome } from './intake-read';

export interface IntakeReport {
  added: Track[];
  // Names of files skipped because their points equal those of a loaded Track.
  duplicates: string[];
  // Every file or entry that gave no track, with why.
  failures: Failure[];
  // Documents that loaded with a warning (cut short, points left out), with the engine's sentence.
  warnings: { name: string; kind: ParseWarningKind; message: string }[];
  // Archive entries that are not track files (GPX, FIT, TCX).
  skipped: string[];
  // Track files found (archives counted by their entries), and those read before a stop.
  documents: number;
  read: number;
  stopped: boolean;
  // Stopped while archives were being listed: more files may have been there.
  stoppedListing: boolean;
  // Files in handed folders that are not track files, passed over by their names.
  passedOver: number;
  // The walk of handed folders was stopped, or ended at its limit of files.
  walk?: 'stopped' | 'at-limit';
}

// What the walk of folders found besides the files handed on: paths that could not be read,
// how many files it passed over, and how it ended.
export interface FolderWalk {
  failures: readonly Failure[];
  passedOver: number;
  ended?: 'stopped' | 'at-limit';
}

export interface IntakeDeps {
  reader: DocumentReader;
  library: Library;
  // Called as archives are listed: how many track files found so far.
  onListing?: (documents: number) => void;
  // Called as documents are read: how many so far, of how many found.
  onProgress?: (read: number, documents: number) => void;
  // Set by the user's "Stop": listing ends, no further document is started; what was read is kept.
  stop?: StopSignal;
}

// Reads the files and adds the readable ones to the library in one change. Never throws for
// bad input: every problem is in the report.
export async function loadIntoLibrary(files: readonly FileSource[], deps: IntakeDeps, walk?: FolderWalk): Promise<IntakeReport> {
  const { documents, failures, skipped, stopped } = await expandFiles(files, { stop: deps.stop, onFound: deps.onListing });
  const report: IntakeReport = {
    added: [],
    duplicates: [],
    failures: [...(walk?.failures ?? []), ...failures],
    warnings: [],
    skipped,
    documents: documents.length,
    read: 0,
    stopped: false,
    stoppedListing: stopped,
    passedOver: walk?.passedOver ?? 0,
    ...(walk?.ended ? { walk: walk.ended } : {}),
  };
  deps.onProgress?.(0, documents.length);
  const outcomes: (ReadOutcome | undefined)[] = new Array(documents.length);
  let next = 0;
  const lane = async () => {
    while (next < documents.length && !deps.stop?.stopped) {
      const i = next++;
      outcomes[i] = await deps.reader.read(documents[i]!);
      report.read++;
      deps.onProgress?.(report.read, documents.length);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, deps.reader.parallel) }, lane));
  report.stopped = stopped || report.read < documents.length;

  const known = new RecordingIndex(deps.library.tracks().map((t) => t.fingerprint));
  const incoming: NewTrack[] = [];
  for (const outcome of outcomes) {
    if (!outcome) continue;
    if (!outcome.ok) {
      report.failures.push(outcome.failure);
      continue;
    }
    const { track, warnings } = outcome;
    if (known.has(track.fingerprint)) {
      report.duplicates.push(track.fileName);
      continue;
    }
    known.add(track.fingerprint);
    incoming.push(track);
    for (const { kind, message } of warnings) report.warnings.push({ name: track.fileName, kind, message });
  }
  report.added = deps.library.add(incoming);
  return report;
}

export interface ToastMessage {
  message: string;
  kind: 'error' | 'success' | 'info';
  // Stays until the user closes it.
  stay?: boolean;
}

function plural(n: number, one: string, many: string): string {
  return `${formatCount(n)} ${n === 1 ? one : many}`;
}

// Names shown in a group before "and N more".
const NAMES_SHOWN = 3;

function someNames(names: readonly string[]): string {
  const shown = names.slice(0, NAMES_SHOWN).join(', ');
  return names.length > NAMES_SHOWN ? `${shown} and ${formatCount(names.length - NAMES_SHOWN)} more` : shown;
}

// What a group of files has in common, for one file and for several.
const FAILURE_WORDS: Readonly<Record<FailureReason, [string, string]>> = {
  'unreadable-file': ['cannot be read', 'cannot be read'],
  'not-an-archive': ['is not a readable ZIP archive', 'are not readable ZIP archives'],
  'damaged-entry': ['is a damaged archive entry', 'are damaged archive entries'],
  'encrypted-entry': ['is encrypted', 'are encrypted'],
  'unsupported-method': ['is packed in a way that cannot be unpacked', 'are packed in a way that cannot be unpacked'],
  'too-large': ['is too large to read', 'are too large to read'],
  'not-xml': ['is not a GPX, FIT or TCX file', 'are not GPX, FIT or TCX files'],
  'not-gpx': ['is XML but not GPX or TCX', 'are XML but not GPX or TCX'],
  'no-points': ['has no track points', 'have no track points'],
  'no-positions': ['has no positions (an indoor ride?)', 'have no positions (indoor rides?)'],
  'damaged-gzip': ['is damaged gzip data', 'are damaged gzip data'],
  malformed: ['is damaged XML', 'are damaged XML'],
  'ended-early': ['is cut short before its first point', 'are cut short before their first point'],
  'engine-failed': [
    'could not be read: the track engine failed on it and was started afresh',
    'could not be read: the track engine failed on each and was started afresh',
  ],
};

const WARNING_WORDS: Readonly<Record<ParseWarningKind, [string, string]>> = {
  'skipped-points': ['had points without a valid position, left out', 'had points without a valid position, left out'],
  'ended-early': ['ends early; the points before the end were loaded', 'end early; the points before the end were loaded'],
  malformed: ['is damaged; the points before the damage were loaded', 'are damaged; the points before the damage were loaded'],
  'unsupported-encoding': ['has an unknown text encoding; names may show wrong characters', 'have an unknown text encoding; names may show wrong characters'],
  'bad-checksum': ['fails its checksum; the points that could be read were loaded', 'fail their checksums; the points that could be read were loaded'],
};

// One line per group: "49,999 files have no track points: a.gpx, b.gpx, c.gpx and 49,996 more".
function groupLines<K extends string>(items: readonly { name: string; key: K; label: string }[], words: Readonly<Record<K, [string, string]>>): string[] {
  const groups = new Map<K, string[]>();
  for (const { key, label } of items) {
    const names = groups.get(key);
    if (names) names.push(label);
    else groups.set(key, [label]);
  }
  return [...groups].map(([key, names]) => {
    const [one, many] = words[key];
    return `${plural(names.length, 'file', 'files')} ${names.length === 1 ? one : many}: ${someNames(names)}`;
  });
}

// What the user is told after a batch: one toast per kind of outcome, failures and warnings
// grouped by reason, staying until read.
export function reportMessages(report: IntakeReport): ToastMessage[] {
  const messages: ToastMessage[] = [];
  if (report.added.length > 0) {
    messages.push({ kind: 'success', message: `Added ${plural(report.added.length, 'track', 'tracks')}.` });
  }
  if (report.stopped) {
    const left = report.documents - report.read;
    const message = report.stoppedListing
      ? `Stopped while listing the archives: ${plural(left, 'file', 'files')} found, not read.`
      : `Stopped: ${plural(left, 'file was', 'files were')} not read.`;
    messages.push({ kind: 'info', message, stay: true });
  }
  if (report.walk) {
    messages.push({
      kind: 'info',
      message: report.walk === 'stopped' ? 'Stopped: the folders were not searched to their end.' : 'Only the first 100,000 track files of the folders were read.',
      stay: true,
    });
  }
  if (report.duplicates.length > 0) {
    messages.push({
      kind: 'info',
      message: `Skipped ${plural(report.duplicates.length, 'file', 'files')} already loaded: ${someNames(report.duplicates)}`,
    });
  }
  if (report.skipped.length > 0) {
    messages.push({
      kind: 'info',
      message: `Left out ${plural(report.skipped.length, 'archive entry that is not a track file', 'archive entries that are not track files')}: ${someNames(report.skipped)}`,
      stay: true,
    });
  }
  if (report.warnings.length > 0) {
    // Points left out are counted after the name: "ride.fit (Skipped 3 records with a position out of range …)".
    const items = report.warnings.map((w) => ({ name: w.name, key: w.kind, label: w.kind === 'skipped-points' ? `${w.name} (${w.message.replace(/\.$/, '')})` : w.name }));
    messages.push({ kind: 'info', message: groupLines(items, WARNING_WORDS).join('\n'), stay: true });
  }
  if (report.failures.length > 0) {
    const items = report.failures.map((f) => ({ name: f.name, key: f.reason, label: f.detail ? `${f.name} (${f.detail})` : f.name }));
    messages.push({ kind: 'error', message: groupLines(items, FAILURE_WORDS).join('\n') });
  }
  if (messages.length === 0) messages.push({ kind: 'info', message: 'No GPX, FIT or TCX files found.' });
  if (report.passedOver > 0) {
    messages.push({ kind: 'info', message: `Passed over ${plural(report.passedOver, 'file', 'files')} in the folders that are not GPX, FIT, TCX or ZIP files.` });
  }
  return messages;
}
