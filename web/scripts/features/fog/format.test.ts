// The fog panel's texts and number formats.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as h3 from 'h3-js';
import { formatShare, hexDefinition } from './format.ts';

test('the hex is defined at resolution 9 in the words of the panel, and alike at the others', () => {
  assert.equal(hexDefinition(9, h3), 'A "hex" is one H3 resolution-9 cell: a hexagon about 174 m across, covering roughly 105,300 m² of ground.');
  assert.equal(hexDefinition(11, h3), 'A "hex" is one H3 resolution-11 cell: a hexagon about 25 m across, covering roughly 2,150 m² of ground.');
});

const shares: Array<[number, string]> = [
  [0, '0.0%'],
  [0.0001, '<0.1%'],
  [0.0326, '3.3%'],
  [1, '100.0%'],
  [1.2, '100.0%'],
];
for (const [share, text] of shares) test(`formatShare(${share}) reads "${text}"`, () => assert.equal(formatShare(share), text));
