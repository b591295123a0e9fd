// The one client of the Overpass API (OpenStreetMap queries) for every feature of the page. The
// public service is shared and easily overloaded, so the client is polite: one request in flight
// at a time (later queries wait in a queue), a small declared time-out, and one back-off for the
// whole client: after a 429 (no free slot) at least 30 s or as long as Retry-After asks, after an
// overloaded answer (504), a network error or a time-out a pause that grows while they last, and
// every request waits for it, whichever query sends it. The mirror is asked only when the main
// instance is overloaded, unreachable or answers with a runtime error. Every request ends: a
// client time-out a little beyond the declared one, a byte limit on the answer, an abort by the
// caller (waiting, running or during a pause); a wait longer than the ceiling is not waited, the
// query fails as busy at once. Answers are checked element by element (osm/answer.ts), read by
// the caller's own reader, and only then cached, by query, in memory and in the web view's storage
// for a few days. No DOM.
import { abortError } from '../core/abort';
import { AnswerTooLarge, readBody, readElements, type OverpassAnswer } from './answer';

export type { OverpassAnswer, OverpassElement, OverpassMember, OverpassPoint } from './answer';

/** Why a query failed, in a word the views can act on. */
export type OverpassFailure = 'busy' | 'overloaded' | 'network' | 'timeout' | 'runtime-error' | 'not-json' | 'too-large' | 'unreadable' | 'refused';

export class OverpassError extends Error {
  constructor(
    readonly reason: OverpassFailure,
    message: string,
  ) {
    super(message);
    this.name = 'OverpassError';
  }
}


/** The part of the web view's storage that the cache uses. */
export interface KeyValueStore {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface OverpassClientOptions {
  /** The main instance first, then its mirror (core/settings.ts). */
  readonly endpoints: readonly string[];
  readonly fetch?: typeof fetch;
  /** Persistent cache; absent: memory only. */
  readonly store?: KeyValueStore | undefined;
  /** Seconds Overpass may spend on a query (declared in the query). */
  readonly timeoutSeconds?: number;
}

export interface QueryOptions<T = OverpassAnswer> {
  readonly signal?: AbortSignal;
  /** Told when the query must wait for the service, with the wait in seconds. */
  readonly onWait?: (seconds: number) => void;
  /** Turns the checked answer into what the caller needs; an answer it cannot read is not cached. */
  readonly read?: (answer: OverpassAnswer) => T;
  /** At most this many objects are read from the answer (the rest are left, `capped` says so). */
  readonly maxElements?: number;
  /** An answer larger than this many bytes is given up while it arrives. */
  readonly maxBytes?: number;
}

/** Least wait after a 429: the service frees slots over tens of seconds. */
export const BUSY_WAIT_MS = 30_000;
/** The first pause after an overloaded answer, a network error or a time-out; doubles while they last. */
export const OVERLOAD_WAIT_MS = 10_000;
/** No query waits longer than this for the service: it fails as busy at once instead. */
export const WAIT_CEILING_MS = 60_000;
/** The longest back-off held, whatever Retry-After asks: the user may try again after it. */
export const BACKOFF_CAP_MS = 5 * 60_000;
/** How long the client waits for an answer beyond the time-out declared in the query. */
export const CLIENT_TIMEOUT_MARGIN_MS = 10_000;
/** Objects read from one answer unless the query asks for fewer. */
export const MAX_ELEMENTS = 50_000;
/** Bytes accepted in one answer unless the query asks for fewer. */
export const MAX_ANSWER_BYTES = 32 * 1024 * 1024;
/** How often one query waits for a free slot before it gives up. */
const BUSY_RETRIES = 2;
/** How long a cached answer is used. */
export const CACHE_TTL_MS = 3 * 24 * 3600 * 1000;
const CACHE_PREFIX = 'talvenor.overpass.';

function sleep(ms: number, signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError());
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError());
    };
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

