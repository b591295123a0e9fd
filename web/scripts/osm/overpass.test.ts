import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { BUSY_WAIT_MS, CACHE_TTL_MS, OverpassClient, OverpassError, isAbortError, type KeyValueStore } from './overpass';

const MAIN = 'https://main.test/api/interpreter';
const MIRROR = 'https://mirror.test/api/interpreter';
const DATA = '{"version":0.6,"elements":[{"type":"node","id":1,"lat":1,"lon":2}]}';

type Reply = { status: number; body?: string; headers?: Record<string, string> } | 'network-error';

// A fake service answering each request with the next reply of its endpoint's script.
function fakeService(script: Record<string, Reply[]>) {
  const calls: { url: string; query: string }[] = [];
  const fetch = async (url: string | URL | Request, init?: RequestInit): Promise<Response> => {
    const query = new URLSearchParams(String(init?.body)).get('data') ?? '';
    calls.push({ url: String(url), query });
    if (init?.signal?.aborted) throw new DOMException('aborted', 'AbortError');
    const reply = script[String(url)]?.shift();
    if (!reply) throw new Error(`unexpected request to ${url}`);
    if (reply === 'network-error') throw new TypeError('Failed to fetch');
    return new Response(reply.body ?? '', { status: reply.status, headers: reply.headers ?? {} });
  };
  const waits: number[] = [];
  const sleep = async (ms: number) => void waits.push(ms);
  return { calls, waits, fetch: fetch as typeof globalThis.fetch, sleep };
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

describe('Overpass client: answers, retries and failures', () => {
  const cases: { name: string; script: Record<string, Reply[]>; endpoints: string[]; failure?: string; waits: number[] }[] = [
    { name: '200 at once', script: { [MAIN]: [{ status: 200, body: DATA }] }, endpoints: [MAIN], waits: [] },
    {
      name: '429, then 200 on the same instance after at least 30 s',
      script: { [MAIN]: [{ status: 429 }, { status: 200, body: DATA }] },
      endpoints: [MAIN, MAIN],
      waits: [BUSY_WAIT_MS],
    },
    {
      name: '429 with a longer Retry-After waits that long',
      script: { [MAIN]: [{ status: 429, headers: { 'retry-after': '45' } }, { status: 200, body: DATA }] },
      endpoints: [MAIN, MAIN],
      waits: [45_000],
    },
    {
      name: '429 every time: busy after two waits',
      script: { [MAIN]: [{ status: 429 }, { status: 429 }, { status: 429 }] },
      endpoints: [MAIN, MAIN, MAIN],
      failure: 'busy',
      waits: [BUSY_WAIT_MS, BUSY_WAIT_MS],
    },
    {
      name: '504, then the mirror',
      script: { [MAIN]: [{ status: 504, body: '<html>Gateway Timeout</html>' }], [MIRROR]: [{ status: 200, body: DATA }] },
      endpoints: [MAIN, MIRROR],
      waits: [],
    },
    {
      name: 'a network error, then the mirror',
      script: { [MAIN]: ['network-error'], [MIRROR]: [{ status: 200, body: DATA }] },
      endpoints: [MAIN, MIRROR],
      waits: [],
    },
    {
      name: 'a runtime error remark on both: a failure, never partial data',
      script: {
        [MAIN]: [{ status: 200, body: '{"elements":[],"remark":"runtime error: Query timed out in \\"query\\" at line 1"}' }],
        [MIRROR]: [{ status: 200, body: '{"elements":[],"remark":"runtime error: out of memory"}' }],
      },
      endpoints: [MAIN, MIRROR],
      failure: 'runtime-error',
      waits: [],
    },
    {
      name: 'an HTML page with status 200 on both: not JSON',
      script: { [MAIN]: [{ status: 200, body: '<!DOCTYPE html><p>rate_limited</p>' }], [MIRROR]: [{ status: 200, body: '<html></html>' }] },
      endpoints: [MAIN, MIRROR],
      failure: 'not-json',
      waits: [],
    },
    {
      name: 'a refusal (400) ends at once without the mirror',
      script: { [MAIN]: [{ status: 400, body: 'parse error' }] },
      endpoints: [MAIN],
      failure: 'refused',
      waits: [],
    },
    {
      name: '504 on both: overloaded',
      script: { [MAIN]: [{ status: 504 }], [MIRROR]: [{ status: 504 }] },
      endpoints: [MAIN, MIRROR],
      failure: 'overloaded',
      waits: [],
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const service = fakeService(c.script);
      const client = new OverpassClient({ endpoints: [MAIN, MIRROR], fetch: service.fetch, sleep: service.sleep });
      const told: number[] = [];
      const outcome = client.query('node(1);out;', { onWait: (s) => told.push(s) });
      if (c.failure) {
        await assert.rejects(outcome, (e: unknown) => e instanceof OverpassError && e.reason === c.failure && e.message.length > 0);
      } else {
        assert.deepEqual((await outcome).elements, [{ type: 'node', id: 1, lat: 1, lon: 2 }]);
      }
      assert.deepEqual(service.calls.map((call) => call.url), c.endpoints);
      assert.deepEqual(service.waits, c.waits);
      assert.deepEqual(told, c.waits.map((ms) => ms / 1000));
    });
  }

  test('sends the query form-encoded with the JSON output and a declared time-out', async () => {
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }] });
    await new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, timeoutSeconds: 25 }).query('way(around:15,1,2,3,4);out tags geom;');
    assert.equal(service.calls[0]!.query, '[out:json][timeout:25];way(around:15,1,2,3,4);out tags geom;');
  });
});

