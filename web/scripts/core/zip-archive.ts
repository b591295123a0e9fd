// Reading ZIP archives from a Blob without holding the archive: the central directory is read
// from the end, every size and offset as unsigned (ZIP64 records included), and an entry's data
// is sliced from the archive and unpacked (by the inflater the caller hands in, else as a stream)
// stopping at a limit, whatever the entry's header claims. Pure: no DOM.

export const MAX_ENTRY_BYTES = 512 * 1024 * 1024;

export interface ZipEntry {
  // The path inside the archive, as stored (either separator).
  readonly path: string;
  // 0 stored, 8 deflated; others cannot be unpacked here.
  readonly method: number;
  readonly encrypted: boolean;
  readonly compressedSize: number;
  // Unpacked size as the directory declares it: a hint, never trusted as a limit.
  readonly declaredSize: number;
  readonly localHeaderOffset: number;
}

// An archive or entry that cannot be read; `message` is for the user.
export class ZipError extends Error {}

// The entry unpacks to more than the limit; `size` is the declared size when the entry owns up
// to it, else what was unpacked before stopping.
export class EntryTooLarge extends Error {
  constructor(readonly size: number, readonly declared: boolean) {
    super('the entry is larger than the limit');
  }
}

const EOCD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_EOCD = 0x06064b50;
const CENTRAL = 0x02014b50;
const LOCAL = 0x04034b50;
const MAX_COMMENT = 0xffff;

// The last path component, for either separator (archives made on Windows use backslashes).
export function entryBaseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function isDirectory(path: string): boolean {
  return path.endsWith('/') || path.endsWith('\\');
}

async function bytesOf(blob: Blob, from: number, to: number): Promise<DataView> {
  return new DataView(await blob.slice(from, to).arrayBuffer());
}

function u64(view: DataView, at: number): number {
  const value = view.getBigUint64(at, true);
  if (value > BigInt(Number.MAX_SAFE_INTEGER)) throw new ZipError('the archive names a size beyond any file');
  return Number(value);
}

interface Directory {
  offset: number;
  size: number;
  count: number;
  // Added to every recorded offset: the length of bytes in front of the archive.
  shift: number;
}

async function findDirectory(archive: Blob): Promise<Directory> {
  const tailStart = Math.max(0, archive.size - (22 + MAX_COMMENT));
  const tail = await bytesOf(archive, tailStart, archive.size);
  let at = tail.byteLength - 22;
  while (at >= 0 && tail.getUint32(at, true) !== EOCD) at--;
  if (at < 0) throw new ZipError('it is not a readable ZIP archive (no directory at its end)');
  const end = tailStart + at;
  let count = tail.getUint16(at + 10, true);
  let size = tail.getUint32(at + 12, true);
  let offset = tail.getUint32(at + 16, true);
  // Where the directory ends: the end record, or the ZIP64 record in front of it.
  let directoryEnd = end;
  if ((count === 0xffff || size === 0xffffffff || offset === 0xffffffff) && end >= 20) {
    const locator = await bytesOf(archive, end - 20, end);
    if (locator.getUint32(0, true) === ZIP64_LOCATOR) {
      const recordAt = u64(locator, 8);
      const record = await bytesOf(archive, recordAt, recordAt + 56);
      if (record.byteLength < 56 || record.getUint32(0, true) !== ZIP64_EOCD) throw new ZipError('its ZIP64 directory record is damaged');
      count = u64(record, 32);
      size = u64(record, 40);
      offset = u64(record, 48);
      directoryEnd = recordAt;
    }
  }
  // Archives with bytes in front (self-extracting, or joined to other data) point short.
  const shift = directoryEnd - size > offset ? directoryEnd - size - offset : 0;
  if (offset + shift + size > archive.size) throw new ZipError('its directory lies beyond its end');
  return { offset: offset + shift, size, count, shift };
}

const decoder = new TextDecoder();

// How long reading a directory, or unpacking into a Blob, holds the thread before it hands it back.
const DIRECTORY_SLICE_MS = 30;
const STREAM_SLICE_MS = 30;

