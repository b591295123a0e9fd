// The Komoot service as the page speaks to it: sign-in with e-mail and password, the pages of an
// account's recorded tours, one tour's GPX. Every failure becomes a KomootError that says in plain
// words what went wrong. The password is used for the one sign-in request and kept nowhere; what
// a sign-in gives (user id, session token, display name) is all the later requests need. No DOM.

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

export type KomootFailure = 'credentials' | 'offline' | 'busy' | 'private' | 'missing' | 'answer';

const MESSAGES: Readonly<Record<KomootFailure, string>> = {
  credentials: 'Wrong e-mail or password.',
  offline: 'Komoot cannot be reached. Check the internet connection.',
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

  async signIn(email: string, password: string): Promise<KomootSession> {
    const answer = await this.get(`/v006/account/email/${encodeURIComponent(email)}/`, basic(email, password), 'credentials');
    const data: unknown = await this.json(answer);
    const user = isRecord(data) && isRecord(data['user']) ? data['user'] : {};
    if (!isRecord(data) || typeof data['username'] !== 'string' || typeof data['password'] !== 'string') throw new KomootError('answer');
    const displayName = typeof user['displayname'] === 'string' ? user['displayname'] : '';
    return { userId: data['username'], token: data['password'], displayName };
  }

  // Every recorded tour of the account, page by page; `onPage(done, total)` after each page.
  async recordedTours(session: KomootSession, onPage?: (done: number, total: number) => void): Promise<KomootTour[]> {
    const tours: KomootTour[] = [];
    for (let page = 0, pages = 1; page < pages; page++) {
      const path = `/v007/users/${encodeURIComponent(session.userId)}/tours/?type=tour_recorded&sort_field=date&sort_direction=desc&page=${page}&limit=${PAGE_SIZE}`;
      const data: unknown = await this.json(await this.get(path, this.auth(session)));
      if (!isRecord(data)) throw new KomootError('answer');
      const info = isRecord(data['page']) ? data['page'] : {};
      pages = typeof info['totalPages'] === 'number' && Number.isFinite(info['totalPages']) ? info['totalPages'] : 1;
      const embedded = isRecord(data['_embedded']) ? data['_embedded'] : {};
      const listed = Array.isArray(embedded['tours']) ? embedded['tours'] : [];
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

  async tourGpx(session: KomootSession, tourId: string): Promise<Uint8Array> {
    const answer = await this.get(`/v007/tours/${encodeURIComponent(tourId)}.gpx`, this.auth(session), 'private');
    return new Uint8Array(await answer.arrayBuffer());
  }

  private auth(session: KomootSession): string {
    return basic(session.userId, session.token);
  }

  // A GET that throws a KomootError for any failure; `refused` names what 401/403 mean here.
  private async get(path: string, authorization: string, refused: KomootFailure = 'credentials'): Promise<Response> {
    let answer: Response;
    try {
      answer = await this.fetcher(`${this.base}${path}`, { headers: { Authorization: authorization, Accept: 'application/json, application/gpx+xml' }, credentials: 'omit' });
    } catch {
      throw new KomootError('offline');
    }
    if (answer.ok) return answer;
    if (answer.status === 401 || answer.status === 403) throw new KomootError(refused);
    // An account or a user that the service does not know: the e-mail address was wrong.
    if (answer.status === 404) throw new KomootError(refused === 'credentials' ? 'credentials' : 'missing');
    if (answer.status === 429 || answer.status >= 500) throw new KomootError('busy');
    throw new KomootError('answer');
  }

  private async json(answer: Response): Promise<unknown> {
    try {
      return await answer.json();
    } catch {
      throw new KomootError('answer');
    }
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
