// The page's markup assembled from the skeleton and the features' fragments: parts land where the
// skeleton names them with their own lines, and a part lost, doubled or misnamed stops the build.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assemble, pageMarkup, partsOf } from './page-markup.mjs';

const FRAGMENT = '<!-- part toggle: a button -->\n  <button id="a">A</button>\n\n<!-- part panel -->\n  <div id="p">\n    <i></i>\n  </div>\n';
const fragments = new Map([['demo', partsOf(FRAGMENT, 'demo.html')]]);

describe('page markup', () => {
  test('parts replace their placeholder lines, blank lines between parts dropped', () => {
    const page = assemble('<body>\n  @@demo:toggle@@\n\n  @@demo:panel@@\n</body>', fragments);
    assert.equal(page, '<body>\n  <button id="a">A</button>\n\n  <div id="p">\n    <i></i>\n  </div>\n</body>');
  });

  const faults: [string, string, RegExp][] = [
    ['a placeholder without its part', '@@demo:toggle@@\n@@demo:panel@@\n@@demo:legend@@', /no part legend/],
    ['a part of an unknown feature', '@@demo:toggle@@\n@@demo:panel@@\n@@other:toggle@@', /no part toggle in the markup of feature other/],
    ['a part placed twice', '@@demo:toggle@@\n@@demo:toggle@@\n@@demo:panel@@', /placed twice/],
    ['a part without a place', '@@demo:toggle@@', /demo:panel has no place/],
  ];
  for (const [name, skeleton, error] of faults) test(`refuses ${name}`, () => assert.throws(() => assemble(skeleton, fragments), error));

  test('refuses a fragment with markup outside its parts or a part named twice', () => {
    assert.throws(() => partsOf('<div></div>\n<!-- part a -->\n', 'x.html'), /before the first part/);
    assert.throws(() => partsOf('<!-- part a -->\n<!-- part a -->\n', 'x.html'), /part a twice/);
  });

  test("the page's own markup: every placeholder filled, every id once", async () => {
    const page = await pageMarkup(path.resolve(import.meta.dirname, '..'));
    assert.doesNotMatch(page, /@@/);
    const ids = [...page.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]!);
    assert.deepEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
    for (const id of ['riderdna-overlay', 'layers-sidebar', 'surface-stats-bar', 'freq-legend', 'komoot-sidebar']) assert.ok(ids.includes(id), id);
  });
});
