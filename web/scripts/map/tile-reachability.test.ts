import { mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { FAILURES_BEFORE_UNREACHABLE, PendingTiles, TILE_TIMEOUT_MS, TileOutcomes } from './tile-reachability.ts';

const failures = (n: number) => Array<'failed'>(n).fill('failed');

test('tiles turn unreachable after failures in a row and reachable with the next tile that loads', () => {
  const cases: [string, ('loaded' | 'failed')[], (boolean | undefined)[]][] = [
    ['tiles load', ['loaded', 'loaded'], [undefined, undefined]],
    ['a few tiles fail among loaded ones', ['failed', 'loaded', ...failures(FAILURES_BEFORE_UNREACHABLE - 1), 'loaded'], [undefined, undefined, ...Array(FAILURES_BEFORE_UNREACHABLE - 1).fill(undefined), undefined]],
    [
      'every tile fails: said once, however many fail',
      failures(FAILURES_BEFORE_UNREACHABLE + 3),
      [...Array(FAILURES_BEFORE_UNREACHABLE - 1).fill(undefined), false, undefined, undefined, undefined],
    ],
    [
      'back online, then offline again',
      [...failures(FAILURES_BEFORE_UNREACHABLE), 'loaded', 'loaded', ...failures(FAILURES_BEFORE_UNREACHABLE)],
      [...Array(FAILURES_BEFORE_UNREACHABLE - 1).fill(undefined), false, true, undefined, ...Array(FAILURES_BEFORE_UNREACHABLE - 1).fill(undefined), false],
    ],
  ];
  for (const [name, outcomes, verdicts] of cases) {
    const tiles = new TileOutcomes();
    assert.deepEqual(
      outcomes.map((o) => tiles.record(o)),
      verdicts,
      name,
    );
  }
});

test('reachable until shown otherwise', () => {
  const tiles = new TileOutcomes();
  assert.equal(tiles.reachable, true);
  failures(FAILURES_BEFORE_UNREACHABLE).forEach((o) => tiles.record(o));
  assert.equal(tiles.reachable, false);
  tiles.record('loaded');
  assert.equal(tiles.reachable, true);
});

test('a tile with no outcome counts as failed after the time-out; a late load counts, a late failure not again', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    const recorded: string[] = [];
    const tiles = new PendingTiles((o) => recorded.push(o));
    const [hung, slow, quick, failing, gone] = [{}, {}, {}, {}, {}];
    for (const tile of [hung, slow, quick, failing, gone]) tiles.started(tile);
    tiles.ended(quick, 'loaded');
    tiles.ended(failing, 'failed');
    tiles.forget(gone);
    mock.timers.tick(TILE_TIMEOUT_MS - 1);
    assert.deepEqual(recorded, ['loaded', 'failed']);
    mock.timers.tick(1);
    assert.deepEqual(recorded, ['loaded', 'failed', 'failed', 'failed'], 'the hung and the slow tile');
    tiles.ended(hung, 'failed');
    tiles.ended(slow, 'loaded');
    mock.timers.tick(TILE_TIMEOUT_MS);
    assert.deepEqual(recorded, ['loaded', 'failed', 'failed', 'failed', 'loaded'], 'the forgotten tile never counts');
  } finally {
    mock.timers.reset();
  }
});
