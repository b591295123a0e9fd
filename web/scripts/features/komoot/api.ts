// The Komoot service as the page speaks to it: sign-in with e-mail and password, the pages of an
// account's recorded tours, one tour's GPX. Every failure becomes a KomootError that says in plain
// words what went wrong. Every request ends: it is given up after a time-out, and aborted with
// the caller's signal (the panel aborts all of a session's requests at "Sign out"). The tour list
// is read for as many pages as the answer's own counts allow, never more than a ceiling. The
// password is used for the one sign-in request and kept nowhere; what a sign-in gives (user id,
// session token, display name) is all the later requests need. No DOM.
import { abortError } from '../../core/abort';

export interface KomootSession {
  readonly userId: string;
  readonly token: string;
  readonly displayName: string;
}

export interface KomootTour {
  readonly id: string;
  readonly name: string;
  readonly date: string; // ISO start time as the service gives it; "" when it gives none
  readonly distance: number | null; // metres
  readonly duration: number | null; // seconds
  readonly elevationUp: number | null; // metres
}

export type KomootFailure = 'credentials' | 'expired' | 'offline' | 'timeout' | 'busy' | 'private' | 'missing' | 'answer';

const MESSAGES: Readonly<Record<KomootFailure, string>> = {
  credentials: 'Wrong e-mail or password.',
  expired: 'Komoot no longer accepts this sign-in. Sign out and sign in again.',
  offline: 'Komoot cannot be reached. Check the internet connection.',
  timeout: 'Komoot did not answer in time. Try again in a minute.',
  busy: 'Komoot is busy. Try again in a minute.',
  private: 'Komoot refused the tour (it is private to another account).',
  missing: 'Komoot does not know the tour.',
  answer: 'Komoot gave an answer that cannot be read.',
};

export class KomootError extends Error {
  constructor(readonly reason: KomootFailure) {
    super(MESSAGES[reason]);
    this.name = 'KomootError';
  }
}

export type Fetch = (url: string, init: RequestInit) => Promise<Response>;

const PAGE_SIZE = 100;
/** The most pages of tours read, whatever the answer says: 50,000 tours. */
export const MAX_PAGES = 500;
/** How long one request (its answer's body included) may take before it is given up. */
export const REQUEST_TIMEOUT_MS = 30_000;

// What a request is for: it decides what a refusal means.
type Purpose = 'sign-in' | 'list' | 'gpx';


// A count as the answer gives it: a whole number from 0, else undefined.
const count = (v: unknown): number | undefined => (typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : undefined);

/**
 * How many pages of the list to read, from the first page's counts: no more than totalPages, no
 * more than totalElements fill, never more than MAX_PAGES; one page when it gives no counts.
 */
export function pagesToRead(info: Record<string, unknown>): number {
  const totalPages = count(info['totalPages']);
  const totalElements = count(info['totalElements']);
  const size = count(info['size']);
  const perPage = size !== undefined && size > 0 && size <= PAGE_SIZE ? size : PAGE_SIZE;
  if (totalPages === undefined && totalElements === undefined) return 1;
  let pages = MAX_PAGES;
  if (totalPages !== undefined) pages = Math.min(pages, totalPages);
  if (totalElements !== undefined) pages = Math.min(pages, Math.ceil(totalElements / perPage));
  return pages;
}

