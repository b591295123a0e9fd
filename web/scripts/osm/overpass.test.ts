// The Overpass client against fake services on a fake clock: what is sent when, what ends a
// request, the one back-off shared by all queries, the checking of answers and the cache.
import { afterEach, beforeEach, describe, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { readElements } from './answer';
import { isAbortError } from '../core/abort';
import { BACKOFF_CAP_MS, CACHE_TTL_MS, OverpassClient, OverpassError, type KeyValueStore, type OverpassAnswer } from './overpass';

const MAIN = 'https://main.test/api/interpreter';
const MIRROR = 'https://mirror.test/api/interpreter';
const DATA = '{"version":0.6,"elements":[{"type":"node","id":1,"lat":1,"lon":2}]}';

type Reply = { status: number; body?: string | ReadableStream<Uint8Array>; headers?: Record<string, string> } | 'network-error' | 'hang';

interface Call {
  readonly url: string;
  readonly query: string;
  readonly at: number; // seconds on the fake clock
  aborted: boolean;
}

// A fake service answering each request with the next reply of its endpoint's script. 'hang'
// never answers (until the request is aborted).
function fakeService(script: Record<string, Reply[]>) {
  const calls: Call[] = [];
  const fetch = async (url: string | URL | Request, init?: RequestInit): Promise<Response> => {
    const call: Call = { url: String(url), query: new URLSearchParams(String(init?.body)).get('data') ?? '', at: Date.now() / 1000, aborted: false };
    calls.push(call);
    const signal = init?.signal;
    signal?.addEventListener('abort', () => (call.aborted = true));
    if (signal?.aborted) throw new DOMException('aborted', 'AbortError');
    const reply = script[String(url)]?.shift();
    if (!reply) throw new Error(`unexpected request to ${url}`);
    if (reply === 'network-error') throw new TypeError('Failed to fetch');
    if (reply === 'hang') return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    return new Response(reply.body ?? '', { status: reply.status, headers: reply.headers ?? {} });
  };
  return { calls, fetch: fetch as typeof globalThis.fetch };
}

function memoryStore(): KeyValueStore & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return {
    map,
    get length() {
      return map.size;
    },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
  };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
};

type Settled<T> = { ok: true; value: T; at: number } | { ok: false; error: unknown; at: number };

// Runs the fake clock a second at a time until `promise` settles (at most an hour).
async function settle<T>(promise: Promise<T>): Promise<Settled<T>> {
  let outcome: Settled<T> | undefined;
  promise.then(
    (value) => (outcome = { ok: true, value, at: Date.now() / 1000 }),
    (error: unknown) => (outcome = { ok: false, error, at: Date.now() / 1000 }),
  );
  for (let s = 0; s < 3600; s++) {
    await flush();
    if (outcome) return outcome;
    mock.timers.tick(1000);
  }
  throw new Error('the query never settled');
}

// Runs the fake clock `seconds` on.
async function advance(seconds: number): Promise<void> {
  for (let s = 0; s < seconds; s++) {
    await flush();
    mock.timers.tick(1000);
  }
  await flush();
}

const reasonOf = (outcome: Settled<unknown>) => (outcome.ok ? 'answer' : outcome.error instanceof OverpassError ? outcome.error.reason : isAbortError(outcome.error) ? 'abort' : String(outcome.error));

beforeEach(() => mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 0 }));
afterEach(() => mock.timers.reset());