// FNV-1a over the query text (64 bits as two 32-bit halves): a short storage key.
function queryKey(query: string): string {
  let h1 = 0x811c9dc5;
  let h2 = 0x01000193;
  for (let i = 0; i < query.length; i++) {
    const c = query.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 0x01000193) >>> 0;
    h2 = Math.imul(h2 ^ c, 0x5bd1e995) >>> 0;
  }
  return CACHE_PREFIX + h1.toString(16).padStart(8, '0') + h2.toString(16).padStart(8, '0');
}

interface CacheEntry {
  readonly query: string;
  readonly expires: number;
  readonly answer: OverpassAnswer;
}

// Retry-After in milliseconds: seconds or an HTTP date; NaN when absent or unreadable.
function retryAfterMs(value: string | null, now: number): number {
  if (value === null || value.trim() === '') return NaN;
  const seconds = Number(value);
  if (Number.isFinite(seconds)) return seconds * 1000;
  return Date.parse(value) - now;
}

function busyFailure(waitMs: number): OverpassError {
  const minutes = Math.max(1, Math.ceil(waitMs / 60_000));
  return new OverpassError('busy', `Overpass is busy. Try again in ${minutes} min.`);
}

// What one attempt at one endpoint came to: an answer, a wait and the same endpoint again, the
// next endpoint after a pause, or an end.
type Attempt =
  | { kind: 'answer'; answer: OverpassAnswer }
  | { kind: 'busy'; waitMs: number }
  | { kind: 'next'; failure: OverpassError }
  | { kind: 'fail'; failure: OverpassError };

interface Limits {
  readonly maxElements: number;
  readonly maxBytes: number;
}

export class OverpassClient {
  private readonly fetch: typeof fetch;
  private readonly memory = new Map<string, CacheEntry>();
  // The end of the queue: each query starts once the one before it has settled.
  private tail: Promise<unknown> = Promise.resolve();
  // The client's one back-off: no request is sent before this time.
  private quietUntil = 0;
  // Overloaded answers, network errors and time-outs in a row (the pause doubles with each).
  private strikes = 0;

  constructor(private readonly options: OverpassClientOptions) {
    if (options.endpoints.length === 0) throw new Error('no Overpass endpoint');
    this.fetch = options.fetch ?? ((input, init) => fetch(input, init));
  }

  private get timeoutSeconds(): number {
    return this.options.timeoutSeconds ?? 25;
  }

  /** The full query text sent for `statements` (the output format and time-out first). */
  queryText(statements: string): string {
    return `[out:json][timeout:${this.timeoutSeconds}];${statements}`;
  }

  /**
   * Runs the query made of `statements` (the settings header is added) once the queries before it
   * are done, or answers from the cache, and resolves with what `read` makes of the answer (the
   * answer itself without one). Rejects with an OverpassError naming the reason in words, or with
   * an AbortError when `signal` aborts (waiting, running or during a pause).
   */
  query<T = OverpassAnswer>(statements: string, options: QueryOptions<T> = {}): Promise<T> {
    if (options.signal?.aborted) return Promise.reject(abortError());
    const query = this.queryText(statements);
    const read = options.read ?? ((answer: OverpassAnswer) => answer as T);
    const cached = this.fromCache(query, read);
    if (cached) return Promise.resolve(cached.value);
    const run = this.tail.then(() => this.run(query, read, options));
    this.tail = run.catch(() => {});
    const { signal } = options;
    if (!signal) return run;
    // An abort rejects at once, also while the query still waits in the queue (it then never runs).
    return new Promise((resolve, reject) => {
      const onAbort = () => reject(abortError());
      signal.addEventListener('abort', onAbort, { once: true });
      run.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
    });
  }

