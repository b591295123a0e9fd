// What a file holds, told by its first bytes rather than its name: a ZIP archive, gzip data, a
// FIT file, a TCX document, or (anything else) a GPX document, whose reader says what is wrong
// with it. Also which archive entries are worth reading, by name (gzip data is unpacked by the
// engine). Pure: no DOM.
import { isZip } from './zip-archive';

export type TrackFormat = 'zip' | 'gzip' | 'fit' | 'tcx' | 'gpx';

// Bytes enough to tell the formats apart: the root element of an XML document follows its
// declaration, comments and document type within these in every file seen in practice.
export const SNIFF_BYTES = 4096;

export function isGzip(bytes: Uint8Array): boolean {
  return bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;
}

// A FIT file header: 12 or 14 bytes long, ".FIT" at offset 8.
export function isFit(bytes: Uint8Array): boolean {
  return bytes.length >= 12 && (bytes[0] === 12 || bytes[0] === 14) &&
    bytes[8] === 0x2e && bytes[9] === 0x46 && bytes[10] === 0x49 && bytes[11] === 0x54;
}

// The first bytes as text: UTF-16 (with a byte order mark, or by the layout of its first '<')
// or an ASCII-compatible encoding, which is all that markup names need.
function headText(head: Uint8Array): string {
  const bytes = head.subarray(0, SNIFF_BYTES);
  const [a, b] = bytes;
  if ((a === 0xff && b === 0xfe) || (a === 0x3c && b === 0x00)) return new TextDecoder('utf-16le').decode(bytes);
  if ((a === 0xfe && b === 0xff) || (a === 0x00 && b === 0x3c)) return new TextDecoder('utf-16be').decode(bytes);
  return new TextDecoder('utf-8').decode(bytes);
}

// The local name of the document's root element, passing over the declaration, processing
// instructions, comments and the document type; undefined when none is found in the head.
export function rootElementName(head: Uint8Array): string | undefined {
  const text = headText(head);
  let at = 0;
  for (;;) {
    at = text.indexOf('<', at);
    if (at < 0) return undefined;
    if (text.startsWith('<!--', at)) {
      const end = text.indexOf('-->', at + 4);
      if (end < 0) return undefined;
      at = end + 3;
    } else if (text[at + 1] === '?' || text[at + 1] === '!') {
      at += 2;
    } else {
      const name = /^<([^\s/>]+)/.exec(text.slice(at, at + 200))?.[1];
      return name?.slice(name.indexOf(':') + 1);
    }
  }
}

// The format of a file from its first bytes (at least SNIFF_BYTES where the file has them).
export function sniffFormat(head: Uint8Array): TrackFormat {
  if (isZip(head)) return 'zip';
  if (isGzip(head)) return 'gzip';
  if (isFit(head)) return 'fit';
  return rootElementName(head) === 'TrainingCenterDatabase' ? 'tcx' : 'gpx';
}

// Archive entries read as track files: GPX, FIT and TCX, each also gzipped ("1234.fit.gz", as
// in a Strava account export). Other entries (photos, tables) are left out unread.
export function isTrackFileName(name: string): boolean {
  return /\.(gpx|fit|tcx)(\.gz)?$/i.test(name);
}

// "1234.fit.gz" -> "1234.fit": the name of what a gzipped file holds.
export function gunzippedName(name: string): string {
  return name.replace(/\.gz$/i, '');
}
