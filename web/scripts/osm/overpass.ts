// The one client of the Overpass API (OpenStreetMap queries) for every feature of the page. The
// public service is shared and easily overloaded, so the client is polite: one request in flight
// at a time (later queries wait in a queue), a small declared time-out, a wait of at least 30 s
// when the service has no free slot (429), the mirror only when the main instance is overloaded
// (504), unreachable or answers with a runtime error, and answers cached by query in memory and in
// the web view's storage for a few days so the same view is never fetched twice. Every query can
// be aborted, waiting or running. No DOM.

/** One OpenStreetMap object of an answer (`out … center|geom|bb` adds the position fields). */
export interface OverpassElement {
  readonly type: 'node' | 'way' | 'relation';
  readonly id: number;
  readonly lat?: number;
  readonly lon?: number;
  readonly center?: { readonly lat: number; readonly lon: number };
  // Way geometry; a position is null where clipped geometry leaves it out.
  readonly geometry?: readonly ({ readonly lat: number; readonly lon: number } | null)[];
  readonly members?: readonly OverpassMember[];
  readonly tags?: Readonly<Record<string, string>>;
}

export interface OverpassMember {
  readonly type: 'node' | 'way' | 'relation';
  readonly role?: string;
  readonly geometry?: readonly ({ readonly lat: number; readonly lon: number } | null)[];
}

export interface OverpassAnswer {
  readonly elements: readonly OverpassElement[];
}

/** Why a query failed, in a word the views can show. */
export type OverpassFailure = 'busy' | 'overloaded' | 'network' | 'runtime-error' | 'not-json' | 'refused';

export class OverpassError extends Error {
  constructor(
    readonly reason: OverpassFailure,
    message: string,
  ) {
    super(message);
    this.name = 'OverpassError';
  }
}

/** Whether `error` is the rejection of an aborted query (which views show as nothing at all). */
export function isAbortError(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'AbortError';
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
  /** Waits `ms`, rejecting when `signal` aborts; tests pass one that does not wait. */
  readonly sleep?: (ms: number, signal: AbortSignal | undefined) => Promise<void>;
  /** Persistent cache; absent: memory only. */
  readonly store?: KeyValueStore | undefined;
  readonly now?: () => number;
  /** Seconds Overpass may spend on a query (declared in the query). */
  readonly timeoutSeconds?: number;
}

export interface QueryOptions {
  readonly signal?: AbortSignal;
  /** Told when the query must wait for a free slot, with the wait in seconds. */
  readonly onWait?: (seconds: number) => void;
}

/** Least wait after a 429: the service frees slots over tens of seconds. */
export const BUSY_WAIT_MS = 30_000;
/** How often one query waits for a free slot before it gives up. */
const BUSY_RETRIES = 2;
/** How long a cached answer is used. */
export const CACHE_TTL_MS = 3 * 24 * 3600 * 1000;
const CACHE_PREFIX = 'talvenor.overpass.';

function abortError(): Error {
  return new DOMException('The query was aborted.', 'AbortError');
}

