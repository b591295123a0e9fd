// Turns chosen or dropped files into the track files to read (GPX, FIT, TCX, each also gzipped;
// the reader tells them apart by their content): ZIP archives (told apart by their content, not
// their name) are listed from their directory, entries in sub-folders and archives
// inside archives (one level) included. Nothing is read in full here but archives inside
// archives: each document is handed on as data still to unpack, so that the reading can happen
// elsewhere (a worker) and only a few documents are held at once. Every file or entry that is
// left out is accounted for. Pure: no DOM.
import {
  EntryTooLarge,
  entryBaseName,
  isDirectory,
  isZip,
  MAX_ENTRY_BYTES,
  packedData,
  readZipDirectory,
  unpack,
  type PackedData,
} from './zip-archive';
import { isTrackFileName } from './track-format';

export interface IncomingFile {
  name: string;
  bytes: Uint8Array;
}

// A chosen or dropped file (a File is a Blob), or bytes already in memory.
export interface FileSource {
  name: string;
  data: Blob;
}

export function inMemory(file: IncomingFile): FileSource {
  return { name: file.name, data: new Blob([file.bytes as Uint8Array<ArrayBuffer>]) };
}

// Plain documents above this are not read at all (the engine could not hold them).
export const MAX_DOCUMENT_BYTES = 1024 * 1024 * 1024;

// One track file to read: its name (the entry's last path component inside archives), where
// it is for messages (the archive's name and the entry's path), the data to unpack and the most
// it may unpack to.
export interface DocumentJob {
  name: string;
  label: string;
  packed: PackedData;
  limit: number;
}

// Why a file or entry gave no track; the intake report groups failures by it.
export type FailureReason =
  | 'unreadable-file'
  | 'not-an-archive'
  | 'damaged-entry'
  | 'encrypted-entry'
  | 'unsupported-method'
  | 'too-large'
  | 'not-xml'
  | 'not-gpx'
  | 'no-points'
  | 'no-positions'
  | 'damaged-gzip'
  | 'malformed'
  | 'ended-early'
  | 'engine-failed';

export interface Failure {
  name: string;
  reason: FailureReason;
  // What the user needs beside the name (the real size of what is too large).
  detail?: string;
}

export interface Expansion {
  documents: DocumentJob[];
  failures: Failure[];
  // Archive entries that are not track files, left out.
  skipped: string[];
}

const MIB = 1024 * 1024;

export function formatSize(bytes: number): string {
  return bytes >= 1024 * MIB ? `${(bytes / (1024 * MIB)).toFixed(1)} GiB` : `${Math.ceil(bytes / MIB)} MiB`;
}

// Folders and the metadata that archivers add (macOS resource forks, hidden files) are not the
// user's documents and are passed over without a note.
function isArchiverMetadata(path: string): boolean {
  return /^__MACOSX[/\\]/.test(path) || entryBaseName(path).startsWith('.');
}

export function tooLargeFailure(name: string, error: EntryTooLarge, limit: number): Failure {
  return {
    name,
    reason: 'too-large',
    detail: error.declared ? formatSize(error.size) : `more than ${formatSize(limit)} unpacked`,
  };
}

function entryFailure(name: string, error: unknown): Failure {
  if (error instanceof EntryTooLarge) return tooLargeFailure(name, error, MAX_ENTRY_BYTES);
  const message = error instanceof Error ? error.message : '';
  if (/encrypted/.test(message)) return { name, reason: 'encrypted-entry' };
  if (/method/.test(message)) return { name, reason: 'unsupported-method' };
  return { name, reason: 'damaged-entry' };
}

async function expandArchive(archive: Blob, label: string, depth: number, out: Expansion): Promise<void> {
  let entries;
  try {
    entries = await readZipDirectory(archive);
  } catch {
    out.failures.push({ name: label, reason: 'not-an-archive' });
    return;
  }
  for (const entry of entries) {
    if (isDirectory(entry.path) || isArchiverMetadata(entry.path)) continue;
    const name = entryBaseName(entry.path);
    const lower = name.toLowerCase();
    const nested = lower.endsWith('.zip');
    if (!isTrackFileName(name) && !(nested && depth === 0)) {
      out.skipped.push(entry.path);
      continue;
    }
    try {
      const packed = await packedData(archive, entry);
      if (!nested) {
        out.documents.push({ name, label: `${label}/${entry.path}`, packed, limit: MAX_ENTRY_BYTES });
        continue;
      }
      const bytes = await unpack(packed);
      if (isZip(bytes)) await expandArchive(new Blob([bytes as Uint8Array<ArrayBuffer>]), `${label}/${entry.path}`, depth + 1, out);
      else out.failures.push({ name: `${label}/${entry.path}`, reason: 'not-an-archive' });
    } catch (error) {
      out.failures.push(entryFailure(`${label}/${entry.path}`, error));
    }
  }
}

async function startsLikeZip(data: Blob): Promise<boolean> {
  return isZip(new Uint8Array(await data.slice(0, 4).arrayBuffer()));
}

// The documents of the files in order, with every file and entry that gives none accounted for.
// Never throws.
export async function expandFiles(files: readonly FileSource[]): Promise<Expansion> {
  const out: Expansion = { documents: [], failures: [], skipped: [] };
  for (const { name, data } of files) {
    let zip: boolean;
    try {
      zip = await startsLikeZip(data);
    } catch {
      out.failures.push({ name, reason: 'unreadable-file' });
      continue;
    }
    if (zip) await expandArchive(data, name, 0, out);
    else if (data.size > MAX_DOCUMENT_BYTES) out.failures.push({ name, reason: 'too-large', detail: formatSize(data.size) });
    else out.documents.push({ name, label: name, packed: { data, method: 0, declaredSize: data.size }, limit: MAX_DOCUMENT_BYTES });
  }
  return out;
}
