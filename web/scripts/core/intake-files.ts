// Turns chosen or dropped files into GPX documents: ZIP archives (told apart by their content,
// not their name) are unpacked, entries in sub-folders and archives inside archives (one level)
// included; other entries are skipped. Documents come one at a time while the next files are
// being read, so reading overlaps with the caller's work and only a few files are held at once.
// Pure: no DOM; the ZIP reader is passed in.
import type JSZip from 'jszip';

export interface IncomingFile {
  name: string;
  bytes: Uint8Array;
}

// A file whose bytes are read on demand (a chosen or dropped File), or already in memory.
export interface FileSource {
  name: string;
  read(): Promise<Uint8Array>;
}

// How many files are being read ahead of the one in work.
const READ_AHEAD = 4;

export function inMemory(file: IncomingFile): FileSource {
  return { name: file.name, read: async () => file.bytes };
}

export type ZipReader = Pick<typeof JSZip, 'loadAsync'>;

export const MAX_ENTRY_BYTES = 512 * 1024 * 1024;

// Local file header, empty archive (end of central directory), spanned archive marker.
export function isZip(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b &&
    ((bytes[2] === 0x03 && bytes[3] === 0x04) || (bytes[2] === 0x05 && bytes[3] === 0x06) || (bytes[2] === 0x07 && bytes[3] === 0x08));
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

// Folders and the metadata that archivers add (macOS resource forks, hidden files) are not
// documents of the user's.
function isJunkEntry(path: string): boolean {
  return path.startsWith('__MACOSX/') || baseName(path).startsWith('.');
}

// Unpacked size from the archive's directory, known before inflating.
function declaredSize(entry: JSZip.JSZipObject): number {
  const data = (entry as unknown as { _data?: { uncompressedSize?: number } })._data;
  return data?.uncompressedSize ?? 0;
}

async function* expandArchive(zip: ZipReader, file: IncomingFile, depth: number, errors: string[]): AsyncGenerator<IncomingFile> {
  let archive: JSZip;
  try {
    archive = await zip.loadAsync(file.bytes);
  } catch {
    errors.push(`${file.name}: not a readable ZIP archive`);
    return;
  }
  const entries = Object.values(archive.files).filter((e) => !e.dir && !isJunkEntry(e.name));
  for (const entry of entries) {
    const name = baseName(entry.name);
    const lower = name.toLowerCase();
    const maybeArchive = depth === 0 && lower.endsWith('.zip');
    if (!lower.endsWith('.gpx') && !maybeArchive) continue;
    const label = `${file.name}/${entry.name}`;
    if (declaredSize(entry) > MAX_ENTRY_BYTES) {
      errors.push(`${label}: larger than 512 MiB unpacked`);
      continue;
    }
    let bytes: Uint8Array;
    try {
      bytes = await entry.async('uint8array');
    } catch {
      errors.push(`${label}: damaged archive entry`);
      continue;
    }
    if (bytes.length > MAX_ENTRY_BYTES) {
      errors.push(`${label}: larger than 512 MiB unpacked`);
    } else if (isZip(bytes)) {
      if (depth === 0) yield* expandArchive(zip, { name: label, bytes }, depth + 1, errors);
    } else if (lower.endsWith('.gpx')) {
      yield { name, bytes };
    }
  }
}

// The documents of the files in order; files and entries that cannot be read are reported in
// `errors` ("name: reason") and skipped. Never throws.
export async function* expandFiles(files: readonly FileSource[], zip: ZipReader, errors: string[]): AsyncGenerator<IncomingFile> {
  const reads: (Promise<Uint8Array | undefined> | undefined)[] = [];
  const startRead = (i: number) => {
    if (i < files.length && !reads[i]) reads[i] = files[i]!.read().catch(() => undefined);
  };
  for (let i = 0; i < files.length; i++) {
    for (let k = i; k <= i + READ_AHEAD; k++) startRead(k);
    const bytes = await reads[i];
    reads[i] = undefined;
    const name = files[i]!.name;
    if (!bytes) errors.push(`${name}: the file cannot be read`);
    else if (isZip(bytes)) yield* expandArchive(zip, { name, bytes }, 0, errors);
    else yield { name, bytes };
  }
}
