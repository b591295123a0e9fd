// A gzip bomb for the benchmarks of the page's gzip path: `bytes` zeros packed by a streaming
// gzip (never held whole), about 1,000 times smaller; and the same file with its trailer's size
// changed to 0, so that only unpacking can tell how large it is.
import { constants, createGzip } from 'node:zlib';

const CHUNK = 16 * 1024 * 1024;

export async function zerosGz(bytes: number): Promise<Uint8Array> {
  const gzip = createGzip({ level: constants.Z_BEST_COMPRESSION });
  const chunks: Buffer[] = [];
  gzip.on('data', (c: Buffer) => chunks.push(c));
  const done = new Promise((resolve) => gzip.on('end', resolve));
  const zeros = Buffer.alloc(CHUNK);
  for (let left = bytes; left > 0; left -= CHUNK) {
    if (!gzip.write(zeros.subarray(0, Math.min(CHUNK, left)))) await new Promise((r) => gzip.once('drain', r));
  }
  gzip.end();
  await done;
  return new Uint8Array(Buffer.concat(chunks));
}

export function withoutSize(gz: Uint8Array): Uint8Array {
  const out = gz.slice();
  out.fill(0, out.length - 4);
  return out;
}
