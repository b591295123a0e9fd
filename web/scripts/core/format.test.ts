// Formatting of counters, progress shares, addresses and areas.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatArea, formatCount, wholePercent, withoutScheme } from './format.ts';

const counts: Array<[number, string]> = [
  [0, '0'],
  [7, '7'],
  [999, '999'],
  [1000, '1,000'],
  [12345, '12,345'],
  [1234567, '1,234,567'],
  [1e21, '1,000,000,000,000,000,000,000'],
  [2.5, '3'],
  [-0.4, '0'],
  [-4321, '-4,321'],
  [Number.NaN, '-'],
  [Number.POSITIVE_INFINITY, '-'],
];

for (const [value, expected] of counts) {
  test(`formatCount(${value}) reads "${expected}"`, () => {
    assert.equal(formatCount(value), expected);
  });
}

const shares: Array<[number, number]> = [
  [0, 0],
  [33.4, 33],
  [99.5, 100],
  [100, 100],
  [250, 100],
  [-5, 0],
  [Number.NaN, 0],
  [Number.POSITIVE_INFINITY, 100],
];

for (const [share, expected] of shares) {
  test(`wholePercent(${share}) is ${expected}`, () => {
    assert.equal(wholePercent(share), expected);
  });
}

const addresses: Array<[string, string]> = [
  ['https://code.example.org/marrowen/talvenor', 'code.example.org/marrowen/talvenor'],
  ['http://example.org', 'example.org'],
  ['example.org/path', 'example.org/path'],
  ['mailto:someone@example.org', 'mailto:someone@example.org'],
];

for (const [address, expected] of addresses) {
  test(`withoutScheme("${address}") is "${expected}"`, () => {
    assert.equal(withoutScheme(address), expected);
  });
}

const areas: Array<[number, string]> = [
  [0, '0.00 km²'],
  [0.0214, '0.02 km²'],
  [9.994, '9.99 km²'],
  [393.74, '393.7 km²'],
  [3300.4, '3,300 km²'],
  [Number.NaN, '-'],
];
for (const [km2, text] of areas) test(`formatArea(${km2}) reads "${text}"`, () => assert.equal(formatArea(km2), text));