// The archive's entries in directory order (folders included: see isDirectory).
export async function readZipDirectory(archive: Blob): Promise<ZipEntry[]> {
  const { offset, size, count, shift } = await findDirectory(archive);
  const view = await bytesOf(archive, offset, offset + size);
  const bytes = new Uint8Array(view.buffer);
  const entries: ZipEntry[] = [];
  let at = 0;
  // Entries past the count are read while they follow: writers without ZIP64 store the count of
  // an archive of more than 65,535 entries cut to 16 bits.
  let sliceStart = performance.now();
  while (at + 46 <= view.byteLength) {
    // A directory of many thousand entries is read in slices, handing the thread back between.
    if ((entries.length & 0x3ff) === 0 && performance.now() - sliceStart >= DIRECTORY_SLICE_MS) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      sliceStart = performance.now();
    }
    if (view.getUint32(at, true) !== CENTRAL) {
      if (entries.length >= count) break;
      throw new ZipError(`its directory is damaged after ${entries.length} entries`);
    }
    const flags = view.getUint16(at + 8, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    let compressedSize = view.getUint32(at + 20, true);
    let declaredSize = view.getUint32(at + 24, true);
    let localHeaderOffset = view.getUint32(at + 42, true);
    const nameAt = at + 46;
    const extraAt = nameAt + nameLength;
    if (extraAt + extraLength > view.byteLength) throw new ZipError('its directory is cut short');
    // ZIP64: the fields that read 0xffffffff follow in this order in the extra field 0x0001.
    for (let x = extraAt; x + 4 <= extraAt + extraLength; ) {
      const id = view.getUint16(x, true);
      const length = view.getUint16(x + 2, true);
      if (id === 0x0001) {
        let field = x + 4;
        const next = () => {
          const value = field + 8 <= x + 4 + length ? u64(view, field) : undefined;
          field += 8;
          if (value === undefined) throw new ZipError('its ZIP64 sizes are damaged');
          return value;
        };
        if (declaredSize === 0xffffffff) declaredSize = next();
        if (compressedSize === 0xffffffff) compressedSize = next();
        if (localHeaderOffset === 0xffffffff) localHeaderOffset = next();
      }
      x += 4 + length;
    }
    entries.push({
      path: decoder.decode(bytes.subarray(nameAt, extraAt)),
      method: view.getUint16(at + 10, true),
      encrypted: (flags & 1) !== 0,
      compressedSize,
      declaredSize,
      localHeaderOffset: localHeaderOffset + shift,
    });
    at = extraAt + extraLength + commentLength;
  }
  return entries;
}

// An entry's data as stored in the archive (still compressed): what `unpack` turns into bytes,
// here or in a worker. For an archive entry (`entry` set), `data` is the whole archive and the
// entry's local header is read, and its data sliced, only when it is unpacked: listing a large
// archive reads its directory and nothing else (in a browser, each slice of a file costs a
// round trip to the browser's process).
export interface PackedData {
  readonly data: Blob;
  readonly method: 0 | 8;
  readonly declaredSize: number;
  readonly entry?: { readonly localHeaderOffset: number; readonly compressedSize: number };
}

// The local header's fixed part (its name and extra field follow).
const LOCAL_HEADER = 30;

// The entry's data in its archive; throws ZipError (damaged, encrypted, unknown method) or
// EntryTooLarge when the entry owns up to a size over the limit. Reads nothing: the local
// header is checked when the entry is unpacked.
export async function packedData(archive: Blob, entry: ZipEntry, limit = MAX_ENTRY_BYTES): Promise<PackedData> {
  if (entry.encrypted) throw new ZipError('the entry is encrypted');
  if (entry.method !== 0 && entry.method !== 8) throw new ZipError(`the entry is packed with a method that cannot be unpacked (${entry.method})`);
  if (entry.declaredSize > limit) throw new EntryTooLarge(entry.declaredSize, true);
  const { localHeaderOffset, compressedSize } = entry;
  if (localHeaderOffset + LOCAL_HEADER + compressedSize > archive.size) throw new ZipError('the entry runs past the end of the archive');
  return { data: archive, method: entry.method as 0 | 8, declaredSize: entry.declaredSize, entry: { localHeaderOffset, compressedSize } };
}

// The packed bytes behind an entry's local header.
async function behindLocalHeader(archive: Blob, at: number, compressedSize: number): Promise<Blob> {
  const header = await bytesOf(archive, at, at + LOCAL_HEADER);
  if (header.byteLength < LOCAL_HEADER || header.getUint32(0, true) !== LOCAL) throw new ZipError('its entry header is damaged');
  const start = at + LOCAL_HEADER + header.getUint16(26, true) + header.getUint16(28, true);
  if (start + compressedSize > archive.size) throw new ZipError('the entry runs past the end of the archive');
  return archive.slice(start, start + compressedSize);
}

// Bytes collected into one buffer that grows by doubling, from a first guess.
class Collector {
  private buffer: Uint8Array;
  length = 0;