describe('Overpass client: answers, retries, pauses and failures', () => {
  // Each case: the replies, then every request as endpoint@second, the outcome and the waits told.
  const cases: { name: string; script: Record<string, Reply[]>; sent: string[]; outcome: string; told: number[] }[] = [
    { name: '200 at once', script: { [MAIN]: [{ status: 200, body: DATA }] }, sent: ['main@0'], outcome: 'answer', told: [] },
    {
      name: '429, then 200 on the same instance 30 s later',
      script: { [MAIN]: [{ status: 429 }, { status: 200, body: DATA }] },
      sent: ['main@0', 'main@30'],
      outcome: 'answer',
      told: [30],
    },
    {
      name: '429 with a longer Retry-After waits that long',
      script: { [MAIN]: [{ status: 429, headers: { 'retry-after': '45' } }, { status: 200, body: DATA }] },
      sent: ['main@0', 'main@45'],
      outcome: 'answer',
      told: [45],
    },
    {
      name: '429 with a Retry-After beyond the ceiling: busy at once, no waiting',
      script: { [MAIN]: [{ status: 429, headers: { 'retry-after': '86400' } }] },
      sent: ['main@0'],
      outcome: 'busy',
      told: [],
    },
    {
      name: '429 every time: busy after two waits',
      script: { [MAIN]: [{ status: 429 }, { status: 429 }, { status: 429 }] },
      sent: ['main@0', 'main@30', 'main@60'],
      outcome: 'busy',
      told: [30, 30],
    },
    {
      name: '504, then the mirror after a pause',
      script: { [MAIN]: [{ status: 504, body: '<html>Gateway Timeout</html>' }], [MIRROR]: [{ status: 200, body: DATA }] },
      sent: ['main@0', 'mirror@10'],
      outcome: 'answer',
      told: [10],
    },
    {
      name: 'a network error, then the mirror after a pause',
      script: { [MAIN]: ['network-error'], [MIRROR]: [{ status: 200, body: DATA }] },
      sent: ['main@0', 'mirror@10'],
      outcome: 'answer',
      told: [10],
    },
    {
      name: 'no answer: the request ends 35 s after it was sent, then the mirror',
      script: { [MAIN]: ['hang'], [MIRROR]: [{ status: 200, body: DATA }] },
      sent: ['main@0', 'mirror@45'],
      outcome: 'answer',
      told: [10],
    },
    {
      name: 'no answer anywhere: a time-out',
      script: { [MAIN]: ['hang'], [MIRROR]: ['hang'] },
      sent: ['main@0', 'mirror@45'],
      outcome: 'timeout',
      told: [10],
    },
    {
      name: 'headers, then a body that stops arriving: a time-out too',
      script: { [MAIN]: [{ status: 200, body: new ReadableStream({ start: (c) => c.enqueue(new TextEncoder().encode('{"elements":[')) }) }], [MIRROR]: ['hang'] },
      sent: ['main@0', 'mirror@45'],
      outcome: 'timeout',
      told: [10],
    },
    {
      name: 'a runtime error remark on both: a failure, never partial data',
      script: {
        [MAIN]: [{ status: 200, body: '{"elements":[],"remark":"runtime error: Query timed out in \\"query\\" at line 1"}' }],
        [MIRROR]: [{ status: 200, body: '{"elements":[],"remark":"runtime error: out of memory"}' }],
      },
      sent: ['main@0', 'mirror@10'],
      outcome: 'runtime-error',
      told: [10],
    },
    {
      name: 'an HTML page with status 200 on both: not JSON',
      script: { [MAIN]: [{ status: 200, body: '<!DOCTYPE html><p>rate_limited</p>' }], [MIRROR]: [{ status: 200, body: '<html></html>' }] },
      sent: ['main@0', 'mirror@10'],
      outcome: 'not-json',
      told: [10],
    },
    { name: 'a refusal (400) ends at once without the mirror', script: { [MAIN]: [{ status: 400, body: 'parse error' }] }, sent: ['main@0'], outcome: 'refused', told: [] },
    {
      name: '504 on both: overloaded',
      script: { [MAIN]: [{ status: 504 }], [MIRROR]: [{ status: 504 }] },
      sent: ['main@0', 'mirror@10'],
      outcome: 'overloaded',
      told: [10],
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const service = fakeService(c.script);
      const client = new OverpassClient({ endpoints: [MAIN, MIRROR], fetch: service.fetch });
      const told: number[] = [];
      const outcome = await settle(client.query('node(1);out;', { onWait: (s) => told.push(s) }));
      assert.equal(reasonOf(outcome), c.outcome, outcome.ok ? '' : String(outcome.error));
      if (outcome.ok) assert.deepEqual(outcome.value.elements, [{ type: 'node', id: 1, lat: 1, lon: 2 }]);
      else assert.ok(!/TypeError|undefined|null/.test((outcome.error as Error).message), 'words, not exception text');
      assert.deepEqual(
        service.calls.map((call) => `${call.url === MAIN ? 'main' : 'mirror'}@${call.at}`),
        c.sent,
      );
      assert.deepEqual(told, c.told);
    });
  }

  test('sends the query form-encoded with the JSON output and a declared time-out', async () => {
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }] });
    await settle(new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, timeoutSeconds: 25 }).query('way(around:15,1,2,3,4);out tags geom;'));
    assert.equal(service.calls[0]!.query, '[out:json][timeout:25];way(around:15,1,2,3,4);out tags geom;');
  });

  test('a timed-out request is aborted, not left running', async () => {
    const service = fakeService({ [MAIN]: ['hang'] });
    const outcome = await settle(new OverpassClient({ endpoints: [MAIN], fetch: service.fetch }).query('a;'));
    assert.deepEqual([reasonOf(outcome), outcome.at, service.calls[0]!.aborted], ['timeout', 35, true]);
  });
});

