// Reading an Overpass answer as outside input: the body is received up to a byte limit (a larger
// one is cancelled while it arrives), and its elements are checked one by one. An element that is
// not of the documented form is skipped and counted; a tag whose value is not text is left out of
// its element; no more than the caller's number of objects is read. What comes out is built anew
// from checked values only, so the features can rely on its types. No DOM.
import { abortError } from '../core/abort';

/** A position; null where clipped geometry leaves one out. */
export interface OverpassPoint {
  readonly lat: number;
  readonly lon: number;
}

/** One OpenStreetMap object of an answer (`out … center|geom` adds the position fields). */
export interface OverpassElement {
  readonly type: 'node' | 'way' | 'relation';
  readonly id: number;
  readonly lat?: number;
  readonly lon?: number;
  readonly center?: OverpassPoint;
  // Way geometry; a position is null where clipped geometry leaves it out.
  readonly geometry?: readonly (OverpassPoint | null)[];
  readonly members?: readonly OverpassMember[];
  readonly tags?: Readonly<Record<string, string>>;
}

export interface OverpassMember {
  readonly type: 'node' | 'way' | 'relation';
  readonly role?: string;
  readonly geometry?: readonly (OverpassPoint | null)[];
}

export interface OverpassAnswer {
  readonly elements: readonly OverpassElement[];
  /** Elements left out because they were not of the documented form. */
  readonly skipped?: number;
  /** Whether the answer held more objects than were read. */
  readonly capped?: boolean;
}

/** Thrown by readBody when the answer grows beyond its limit. */
export class AnswerTooLarge extends Error {
  constructor(readonly limit: number) {
    super(`the answer is larger than ${limit} bytes`);
    this.name = 'AnswerTooLarge';
  }
}

/**
 * The body of `response` as text, received chunk by chunk and given up (the transfer cancelled)
 * once it passes `maxBytes`, or when `signal` aborts.
 */
export async function readBody(response: Response, maxBytes: number, signal: AbortSignal): Promise<string> {
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > maxBytes) {
    void response.body?.cancel().catch(() => {});
    throw new AnswerTooLarge(maxBytes);
  }
  if (!response.body) return '';
  const reader = response.body.getReader();
  // A body that stops arriving is left when the signal aborts (a time-out or the user).
  const aborted = new Promise<never>((_, reject) => {
    if (signal.aborted) reject(abortError());
    signal.addEventListener('abort', () => reject(abortError()), { once: true });
  });
  aborted.catch(() => {});
  const chunks: Uint8Array[] = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await Promise.race([reader.read(), aborted]);
      if (done) break;
      size += value.byteLength;
      if (size > maxBytes) throw new AnswerTooLarge(maxBytes);
      chunks.push(value);
    }
  } catch (error) {
    void reader.cancel().catch(() => {});
    throw error;
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(bytes);
}

const TYPES: ReadonlySet<unknown> = new Set(['node', 'way', 'relation']);

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function point(v: unknown): OverpassPoint | undefined {
  if (!isRecord(v)) return undefined;
  const { lat, lon } = v;
  if (typeof lat !== 'number' || typeof lon !== 'number') return undefined;
  if (!(Math.abs(lat) <= 90 && Math.abs(lon) <= 180)) return undefined;
  return { lat, lon };
}

// A geometry list: positions that are not positions become gaps, as clipped ones are.
function geometry(v: unknown): (OverpassPoint | null)[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return v.map((p) => point(p) ?? null);
}

// Only text values: `surface: 5` or `highway: ["x"]` are left out, the element stays.
function tags(v: unknown): Record<string, string> | undefined {
  if (!isRecord(v)) return undefined;
  // A "__proto__" key with a text value sets nothing on a plain object: it is simply left out.
  const out: Record<string, string> = {};
  let any = false;
  for (const [key, value] of Object.entries(v)) {
    if (typeof value !== 'string') continue;
    out[key] = value;
    any = true;
  }
  return any ? out : undefined;
}

function member(v: unknown): OverpassMember | undefined {
  if (!isRecord(v) || !TYPES.has(v['type'])) return undefined;
  const role = typeof v['role'] === 'string' ? v['role'] : undefined;
  const line = v['geometry'] === undefined ? undefined : geometry(v['geometry']);
  if (v['geometry'] !== undefined && !line) return undefined;
  return { type: v['type'] as OverpassMember['type'], ...(role !== undefined ? { role } : {}), ...(line ? { geometry: line } : {}) };
}

/** One element checked and rebuilt, or undefined when it is not of the documented form. */
export function readElement(v: unknown): OverpassElement | undefined {
  if (!isRecord(v) || !TYPES.has(v['type'])) return undefined;
  const id = v['id'];
  if (typeof id !== 'number' || !Number.isSafeInteger(id)) return undefined;
  const element: { -readonly [K in keyof OverpassElement]: OverpassElement[K] } = { type: v['type'] as OverpassElement['type'], id };
  if (v['lat'] !== undefined || v['lon'] !== undefined) {
    const at = point(v);
    if (!at) return undefined;
    element.lat = at.lat;
    element.lon = at.lon;
  }
  if (v['center'] !== undefined) {
    const center = point(v['center']);
    if (!center) return undefined;
    element.center = center;
  }
  if (v['geometry'] !== undefined) {
    const line = geometry(v['geometry']);
    if (!line) return undefined;
    element.geometry = line;
  }
  if (v['members'] !== undefined) {
    if (!Array.isArray(v['members'])) return undefined;
    element.members = v['members'].map(member).filter((m): m is OverpassMember => m !== undefined);
  }
  const t = tags(v['tags']);
  if (t) element.tags = t;
  return element;
}

/**
 * The elements of a parsed answer, at most `maxElements` of them, each checked; undefined when
 * the answer has no list of elements at all.
 */
export function readElements(data: unknown, maxElements: number): OverpassAnswer | undefined {
  const list = isRecord(data) ? data['elements'] : undefined;
  if (!Array.isArray(list)) return undefined;
  const elements: OverpassElement[] = [];
  let skipped = 0;
  let capped = false;
  for (const item of list) {
    const element = readElement(item);
    if (!element) {
      skipped++;
      continue;
    }
    if (elements.length === maxElements) {
      capped = true;
      break;
    }
    elements.push(element);
  }
  return { elements, skipped, capped };
}
