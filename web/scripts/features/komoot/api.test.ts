// The Komoot client against a fake service: sign-in, paging, downloads and every failure in words.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { KomootClient, KomootError, tourFigures, type Fetch, type KomootFailure } from './api.ts';

type Answer = [number, unknown] | 'no network';

// Answers by path; records every request's path and authorisation.
function service(answers: Record<string, Answer>) {
  const requests: Array<[string, string]> = [];
  const fetcher: Fetch = async (url, init) => {
    const path = url.replace('https://komoot.test', '');
    requests.push([path, (init.headers as Record<string, string>)['Authorization']!]);
    const answer = answers[path] ?? [404, { error: 'NotFound' }];
    if (answer === 'no network') throw new TypeError('Failed to fetch');
    const [status, body] = answer;
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  };
  return { client: new KomootClient('https://komoot.test', fetcher), requests };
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

test('a tour\'s GPX arrives as bytes; a private or unknown tour is refused in words', async () => {
  const { client } = service({ '/v007/tours/7.gpx': [200, '<gpx/>'], '/v007/tours/8.gpx': [403, {}] });
  assert.equal(new TextDecoder().decode(await client.tourGpx(session, '7')), '<gpx/>');
  assert.equal(await failure(() => client.tourGpx(session, '8')), 'private');
  assert.equal(await failure(() => client.tourGpx(session, '9')), 'missing');
});