describe('Overpass client: one back-off for the whole client', () => {
  test('a query asked during another one\'s wait for a slot waits out the same time', async () => {
    // As a map move does: the first query is aborted during its wait and a new one is asked.
    const service = fakeService({ [MAIN]: [{ status: 429 }, { status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch });
    const first = new AbortController();
    const waiting = client.query('a;', { signal: first.signal });
    waiting.catch(() => {});
    await advance(5);
    first.abort();
    const told: number[] = [];
    const second = await settle(client.query('b;', { onWait: (s) => told.push(s) }));
    assert.equal(reasonOf(second), 'answer');
    assert.deepEqual(service.calls.map((c) => c.at), [0, 30], 'no request during the wait');
    assert.deepEqual(told, [25]);
  });

  test('after giving up on a 429 or on two overloaded instances, the next query waits too', async () => {
    const cases: [string, Record<string, Reply[]>, number][] = [
      ['busy', { [MAIN]: [{ status: 429 }, { status: 429 }, { status: 429 }, { status: 200, body: DATA }] }, 90],
      ['overloaded', { [MAIN]: [{ status: 504 }, { status: 200, body: DATA }], [MIRROR]: [{ status: 504 }] }, 30],
    ];
    for (const [reason, script, nextAt] of cases) {
      mock.timers.reset();
      mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 0 });
      const service = fakeService(script);
      const client = new OverpassClient({ endpoints: [MAIN, MIRROR], fetch: service.fetch });
      assert.equal(reasonOf(await settle(client.query('a;'))), reason);
      assert.equal(reasonOf(await settle(client.query('b;'))), 'answer');
      assert.equal(service.calls.at(-1)!.at, nextAt, reason);
    }
  });

  test('a Retry-After beyond the ceiling: later queries fail as busy without asking, until the back-off ends', async () => {
    const service = fakeService({ [MAIN]: [{ status: 429, headers: { 'retry-after': '86400' } }, { status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch });
    const first = await settle(client.query('a;'));
    assert.equal(reasonOf(first), 'busy');
    assert.match((first as { error: Error }).error.message, /^Overpass is busy\. Try again in 5 min\.$/);
    await advance(60);
    const second = await settle(client.query('b;'));
    assert.deepEqual([reasonOf(second), second.at, service.calls.length], ['busy', 60, 1]);
    await advance(BACKOFF_CAP_MS / 1000 - 60);
    assert.equal(reasonOf(await settle(client.query('c;'))), 'answer');
    assert.equal(service.calls.length, 2);
  });
});

describe('Overpass client: one request at a time, aborts', () => {
  test('a second query starts only when the first has settled', async () => {
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }, { status: 200, body: DATA }] });
    let inFlight = 0;
    let most = 0;
    const counted = (async (url: string, init: RequestInit) => {
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 2000));
      try {
        return await service.fetch(url, init);
      } finally {
        inFlight--;
      }
    }) as typeof globalThis.fetch;
    const queued = new OverpassClient({ endpoints: [MAIN], fetch: counted });
    const both = Promise.all([queued.query('a;'), queued.query('b;')]);
    await settle(both);
    assert.deepEqual([most, service.calls.map((c) => c.at)], [1, [2, 4]]);
  });

  test('aborting a running query ends its request and lets the next one run; aborting a waiting one skips it', async () => {
    const service = fakeService({ [MAIN]: ['hang', { status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN, MIRROR], fetch: service.fetch });
    const running = new AbortController();
    const waiting = new AbortController();
    const first = client.query('a;', { signal: running.signal });
    const second = client.query('b;', { signal: waiting.signal });
    const third = client.query('c;');
    await advance(1);
    waiting.abort();
    await assert.rejects(second, isAbortError);
    running.abort();
    await assert.rejects(first, isAbortError);
    const last = await settle(third);
    assert.equal(reasonOf(last), 'answer');
    assert.deepEqual(service.calls.map((c) => [c.query.slice(-2), c.aborted, c.at]), [['a;', true, 0], ['c;', false, 1]], 'neither retried on the mirror nor run later; no pause after an abort');
  });

  test('an abort during the wait for a free slot ends the wait', async () => {
    const controller = new AbortController();
    const service = fakeService({ [MAIN]: [{ status: 429 }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch });
    const outcome = await settle(client.query('a;', { signal: controller.signal, onWait: () => controller.abort() }));
    assert.deepEqual([reasonOf(outcome), outcome.at], ['abort', 0]);
  });
});