  constructor(guess: number) {
    this.buffer = new Uint8Array(Math.max(guess, 1024));
  }

  push(chunk: Uint8Array): void {
    if (this.length + chunk.length > this.buffer.length) {
      const grown = new Uint8Array(Math.max(this.buffer.length * 2, this.length + chunk.length));
      grown.set(this.buffer.subarray(0, this.length));
      this.buffer = grown;
    }
    this.buffer.set(chunk, this.length);
    this.length += chunk.length;
  }

  bytes(): Uint8Array {
    return this.length === this.buffer.length ? this.buffer : this.buffer.slice(0, this.length);
  }
}

// Reads a stream to its end into one array; stops and throws EntryTooLarge as soon as more than
// `limit` bytes have come.
export async function readLimited(stream: ReadableStream<Uint8Array>, limit: number, guess = 0): Promise<Uint8Array> {
  const reader = stream.getReader();
  const out = new Collector(Math.min(guess, limit));
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return out.bytes();
    if (out.length + value.length > limit) {
      await reader.cancel().catch(() => {});
      throw new EntryTooLarge(out.length + value.length, false);
    }
    out.push(value);
  }
}

// Unpacks raw DEFLATE data in one call, stopping at `limit` whatever the data claims
// (`sizeHint`, the declared size, only sizes its buffer). Throws EntryTooLarge past the limit and
// ZipError for damaged data; any other error is the inflater's own failure.
export type Inflate = (packed: Uint8Array, limit: number, sizeHint: number) => Uint8Array;

// The data unpacked, stopping as soon as it passes `limit`: by `inflate` when given, else by the
// platform's decompression stream. Throws ZipError (damaged) or EntryTooLarge; an error of
// `inflate`'s own passes through.
export async function unpack(packed: PackedData, limit = MAX_ENTRY_BYTES, inflate?: Inflate): Promise<Uint8Array> {
  const { method, declaredSize } = packed;
  const { entry } = packed;
  const data = entry ? await behindLocalHeader(packed.data, entry.localHeaderOffset, entry.compressedSize) : packed.data;
  if (method === 0 && data.size > limit) throw new EntryTooLarge(data.size, true);
  let bytes: Uint8Array;
  try {
    // Stored data is as long as its Blob: read at once (a stream of it costs half as much again).
    if (method === 0 || inflate) bytes = new Uint8Array(await data.arrayBuffer());
    else return await readLimited(data.stream().pipeThrough(new DecompressionStream('deflate-raw')), limit, declaredSize);
  } catch (error) {
    if (error instanceof EntryTooLarge) throw error;
    throw new ZipError('the entry is damaged');
  }
  return method === 0 ? bytes : inflate!(bytes, limit, declaredSize);
}

// The data unpacked into a Blob, stopping as soon as it passes `limit`: stored data is its own
// slice of the archive, deflated data is built into a Blob by the platform from the
// decompression stream. A large archive inside an archive thus never sits in one array (copying
// one of hundreds of MiB into a Blob held the thread for seconds). Throws ZipError (damaged) or
// EntryTooLarge.
export async function unpackToBlob(packed: PackedData, limit = MAX_ENTRY_BYTES): Promise<Blob> {
  const { method, entry } = packed;
  const data = entry ? await behindLocalHeader(packed.data, entry.localHeaderOffset, entry.compressedSize) : packed.data;
  if (method === 0) {
    if (data.size > limit) throw new EntryTooLarge(data.size, true);
    return data;
  }
  let unpacked = 0;
  let tooLarge: EntryTooLarge | undefined;
  // A stream whose data is at hand flows on in one task: it is made to hand the thread back.
  let sliceStart = performance.now();
  const counted = new TransformStream<Uint8Array, Uint8Array>({
    async transform(chunk, controller) {
      unpacked += chunk.length;
      if (unpacked > limit) throw (tooLarge = new EntryTooLarge(unpacked, false));
      controller.enqueue(chunk);
      if (performance.now() - sliceStart >= STREAM_SLICE_MS) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        sliceStart = performance.now();
      }
    },
  });
  try {
    return await new Response(data.stream().pipeThrough(new DecompressionStream('deflate-raw')).pipeThrough(counted)).blob();
  } catch {
    throw tooLarge ?? new ZipError('the entry is damaged');
  }
}

// Local file header, empty archive (end of central directory), spanned archive marker.
export function isZip(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b &&
    ((bytes[2] === 0x03 && bytes[3] === 0x04) || (bytes[2] === 0x05 && bytes[3] === 0x06) || (bytes[2] === 0x07 && bytes[3] === 0x08));
}
