// Parts drawn only while open: closed parts wait for their opening, and are drawn then only if a
// change reached them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LazyParts } from './lazy-parts.ts';

type Part = 'panel' | 'totals' | 'charts';

function parts(open: Part[]) {
  const drawn: Part[][] = [];
  const isOpen = new Set(open);
  const lazy = new LazyParts<Part>((p) => isOpen.has(p), (ps) => drawn.push([...ps].sort()));
  return { lazy, drawn, isOpen };
}

test('a change draws the open parts together and only marks the closed ones', () => {
  const { lazy, drawn } = parts(['panel', 'charts']);
  lazy.changed(['panel', 'totals', 'charts']);
  assert.deepEqual(drawn, [['charts', 'panel']]);
  assert.equal(lazy.isStale('totals'), true);
  assert.equal(lazy.isStale('panel'), false);
  lazy.changed(['totals']);
  assert.deepEqual(drawn, [['charts', 'panel']], 'a change to closed parts alone draws nothing');
});

test('a part is drawn on opening once after any number of changes, and not when nothing changed', () => {
  const { lazy, drawn, isOpen } = parts([]);
  for (let i = 0; i < 3; i++) lazy.changed(['totals', 'charts']);
  assert.deepEqual(drawn, []);
  isOpen.add('totals');
  lazy.opened('totals');
  lazy.opened('totals');
  assert.deepEqual(drawn, [['totals']]);
  lazy.opened('panel');
  assert.deepEqual(drawn, [['totals']], 'a part no change reached stays as drawn');
  isOpen.add('charts');
  lazy.changed(['charts']);
  lazy.opened('charts');
  assert.deepEqual(drawn, [['totals'], ['charts']], 'a part drawn while open is not stale on a later opening');
});