describe('Overpass answers are checked element by element', () => {
  test('malformed elements are skipped and counted; values of the wrong type are left out', () => {
    const cases: [string, unknown, unknown][] = [
      ['null', null, undefined],
      ['a number', 5, undefined],
      ['an unknown type', { type: 'area', id: 1 }, undefined],
      ['an id as text', { type: 'node', id: '1', lat: 1, lon: 1 }, undefined],
      ['a latitude as text', { type: 'node', id: 1, lat: '48', lon: 11 }, undefined],
      ['a latitude out of range', { type: 'node', id: 1, lat: 91, lon: 11 }, undefined],
      ['a centre that is no position', { type: 'way', id: 1, center: [1, 2] }, undefined],
      ['geometry that is no list', { type: 'way', id: 1, geometry: 'x' }, undefined],
      ['members that are no list', { type: 'relation', id: 1, members: {} }, undefined],
      [
        'tags of the wrong type',
        { type: 'way', id: 7, tags: { surface: 5, highway: ['x'], tracktype: null, name: 'Weg', __proto__x: {} } },
        { type: 'way', id: 7, tags: { name: 'Weg' } },
      ],
      ['tags that are no object', { type: 'node', id: 8, lat: 1, lon: 2, tags: 'x' }, { type: 'node', id: 8, lat: 1, lon: 2 }],
      [
        'positions that are not positions become gaps',
        { type: 'way', id: 9, geometry: [{ lat: 1, lon: 1 }, { lat: 'x', lon: 1 }, null, 3, { lat: 2, lon: 2 }] },
        { type: 'way', id: 9, geometry: [{ lat: 1, lon: 1 }, null, null, null, { lat: 2, lon: 2 }] },
      ],
      [
        'members that are not members are left out',
        { type: 'relation', id: 10, members: [null, { type: 'way', role: 5, geometry: [{ lat: 1, lon: 1 }] }, { type: 'x' }] },
        { type: 'relation', id: 10, members: [{ type: 'way', geometry: [{ lat: 1, lon: 1 }] }] },
      ],
      ['extra fields are dropped', { type: 'node', id: 11, lat: 1, lon: 1, visible: true, timestamp: 'x' }, { type: 'node', id: 11, lat: 1, lon: 1 }],
    ];
    for (const [name, element, expected] of cases) {
      const answer = readElements({ elements: [element] }, 100)!;
      assert.deepEqual(answer.elements, expected === undefined ? [] : [expected], name);
      assert.equal(answer.skipped, expected === undefined ? 1 : 0, name);
    }
    assert.equal(readElements({ remark: 'x' }, 10), undefined, 'no list of elements at all');
    assert.equal(readElements(null, 10), undefined);
  });

  test('the object cap is applied while reading', () => {
    const elements = Array.from({ length: 20_000 }, (_, i) => ({ type: 'node', id: i, lat: 1, lon: 1 }));
    const answer = readElements({ elements: [null, ...elements] }, 1000)!;
    assert.deepEqual([answer.elements.length, answer.capped, answer.skipped], [1000, true, 1]);
    assert.deepEqual(readElements({ elements }, 20_000)!.capped, false);
  });

  test('an answer larger than the limit is given up while it arrives; the transfer is cancelled', async () => {
    let sent = 0;
    let cancelled = false;
    const endless = new ReadableStream<Uint8Array>({
      pull: (c) => {
        sent += 1 << 20;
        c.enqueue(new Uint8Array(1 << 20).fill(32));
      },
      cancel: () => void (cancelled = true),
    });
    const service = fakeService({ [MAIN]: [{ status: 200, body: endless }], [MIRROR]: [] });
    const client = new OverpassClient({ endpoints: [MAIN, MIRROR], fetch: service.fetch });
    const outcome = await settle(client.query('a;', { maxBytes: 4 << 20 }));
    assert.equal(reasonOf(outcome), 'too-large');
    assert.ok(cancelled && sent <= 6 << 20, `${sent} bytes taken`);
    assert.equal(service.calls.length, 1, 'the mirror would send the same');
    const declared = fakeService({ [MAIN]: [{ status: 200, body: DATA, headers: { 'content-length': String(10 << 20) } }] });
    const big = await settle(new OverpassClient({ endpoints: [MAIN], fetch: declared.fetch }).query('a;', { maxBytes: 4 << 20 }));
    assert.equal(reasonOf(big), 'too-large');
  });

  test('through the client: elements checked, the count of skipped ones and the cap reported', async () => {
    const body = JSON.stringify({ elements: [null, { type: 'node', id: 1, lat: 1, lon: 2 }, { type: 'node', id: 2, lat: 1, lon: 2 }] });
    const service = fakeService({ [MAIN]: [{ status: 200, body }] });
    const outcome = await settle(new OverpassClient({ endpoints: [MAIN], fetch: service.fetch }).query('a;', { maxElements: 1 }));
    assert.ok(outcome.ok);
    assert.deepEqual(outcome.value, { elements: [{ type: 'node', id: 1, lat: 1, lon: 2 }], skipped: 1, capped: true });
  });
});