// Basic authorisation of the UTF-8 bytes of "user:secret" (btoa alone takes Latin-1 only).
function basic(user: string, secret: string): string {
  const bytes = new TextEncoder().encode(`${user}:${secret}`);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return `Basic ${btoa(binary)}`;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const numberOrNull = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export class KomootClient {
  constructor(
    private readonly base: string,
    private readonly fetcher: Fetch = (url, init) => fetch(url, init),
  ) {}

  async signIn(email: string, password: string, signal?: AbortSignal): Promise<KomootSession> {
    const data = await this.get(`/v006/account/email/${encodeURIComponent(email)}/`, basic(email, password), 'sign-in', signal, json);
    const user = isRecord(data) && isRecord(data['user']) ? data['user'] : {};
    if (!isRecord(data) || typeof data['username'] !== 'string' || typeof data['password'] !== 'string') throw new KomootError('answer');
    const displayName = typeof user['displayname'] === 'string' ? user['displayname'] : '';
    return { userId: data['username'], token: data['password'], displayName };
  }

  // Every recorded tour of the account, page by page (as many pages as the first answer counts,
  // at most MAX_PAGES; an empty page ends the list); `onPage(done, total)` after each page.
  async recordedTours(session: KomootSession, onPage?: (done: number, total: number) => void, signal?: AbortSignal): Promise<KomootTour[]> {
    const tours: KomootTour[] = [];
    for (let page = 0, pages = 1; page < pages; page++) {
      const path = `/v007/users/${encodeURIComponent(session.userId)}/tours/?type=tour_recorded&sort_field=date&sort_direction=desc&page=${page}&limit=${PAGE_SIZE}`;
      const data = await this.get(path, this.auth(session), 'list', signal, json);
      if (!isRecord(data)) throw new KomootError('answer');
      // Later pages may lower the count, never raise it.
      const counted = pagesToRead(isRecord(data['page']) ? data['page'] : {});
      pages = page === 0 ? counted : Math.min(pages, counted);
      const embedded = isRecord(data['_embedded']) ? data['_embedded'] : {};
      const listed = Array.isArray(embedded['tours']) ? embedded['tours'] : [];
      if (listed.length === 0) pages = page + 1;
      for (const tour of listed) {
        if (!isRecord(tour) || tour['type'] !== 'tour_recorded') continue;
        const id = tour['id'];
        if ((typeof id !== 'string' && typeof id !== 'number') || !/^\d+$/.test(String(id))) continue;
        tours.push({
          id: String(id),
          name: typeof tour['name'] === 'string' ? tour['name'] : '',
          date: typeof tour['date'] === 'string' ? tour['date'] : '',
          distance: numberOrNull(tour['distance']),
          duration: numberOrNull(tour['time_in_motion']) ?? numberOrNull(tour['duration']),
          elevationUp: numberOrNull(tour['elevation_up']),
        });
      }
      onPage?.(page + 1, pages);
    }
    // Newest first, whatever order the pages came in.
    return tours.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  }

  async tourGpx(session: KomootSession, tourId: string, signal?: AbortSignal): Promise<Uint8Array> {
    return this.get(`/v007/tours/${encodeURIComponent(tourId)}.gpx`, this.auth(session), 'gpx', signal, async (answer) => new Uint8Array(await answer.arrayBuffer()));
  }

  private auth(session: KomootSession): string {
    return basic(session.userId, session.token);
  }

  // A GET whose answer `read` takes in, within the time-out; throws a KomootError for any failure
  // and an AbortError when `signal` aborts.
  private async get<T>(path: string, authorization: string, purpose: Purpose, signal: AbortSignal | undefined, read: (answer: Response) => Promise<T>): Promise<T> {
    if (signal?.aborted) throw abortError();
    const controller = new AbortController();
    const stop = () => controller.abort();
    signal?.addEventListener('abort', stop, { once: true });
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, REQUEST_TIMEOUT_MS);
    // A body that stops arriving is left at the time-out or the abort.
    const ended = new Promise<never>((_, reject) => controller.signal.addEventListener('abort', () => reject(abortError()), { once: true }));
    ended.catch(() => {});
    try {
      let answer: Response;
      try {
        answer = await Promise.race([this.fetcher(`${this.base}${path}`, { headers: { Authorization: authorization, Accept: 'application/json, application/gpx+xml' }, credentials: 'omit', signal: controller.signal }), ended]);
      } catch (error) {
        if (controller.signal.aborted) throw error;
        throw new KomootError('offline');
      }
      if (!answer.ok) {
        void answer.body?.cancel().catch(() => {});
        throw new KomootError(refusal(answer.status, purpose));
      }
      return await Promise.race([read(answer), ended]);
    } catch (error) {
      if (signal?.aborted) throw abortError();
      if (timedOut) throw new KomootError('timeout');
      throw error;
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener('abort', stop);
    }
  }
}

// What a status other than 2xx means for a request of `purpose`.
function refusal(status: number, purpose: Purpose): KomootFailure {
  if (status === 429 || status >= 500) return 'busy';
  if (purpose === 'sign-in') return status === 401 || status === 403 || status === 404 ? 'credentials' : 'answer';
  // The session token is no longer accepted (it expired, or the account signed out elsewhere).
  if (status === 401) return 'expired';
  if (purpose === 'gpx' && status === 403) return 'private';
  if (purpose === 'gpx' && status === 404) return 'missing';
  if (status === 403 || status === 404) return 'expired';
  return 'answer';
}

async function json(answer: Response): Promise<unknown> {
  try {
    return await answer.json();
  } catch {
    throw new KomootError('answer');
  }
}

// The figures line of a tour row: date, distance, moving time, climbing, each where known.
export function tourFigures(tour: KomootTour): string {
  const parts: string[] = [];
  if (/^\d{4}-\d{2}-\d{2}/.test(tour.date)) parts.push(tour.date.slice(0, 10));
  if (tour.distance !== null) parts.push(`${(tour.distance / 1000).toFixed(1)} km`);
  if (tour.duration !== null) {
    const minutes = Math.round(tour.duration / 60);
    parts.push(`${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')} h`);
  }
  if (tour.elevationUp !== null) parts.push(`↑ ${Math.round(tour.elevationUp)} m`);
  return parts.join(' · ');
}

// The file name an imported tour is known by in the library: the same tour is recognised again.
export const tourFileName = (tour: Pick<KomootTour, 'id'>): string => `komoot-${tour.id}.gpx`;
