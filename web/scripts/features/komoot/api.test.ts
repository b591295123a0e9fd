// The Komoot client against a fake service: sign-in, paging, downloads and every failure in words.
import { describe, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { isAbortError } from '../../core/abort.ts';
import { KomootClient, KomootError, MAX_PAGES, pagesToRead, REQUEST_TIMEOUT_MS, tourFigures, type Fetch, type KomootFailure } from './api.ts';

type Answer = [number, unknown] | 'no network' | 'hang';

// Answers by path (a function of the path for lists of many pages); records every request's path
// and authorisation, and which requests were aborted.
function service(answers: Record<string, Answer> | ((path: string) => Answer)) {
  const requests: Array<[string, string]> = [];
  const aborted: string[] = [];
  const fetcher: Fetch = async (url, init) => {
    const path = url.replace('https://komoot.test', '');
    requests.push([path, (init.headers as Record<string, string>)['Authorization']!]);
    init.signal?.addEventListener('abort', () => aborted.push(path));
    const answer = (typeof answers === 'function' ? answers(path) : answers[path]) ?? [404, { error: 'NotFound' }];
    if (answer === 'no network') throw new TypeError('Failed to fetch');
    if (answer === 'hang') return new Promise<Response>((_, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    const [status, body] = answer;
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  };
  return { client: new KomootClient('https://komoot.test', fetcher), requests, aborted };
}

const SIGN_IN = '/v006/account/email/r%C3%B6der%40example.com/';
const session = { userId: '42', token: 'tok', displayName: 'Röder' };
const listPath = (page: number) => `/v007/users/42/tours/?type=tour_recorded&sort_field=date&sort_direction=desc&page=${page}&limit=100`;
const tour = (id: number, date: string, type = 'tour_recorded') => ({ id, type, name: `Tour ${id}`, date, distance: 42195, time_in_motion: 5400, duration: 6000, elevation_up: 512.4 });

async function failure(run: () => Promise<unknown>): Promise<KomootFailure | undefined> {
  try {
    await run();
    return undefined;
  } catch (error) {
    assert.ok(error instanceof KomootError, String(error));
    return error.reason;
  }
}

describe('sign-in', () => {
  test('sends the UTF-8 e-mail and password once and keeps the user id, token and name', async () => {
    const { client, requests } = service({ [SIGN_IN]: [200, { username: '42', password: 'tok', user: { displayname: 'Röder' } }] });
    assert.deepEqual(await client.signIn('röder@example.com', 'pässwort'), session);
    const expected = `Basic ${Buffer.from('röder@example.com:pässwort', 'utf8').toString('base64')}`;
    assert.deepEqual(requests, [[SIGN_IN, expected]]);
  });

  test('refusals and failures are told apart', async () => {
    const cases: Array<[Answer, KomootFailure]> = [
      [[401, { error: 'BadCredentials' }], 'credentials'],
      [[403, { error: 'BadCredentials' }], 'credentials'],
      [[404, { error: 'NotFound' }], 'credentials'],
      ['no network', 'offline'],
      [[429, {}], 'busy'],
      [[500, '<html>Internal Server Error</html>'], 'busy'],
      [[503, '<html>down</html>'], 'busy'],
      [[200, '<html>not json</html>'], 'answer'],
      [[200, { username: 42 }], 'answer'],
    ];
    for (const [answer, reason] of cases) {
      const { client } = service({ [SIGN_IN]: answer });
      assert.equal(await failure(() => client.signIn('röder@example.com', 'x')), reason, JSON.stringify(answer));
    }
  });
});

test('recorded tours come from every page, newest first, other kinds and bad ids left out', async () => {
  const { client, requests } = service({
    [listPath(0)]: [200, { page: { totalPages: 2 }, _embedded: { tours: [tour(1, '2023-05-01T08:00:00Z'), tour(2, '2024-06-01T08:00:00Z', 'tour_planned')] } }],
    [listPath(1)]: [200, { page: { totalPages: 2 }, _embedded: { tours: [tour(3, '2024-01-01T08:00:00Z'), { id: '../x', type: 'tour_recorded' }] } }],
  });
  const pages: Array<[number, number]> = [];
  const tours = await client.recordedTours(session, (done, total) => pages.push([done, total]));
  assert.deepEqual(tours.map((t) => t.id), ['3', '1']);
  assert.deepEqual(pages, [[1, 2], [2, 2]]);
  assert.ok(requests.every(([, auth]) => auth === `Basic ${btoa('42:tok')}`));
  assert.equal(tourFigures(tours[0]!), '2024-01-01 · 42.2 km · 1:30 h · ↑ 512 m');
  const none = service({ [listPath(0)]: [200, { page: { totalPages: 0 } }] });
  assert.deepEqual(await none.client.recordedTours(session), []);
});

test('a tour\'s GPX arrives as bytes; each refusal is worded as what happened', async () => {
  const { client } = service({
    '/v007/tours/7.gpx': [200, '<gpx/>'],
    '/v007/tours/8.gpx': [403, {}],
    '/v007/tours/10.gpx': [401, { error: 'Unauthorized' }],
    '/v007/tours/11.gpx': [500, 'oops'],
  });
  assert.equal(new TextDecoder().decode(await client.tourGpx(session, '7')), '<gpx/>');
  assert.equal(await failure(() => client.tourGpx(session, '8')), 'private');
  assert.equal(await failure(() => client.tourGpx(session, '9')), 'missing');
  assert.equal(await failure(() => client.tourGpx(session, '10')), 'expired');
  assert.equal(await failure(() => client.tourGpx(session, '11')), 'busy');
  assert.equal(new KomootError('expired').message, 'Komoot no longer accepts this sign-in. Sign out and sign in again.');
  assert.equal(await failure(() => service({ [listPath(0)]: [401, {}] }).client.recordedTours(session)), 'expired');
});

describe('the tour list is bounded', () => {
  test('pages to read: the answer\'s own counts, the smaller of them, never past the ceiling', () => {
    const cases: Array<[Record<string, unknown>, number]> = [
      [{ totalPages: 3, totalElements: 250, size: 100 }, 3],
      [{ totalPages: 1_000_000_000, totalElements: 250, size: 100 }, 3],
      [{ totalPages: 2, totalElements: 1_000_000 }, 2],
      [{ totalPages: 1e12 }, MAX_PAGES],
      [{ totalElements: 20_000 }, 200],
      [{ totalPages: 5, totalElements: 250, size: 50 }, 5],
      [{ totalPages: -1 }, 1],
      [{ totalPages: 'x', totalElements: 2.5 }, 1],
      [{ totalPages: Infinity }, 1],
      [{}, 1],
      [{ totalPages: 0, totalElements: 0 }, 0],
    ];
    for (const [info, pages] of cases) assert.equal(pagesToRead(info), pages, JSON.stringify(info));
  });

  test('an answer claiming endless pages is read to its tours\' count; an empty page ends the list', async () => {
    const page = (n: number, tours: number): Answer => [200, { page: { totalPages: 1e9, totalElements: 250, size: 100, number: n }, _embedded: { tours: Array.from({ length: tours }, (_, i) => tour(n * 100 + i + 1, '2024-01-01T08:00:00Z')) } }];
    const counted = service((path) => page(Number(/page=(\d+)/.exec(path)![1]), 100));
    assert.equal((await counted.client.recordedTours(session)).length, 300);
    assert.equal(counted.requests.length, 3);
    const emptied = service((path) => {
      const n = Number(/page=(\d+)/.exec(path)![1]);
      return [200, { page: { totalPages: 1e9 }, ...(n < 2 ? { _embedded: { tours: [tour(n + 1, '2024-01-01T08:00:00Z')] } } : {}) }];
    });
    assert.equal((await emptied.client.recordedTours(session)).length, 2);
    assert.equal(emptied.requests.length, 3);
  });
});

describe('every request ends', () => {
  test('aborting (as "Sign out" does) ends the running request at once and sends no more', async () => {
    const { client, requests, aborted } = service((path) => (path.includes('page=1') ? 'hang' : [200, { page: { totalPages: 5 }, _embedded: { tours: [tour(1, '2024-01-01T08:00:00Z')] } }]));
    const signOut = new AbortController();
    const listing = client.recordedTours(session, (done) => done === 1 && setTimeout(() => signOut.abort(), 5), signOut.signal);
    await assert.rejects(listing, isAbortError);
    assert.deepEqual([requests.length, aborted], [2, [listPath(1)]]);
    await assert.rejects(client.tourGpx(session, '7', signOut.signal), isAbortError);
    assert.equal(requests.length, 2, 'nothing sent under an aborted session');
  });

  test('a request with no answer is given up after the time-out, and aborted', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    try {
      const { client, aborted } = service({ [SIGN_IN]: 'hang', '/v007/tours/7.gpx': 'hang' });
      for (const run of [() => client.signIn('röder@example.com', 'x'), () => client.tourGpx(session, '7')]) {
        const outcome = failure(run);
        await new Promise((resolve) => setImmediate(resolve));
        mock.timers.tick(REQUEST_TIMEOUT_MS);
        assert.equal(await outcome, 'timeout');
      }
      assert.equal(aborted.length, 2);
    } finally {
      mock.timers.reset();
    }
  });
});
