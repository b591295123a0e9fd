// The window's globals: each name registered once, nothing registered when one name of a group is
// refused, and the window's own names kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GlobalNames } from './global-names.ts';

test('globals: registered once each, the window kept', () => {
  const close = () => 'built in';
  const window: Record<string, unknown> = { close };
  const names = new GlobalNames(window);
  const fog = { toggle: () => {} };
  names.register('fog', { FOW: fog });
  assert.equal(window['FOW'], fog);

  assert.throws(() => names.register('cells', { FREQ: 1, FOW: 2 }), /global FOW of cells is already registered by fog/);
  assert.throws(() => names.register('page', { clearAll: 1, close: 2 }), /global close of page would replace the window's own close/);
  // A refused group leaves nothing behind.
  assert.deepEqual(Object.keys(window).sort(), ['FOW', 'close']);
  assert.equal(window['close'], close);
  names.register('cells', { FREQ: 1 });
  assert.equal(window['FREQ'], 1);
});