describe('Overpass client: cache', () => {
  test('the same query is fetched once, also by a later client over the same storage, until it expires', async () => {
    const store = memoryStore();
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }, { status: 200, body: DATA }] });
    const make = () => new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store });
    const first = make();
    await settle(first.query('x;'));
    await settle(first.query('x;'));
    await settle(make().query('x;'));
    assert.equal(service.calls.length, 1);
    mock.timers.tick(CACHE_TTL_MS + 1);
    await settle(make().query('x;'));
    assert.equal(service.calls.length, 2);
  });

  test('an answer that its reader cannot use fails in words and is not cached', async () => {
    const store = memoryStore();
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }, { status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store });
    const failing = (answer: OverpassAnswer) => (answer.elements[5] as unknown as { lat: number }).lat;
    const outcome = await settle(client.query('y;', { read: failing }));
    assert.equal(reasonOf(outcome), 'unreadable');
    assert.doesNotMatch((outcome as { error: Error }).error.message, /Cannot read|undefined/);
    assert.equal(store.map.size, 0);
    const again = await settle(client.query('y;', { read: (a) => a.elements.length }));
    assert.deepEqual([again.ok && again.value, service.calls.length], [1, 2], 'asked again');
  });

  test('failures are not cached; damaged or unchecked stored entries are checked and fetched again', async () => {
    const store = memoryStore();
    const service = fakeService({ [MAIN]: [{ status: 400 }, { status: 200, body: DATA }, { status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store });
    assert.equal(reasonOf(await settle(client.query('y;'))), 'refused');
    await settle(client.query('y;'));
    assert.equal(service.calls.length, 2);
    const [key, text] = [...store.map][0]!;
    // An entry stored before answers were checked, with an element that is null.
    const entry = JSON.parse(text) as { answer: { elements: unknown[] } };
    entry.answer.elements.unshift(null);
    store.map.set(key, JSON.stringify(entry));
    const stored = await settle(new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store }).query('y;'));
    assert.ok(stored.ok);
    assert.deepEqual([stored.value.elements.length, service.calls.length], [1, 2], 'the null element is skipped, not thrown on');
    store.map.set(key, '{not json');
    await settle(new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store }).query('y;'));
    assert.equal(service.calls.length, 3);
  });

  test('a full storage keeps the answer in memory', async () => {
    const store = memoryStore();
    store.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store });
    await settle(client.query('z;'));
    await settle(client.query('z;'));
    assert.equal(service.calls.length, 1);
  });
});