describe('Overpass client: one request at a time, aborts', () => {
  // A service whose answers are released by hand, to see what runs when.
  function heldService() {
    const started: string[] = [];
    const pending: (() => void)[] = [];
    const fetch = (async (_url: unknown, init?: RequestInit) => {
      const query = new URLSearchParams(String(init?.body)).get('data') ?? '';
      started.push(query);
      return new Promise<Response>((resolve, reject) => {
        init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        pending.push(() => resolve(new Response(DATA)));
      });
    }) as typeof globalThis.fetch;
    return { started, release: () => pending.pop()!(), fetch };
  }
  const tick = () => new Promise((r) => setTimeout(r, 0));

  test('a second query starts only when the first has settled', async () => {
    const service = heldService();
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch });
    const first = client.query('a;');
    const second = client.query('b;');
    await tick();
    assert.equal(service.started.length, 1);
    service.release();
    await first;
    await tick();
    assert.equal(service.started.length, 2);
    service.release();
    await second;
  });

  test('aborting a running query rejects it and lets the next one run; aborting a waiting one skips it', async () => {
    const service = heldService();
    const client = new OverpassClient({ endpoints: [MAIN, MIRROR], fetch: service.fetch });
    const running = new AbortController();
    const waiting = new AbortController();
    const first = client.query('a;', { signal: running.signal });
    const second = client.query('b;', { signal: waiting.signal });
    const third = client.query('c;');
    await tick();
    waiting.abort();
    await assert.rejects(second, isAbortError);
    running.abort();
    await assert.rejects(first, isAbortError);
    await tick();
    assert.deepEqual(service.started.map((q) => q.slice(-2)), ['a;', 'c;'], 'the aborted query is neither retried on the mirror nor run later');
    service.release();
    assert.equal((await third).elements.length, 1);
  });

  test('an abort during the wait for a free slot ends the wait', async () => {
    const controller = new AbortController();
    const fetch = (async () => new Response('', { status: 429 })) as typeof globalThis.fetch;
    const client = new OverpassClient({ endpoints: [MAIN], fetch });
    const outcome = client.query('a;', { signal: controller.signal, onWait: () => controller.abort() });
    await assert.rejects(outcome, isAbortError);
  });
});

describe('Overpass client: cache', () => {
  test('the same query is fetched once, also by a later client over the same storage, until it expires', async () => {
    const store = memoryStore();
    let now = 1_000;
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }, { status: 200, body: DATA }] });
    const make = () => new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store, now: () => now });
    const first = make();
    await first.query('x;');
    await first.query('x;');
    await make().query('x;');
    assert.equal(service.calls.length, 1);
    now += CACHE_TTL_MS + 1;
    await make().query('x;');
    assert.equal(service.calls.length, 2);
  });

  test('failures are not cached; a damaged stored entry is fetched again', async () => {
    const store = memoryStore();
    const service = fakeService({ [MAIN]: [{ status: 400 }, { status: 200, body: DATA }, { status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store });
    await assert.rejects(client.query('y;'));
    await client.query('y;');
    for (const key of store.map.keys()) store.map.set(key, '{not json');
    await new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store }).query('y;');
    assert.equal(service.calls.length, 3);
  });

  test('a full storage keeps the answer in memory', async () => {
    const store = memoryStore();
    store.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    const service = fakeService({ [MAIN]: [{ status: 200, body: DATA }] });
    const client = new OverpassClient({ endpoints: [MAIN], fetch: service.fetch, store });
    await client.query('z;');
    await client.query('z;');
    assert.equal(service.calls.length, 1);
  });
});
