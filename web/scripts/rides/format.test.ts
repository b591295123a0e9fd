// How ride figures and days are written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatDay, formatHours, formatKm, formatMetres, formatSpeed, plural } from './format.ts';
import { dayOfDate } from './days.ts';

test('figures and days as the views write them', () => {
  const cases: [written: string, expected: string][] = [
    [formatKm(0), '0.0 km'], [formatKm(42_349), '42.3 km'], [formatKm(99_949), '99.9 km'], [formatKm(123_456), '123 km'],
    [formatKm(1_234_567), '1,235 km'],
    [formatHours(0), '0 min'], [formatHours(2_700), '45 min'], [formatHours(7_500), '2 h 05 min'], [formatHours(1_123_800), '312 h 10 min'],
    [formatMetres(1234.4), '1,234 m'], [formatSpeed(null), '-'], [formatSpeed(6.75), '24.3 km/h'],
    [formatDay(dayOfDate(2024, 5, 3)), 'Mon, 3 Jun 2024'], [plural(1, 'day'), '1 day'], [plural(2, 'day'), '2 days'],
  ];
  for (const [written, expected] of cases) assert.equal(written, expected);
});