  private async run<T>(query: string, read: (answer: OverpassAnswer) => T, { signal, onWait, maxElements, maxBytes }: QueryOptions<T>): Promise<T> {
    if (signal?.aborted) throw abortError();
    // An earlier query in the queue may have fetched the same.
    const cached = this.fromCache(query, read);
    if (cached) return cached.value;
    const limits: Limits = { maxElements: maxElements ?? MAX_ELEMENTS, maxBytes: maxBytes ?? MAX_ANSWER_BYTES };
    let failure: OverpassError | undefined;
    for (const endpoint of this.options.endpoints) {
      for (let waits = 0; ; waits++) {
        await this.waitTurn(signal, onWait);
        const attempt = await this.attempt(endpoint, query, signal, limits);
        if (attempt.kind === 'answer') {
          this.strikes = 0;
          let value: T;
          try {
            value = read(attempt.answer);
          } catch {
            throw new OverpassError('unreadable', 'Overpass answered with data that cannot be used.');
          }
          this.remember(query, attempt.answer);
          return value;
        }
        if (attempt.kind === 'fail') throw attempt.failure;
        if (attempt.kind === 'next') {
          this.strikes++;
          this.holdOff(OVERLOAD_WAIT_MS * 2 ** Math.min(this.strikes - 1, 4));
          failure = attempt.failure;
          break;
        }
        this.holdOff(attempt.waitMs);
        if (waits === BUSY_RETRIES) throw busyFailure(this.quietUntil - Date.now());
      }
    }
    throw failure!;
  }

  // Keeps every request of the client back for `ms` (never shortening a longer back-off).
  private holdOff(ms: number): void {
    this.quietUntil = Math.max(this.quietUntil, Date.now() + Math.min(ms, BACKOFF_CAP_MS));
  }

  // Waits out the client's back-off, or fails as busy at once when it is longer than the ceiling.
  private async waitTurn(signal: AbortSignal | undefined, onWait: ((seconds: number) => void) | undefined): Promise<void> {
    const wait = this.quietUntil - Date.now();
    if (wait <= 0) return;
    if (wait > WAIT_CEILING_MS) throw busyFailure(wait);
    onWait?.(Math.ceil(wait / 1000));
    await sleep(wait, signal);
  }

