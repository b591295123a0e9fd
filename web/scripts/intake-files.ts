// Turns chosen or dropped files into GPX documents: ZIP archives (told apart by their content,
// not their name) are unpacked, entries in sub-folders and archives inside archives (one level)
// included; other entries are skipped. Pure: no DOM; the ZIP reader is passed in.
import type JSZip from 'jszip';

export interface IncomingFile {
  name: string;
  bytes: Uint8Array;
}

export interface ExpandedFiles {
  // Candidate GPX documents in the order given (archive entries in archive order).
  documents: IncomingFile[];
  // One message per file or entry that could not be read, naming it.
  errors: string[];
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

async function expandArchive(zip: ZipReader, file: IncomingFile, depth: number, out: ExpandedFiles): Promise<void> {
  let archive: JSZip;
  try {
    archive = await zip.loadAsync(file.bytes);
  } catch {
    out.errors.push(`${file.name}: not a readable ZIP archive`);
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
      out.errors.push(`${label}: larger than 512 MiB unpacked`);
      continue;
    }
    let bytes: Uint8Array;
    try {
      bytes = await entry.async('uint8array');
    } catch {
      out.errors.push(`${label}: damaged archive entry`);
      continue;
    }
    if (bytes.length > MAX_ENTRY_BYTES) {
      out.errors.push(`${label}: larger than 512 MiB unpacked`);
    } else if (isZip(bytes)) {
      if (depth === 0) await expandArchive(zip, { name: label, bytes }, depth + 1, out);
    } else if (lower.endsWith('.gpx')) {
      out.documents.push({ name, bytes });
    }
  }
}

// Expands the files in order; never throws.
export async function expandFiles(files: readonly IncomingFile[], zip: ZipReader): Promise<ExpandedFiles> {
  const out: ExpandedFiles = { documents: [], errors: [] };
  for (const file of files) {
    if (isZip(file.bytes)) await expandArchive(zip, file, 0, out);
    else out.documents.push(file);
  }
  return out;
}
