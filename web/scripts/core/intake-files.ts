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
  unpackToBlob,
  type PackedData,
  type ZipEntry,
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
  // The listing was stopped before its end: `documents` holds what was found until then.
  stopped: boolean;
}

// Set by the user's "Stop": listing ends and no further document is started.
export interface StopSignal {
  readonly stopped: boolean;
}

export interface ListingDeps {
  stop?: StopSignal | undefined;
  // Called as track files are found while archives are listed.
  onFound?: ((documents: number) => void) | undefined;
  // The most that archives inside archives may hold together (MAX_NESTED_BYTES unless given).
  nestedBytes?: number;
}

// Archives inside archives are unpacked into memory while the batch is listed; together they
// may hold this much. One past it is refused with the limit named, the others still load.
export const MAX_NESTED_BYTES = 1024 * 1024 * 1024;

// A long listing hands the thread back this often, so that "Stop" and the count get their turn.
const LISTING_SLICE_MS = 30;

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

// Where one listing stands: what it has found, the nested archives' memory left, and when it
// last handed the thread back.
interface Listing {
  out: Expansion;
  deps: ListingDeps;
  nestedBytes: number;
  nestedLeft: number;
  sliceStart: number;
}

// Hands the thread back when the listing has held it for a slice; true when it is to stop.
async function pause(listing: Listing): Promise<boolean> {
  if (performance.now() - listing.sliceStart >= LISTING_SLICE_MS) {
    listing.deps.onFound?.(listing.out.documents.length);
    await new Promise((resolve) => setTimeout(resolve, 0));
    listing.sliceStart = performance.now();
  }
  listing.out.stopped ||= listing.deps.stop?.stopped === true;
  return listing.out.stopped;
}

function nestedTooLarge(name: string, limit: number): Failure {
  return { name, reason: 'too-large', detail: `archives inside archives may hold ${formatSize(limit)} in all` };
}

// Unpacks an archive inside an archive (into memory where it is deflated), within what the
// batch's nested archives may still hold.
async function expandNested(archive: Blob, entry: ZipEntry, label: string, depth: number, listing: Listing): Promise<void> {
  const limit = Math.min(MAX_ENTRY_BYTES, listing.nestedLeft);
  let nested: Blob;
  try {
    nested = await unpackToBlob(await packedData(archive, entry, limit), limit);
  } catch (error) {
    const overBudget = error instanceof EntryTooLarge && limit < MAX_ENTRY_BYTES && error.size <= MAX_ENTRY_BYTES;
    listing.out.failures.push(overBudget ? nestedTooLarge(label, listing.nestedBytes) : entryFailure(label, error));
    return;
  }
  listing.nestedLeft -= nested.size;
  if (await startsLikeZip(nested)) await expandArchive(nested, label, depth + 1, listing);
  else listing.out.failures.push({ name: label, reason: 'not-an-archive' });
}

async function expandArchive(archive: Blob, label: string, depth: number, listing: Listing): Promise<void> {
  const { out } = listing;
  let entries;
  try {
    entries = await readZipDirectory(archive);
  } catch {
    out.failures.push({ name: label, reason: 'not-an-archive' });
    return;
  }
  for (const entry of entries) {
    if (await pause(listing)) return;
    if (isDirectory(entry.path) || isArchiverMetadata(entry.path)) continue;
    const name = entryBaseName(entry.path);
    const lower = name.toLowerCase();
    const nested = lower.endsWith('.zip');
    const entryLabel = `${label}/${entry.path}`;
    if (!isTrackFileName(name) && !(nested && depth === 0)) {
      out.skipped.push(entry.path);
      continue;
    }
    if (nested) {
      await expandNested(archive, entry, entryLabel, depth, listing);
      continue;
    }
    try {
      out.documents.push({ name, label: entryLabel, packed: await packedData(archive, entry), limit: MAX_ENTRY_BYTES });
    } catch (error) {
      out.failures.push(entryFailure(entryLabel, error));
    }
  }
}

async function startsLikeZip(data: Blob): Promise<boolean> {
  return isZip(new Uint8Array(await data.slice(0, 4).arrayBuffer()));
}

// The documents of the files in order, with every file and entry that gives none accounted for.
// Never throws.
export async function expandFiles(files: readonly FileSource[], deps: ListingDeps = {}): Promise<Expansion> {
  const out: Expansion = { documents: [], failures: [], skipped: [], stopped: false };
  const nestedBytes = deps.nestedBytes ?? MAX_NESTED_BYTES;
  const listing: Listing = { out, deps, nestedBytes, nestedLeft: nestedBytes, sliceStart: performance.now() };
  for (const { name, data } of files) {
    if (await pause(listing)) break;
    let zip: boolean;
    try {
      zip = await startsLikeZip(data);
    } catch {
      out.failures.push({ name, reason: 'unreadable-file' });
      continue;
    }
    if (zip) await expandArchive(data, name, 0, listing);
    else if (data.size > MAX_DOCUMENT_BYTES) out.failures.push({ name, reason: 'too-large', detail: formatSize(data.size) });
    else out.documents.push({ name, label: name, packed: { data, method: 0, declaredSize: data.size }, limit: MAX_DOCUMENT_BYTES });
  }
  return out;
}