function defaultSleep(ms: number, signal: AbortSignal | undefined): Promise<void> {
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

// What one attempt at one endpoint came to: an answer, a wait and the same endpoint again, the
// next endpoint, or an end.
type Attempt =
  | { kind: 'answer'; answer: OverpassAnswer }
  | { kind: 'busy'; waitMs: number }
  | { kind: 'next'; failure: OverpassError }
  | { kind: 'fail'; failure: OverpassError };

export class OverpassClient {
  private readonly fetch: typeof fetch;
  private readonly sleep: (ms: number, signal: AbortSignal | undefined) => Promise<void>;
  private readonly now: () => number;
  private readonly memory = new Map<string, CacheEntry>();
  // The end of the queue: each query starts once the one before it has settled.
  private tail: Promise<unknown> = Promise.resolve();

  constructor(private readonly options: OverpassClientOptions) {
    if (options.endpoints.length === 0) throw new Error('no Overpass endpoint');
    this.fetch = options.fetch ?? ((input, init) => fetch(input, init));
    this.sleep = options.sleep ?? defaultSleep;
    this.now = options.now ?? Date.now;
  }

  /** The full query text sent for `statements` (the output format and time-out first). */
  queryText(statements: string): string {
    return `[out:json][timeout:${this.options.timeoutSeconds ?? 25}];${statements}`;
  }

  /**
   * Runs the query made of `statements` (the settings header is added) once the queries before it
   * are done, or answers from the cache. Rejects with an OverpassError naming the reason, or with
   * an AbortError when `signal` aborts (waiting, running or during a wait for a slot).
   */
  query(statements: string, options: QueryOptions = {}): Promise<OverpassAnswer> {
    if (options.signal?.aborted) return Promise.reject(abortError());
    const query = this.queryText(statements);
    const cached = this.cached(query);
    if (cached) return Promise.resolve(cached);
    const run = this.tail.then(() => this.run(query, options));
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

  private async run(query: string, { signal, onWait }: QueryOptions): Promise<OverpassAnswer> {
    if (signal?.aborted) throw abortError();
    // An earlier query in the queue may have fetched the same.
    const cached = this.cached(query);
    if (cached) return cached;
    let failure: OverpassError | undefined;
    for (const endpoint of this.options.endpoints) {
      for (let waits = 0; ; waits++) {
        const attempt = await this.attempt(endpoint, query, signal);
        if (attempt.kind === 'answer') {
          this.remember(query, attempt.answer);
          return attempt.answer;
        }
        if (attempt.kind === 'fail') throw attempt.failure;
        if (attempt.kind === 'next') {
          failure = attempt.failure;
          break;
        }
        if (waits === BUSY_RETRIES) {
          throw new OverpassError('busy', 'Overpass is busy (no free slot); try again in a few minutes.');
        }
        onWait?.(Math.round(attempt.waitMs / 1000));
        await this.sleep(attempt.waitMs, signal);
      }
    }
    throw failure!;
  }

  private async attempt(endpoint: string, query: string, signal: AbortSignal | undefined): Promise<Attempt> {
    let response: Response;
    try {
      response = await this.fetch(endpoint, {
        method: 'POST',
        body: new URLSearchParams({ data: query }),
        ...(signal ? { signal } : {}),
      });
    } catch (error) {
      if (isAbortError(error) || signal?.aborted) throw abortError();
      // Some overloaded answers lack CORS headers and reach the page as a bare network error.
      return { kind: 'next', failure: new OverpassError('network', 'Overpass could not be reached (network error or overload).') };
    }
    if (response.status === 429) {
      const retryAfter = Number(response.headers.get('retry-after'));
      return { kind: 'busy', waitMs: Math.max(BUSY_WAIT_MS, Number.isFinite(retryAfter) ? retryAfter * 1000 : 0) };
    }
    if (response.status === 504 || response.status === 502 || response.status === 503) {
      return { kind: 'next', failure: new OverpassError('overloaded', `Overpass is overloaded (HTTP ${response.status}).`) };
    }
    if (!response.ok) {
      return { kind: 'fail', failure: new OverpassError('refused', `Overpass refused the query (HTTP ${response.status}).`) };
    }
    let data: unknown;
    try {
      data = JSON.parse(await response.text());
    } catch (error) {
      if (isAbortError(error) || signal?.aborted) throw abortError();
      return { kind: 'next', failure: new OverpassError('not-json', 'Overpass answered with an error page instead of data.') };
    }
    const elements = (data as { elements?: unknown } | null)?.elements;
    if (!Array.isArray(elements)) {
      return { kind: 'next', failure: new OverpassError('not-json', 'Overpass answered without data.') };
    }
    const remark = (data as { remark?: unknown }).remark;
    if (typeof remark === 'string' && /runtime error/i.test(remark)) {
      // Partial or empty data: never taken for the answer.
      return { kind: 'next', failure: new OverpassError('runtime-error', `Overpass stopped the query: ${remark.trim().slice(0, 120)}`) };
    }
    return { kind: 'answer', answer: { elements: elements as OverpassElement[] } };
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
    if (!entry || entry.query !== query || !Array.isArray(entry.answer?.elements)) return undefined;
    if (entry.expires <= this.now()) {
      this.forget(key);
      return undefined;
    }
    this.memory.set(key, entry);
    return entry.answer;
  }

  private remember(query: string, answer: OverpassAnswer): void {
    const key = queryKey(query);
    const entry: CacheEntry = { query, expires: this.now() + CACHE_TTL_MS, answer };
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
        if (!entry || entry.expires <= this.now()) store.removeItem(key);
      } catch {
        store.removeItem(key);
      }
    }
  }
}
