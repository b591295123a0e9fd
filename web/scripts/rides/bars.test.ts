// Column charts: where columns stand, which one the pointer is over, and the rounded scale.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { barLayout, columnAt, columnCentre, niceCeiling } from './bars.ts';

describe('column layout', () => {
  test('columns share the box; the pointer finds the column under it, none beside the box', () => {
    const layout = barLayout({ left: 40, top: 0, width: 120, height: 50 }, 4, 0.25);
    assert.equal(layout.slot, 30);
    assert.equal(layout.bar, 22.5);
    const cases: [x: number, column: number | undefined][] = [
      [39.9, undefined], [40, 0], [69.9, 0], [70, 1], [159.9, 3], [160, undefined],
    ];
    for (const [x, column] of cases) assert.equal(columnAt(layout, x), column, `x ${x}`);
    assert.deepEqual([0, 3].map((i) => columnCentre(layout, i)), [55, 145]);
    assert.equal(barLayout({ left: 0, top: 0, width: 100, height: 10 }, 2, 0.25, 20).bar, 20, 'bars keep their largest width');
    assert.equal(columnAt(barLayout({ left: 0, top: 0, width: 100, height: 10 }, 0), 5), undefined, 'no columns');
  });

  test('the scale rounds up to 1, 2, 2.5 or 5 times a power of ten', () => {
    const cases: [value: number, ceiling: number][] = [
      [0, 1], [-3, 1], [NaN, 1], [Infinity, 1], [1, 1], [1.01, 2], [2, 2], [2.2, 2.5], [3, 5], [7, 10], [10, 10], [11, 20],
      [240, 250], [0.03, 0.05], [123_456, 200_000],
    ];
    for (const [value, ceiling] of cases) assert.equal(niceCeiling(value), ceiling, `${value}`);
  });
});