  private async attempt(endpoint: string, query: string, signal: AbortSignal | undefined, limits: Limits): Promise<Attempt> {
    // The request ends when the caller aborts or when no answer has come in time.
    const controller = new AbortController();
    const stop = () => controller.abort();
    signal?.addEventListener('abort', stop, { once: true });
    let timedOut = false;
    const timeoutMs = this.timeoutSeconds * 1000 + CLIENT_TIMEOUT_MARGIN_MS;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, timeoutMs);
    try {
      return await this.exchange(endpoint, query, controller.signal, limits);
    } catch (error) {
      if (signal?.aborted) throw abortError();
      if (timedOut) return { kind: 'next', failure: new OverpassError('timeout', `Overpass did not answer within ${Math.round(timeoutMs / 1000)} s.`) };
      throw error;
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener('abort', stop);
    }
  }

  // One request and its answer; throws only when `signal` aborts.
  private async exchange(endpoint: string, query: string, signal: AbortSignal, limits: Limits): Promise<Attempt> {
    let response: Response;
    try {
      response = await this.fetch(endpoint, { method: 'POST', body: new URLSearchParams({ data: query }), signal });
    } catch (error) {
      if (signal.aborted) throw error;
      // Some overloaded answers lack CORS headers and reach the page as a bare network error.
      return { kind: 'next', failure: new OverpassError('network', 'Overpass could not be reached (network error or overload).') };
    }
    if (!response.ok) void response.body?.cancel().catch(() => {});
    if (response.status === 429) {
      const asked = retryAfterMs(response.headers.get('retry-after'), Date.now());
      return { kind: 'busy', waitMs: Math.max(BUSY_WAIT_MS, Number.isFinite(asked) ? asked : 0) };
    }
    if (response.status === 504 || response.status === 502 || response.status === 503) {
      return { kind: 'next', failure: new OverpassError('overloaded', `Overpass is overloaded (HTTP ${response.status}).`) };
    }
    if (!response.ok) {
      return { kind: 'fail', failure: new OverpassError('refused', `Overpass refused the query (HTTP ${response.status}).`) };
    }
    let data: unknown;
    try {
      data = JSON.parse(await readBody(response, limits.maxBytes, signal));
    } catch (error) {
      if (signal.aborted) throw error;
      if (error instanceof AnswerTooLarge) {
        const mb = Math.round(limits.maxBytes / (1024 * 1024));
        return { kind: 'fail', failure: new OverpassError('too-large', `Overpass answered with more than ${mb} MB; zoom in for a smaller area.`) };
      }
      return { kind: 'next', failure: new OverpassError('not-json', 'Overpass answered with an error page instead of data.') };
    }
    const remark = (data as { remark?: unknown } | null)?.remark;
    if (typeof remark === 'string' && /runtime error/i.test(remark)) {
      // Partial or empty data: never taken for the answer. The remark is the service's own text.
      return { kind: 'next', failure: new OverpassError('runtime-error', 'Overpass stopped the query before it was done (a runtime error).') };
    }
    const answer = readElements(data, limits.maxElements);
    if (!answer) return { kind: 'next', failure: new OverpassError('not-json', 'Overpass answered without data.') };
    return { kind: 'answer', answer };
  }

  // A cached answer read by `read`; an entry that no longer reads is forgotten and asked again.
  private fromCache<T>(query: string, read: (answer: OverpassAnswer) => T): { value: T } | undefined {
    const answer = this.cached(query);
    if (!answer) return undefined;
    try {
      return { value: read(answer) };
    } catch {
      this.forget(queryKey(query));
      return undefined;
    }
  }

  private cached(query: string): OverpassAnswer | undefined {
    const key = queryKey(query);
    let entry = this.memory.get(key);
    if (!entry && this.options.store) {
      try {
        const text = this.options.store.getItem(key);
        if (text) entry = JSON.parse(text) as CacheEntry;
      } catch {
        entry = undefined; // unreadable entries are fetched again
      }
    }
    if (!entry || entry.query !== query || typeof entry.expires !== 'number') return undefined;
    if (entry.expires <= Date.now()) {
      this.forget(key);
      return undefined;
    }
    // Stored answers are checked again: storage is outside input too, and older entries were
    // written before answers were checked.
    const answer = this.memory.has(key) ? entry.answer : readElements(entry.answer, MAX_ELEMENTS);
    if (!answer) {
      this.forget(key);
      return undefined;
    }
    this.memory.set(key, { ...entry, answer });
    return answer;
  }

  private remember(query: string, answer: OverpassAnswer): void {
    const key = queryKey(query);
    const entry: CacheEntry = { query, expires: Date.now() + CACHE_TTL_MS, answer };
    this.memory.set(key, entry);
    const store = this.options.store;
    if (!store) return;
    const text = JSON.stringify(entry);
    try {
      store.setItem(key, text);
    } catch {
      // Storage full: drop expired answers and try once more; the memory cache still holds it.
      this.dropExpired();
      try {
        store.setItem(key, text);
      } catch {
        /* kept in memory only */
      }
    }
  }

  private forget(key: string): void {
    this.memory.delete(key);
    try {
      this.options.store?.removeItem(key);
    } catch {
      /* nothing to do */
    }
  }

  private dropExpired(): void {
    const store = this.options.store!;
    const keys: string[] = [];
    for (let i = 0; i < store.length; i++) {
      const key = store.key(i);
      if (key?.startsWith(CACHE_PREFIX)) keys.push(key);
    }
    for (const key of keys) {
      try {
        const entry = JSON.parse(store.getItem(key) ?? 'null') as CacheEntry | null;
        if (!entry || entry.expires <= Date.now()) store.removeItem(key);
      } catch {
        store.removeItem(key);
      }
    }
  }
}
