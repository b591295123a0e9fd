// Finding rides: words against names, file names and local start days, as a table of queries
// and the rides they find.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findKey, localDay, matchesWords, queryWords, type Findable } from './track-find.ts';

// Local times, so that the days hold in any time zone the tests run in.
const at = (year: number, month: number, date: number, hour = 9) => new Date(year, month - 1, date, hour).getTime() / 1000;

const rides: Record<string, Findable> = {
  morning: { name: 'Morning Ride', fileName: 'garmin_0614.gpx', measures: { startTime: at(2023, 6, 14, 7) } },
  cote: { name: 'Côte de Blanc', fileName: 'Cote.GPX', measures: { startTime: at(2023, 6, 30, 23) } },
  july: { name: 'Evening loop', fileName: '2023-07-01 loop.gpx', measures: { startTime: at(2023, 7, 1) } },
  winter: { name: 'Winter commute', fileName: 'commute.fit', measures: { startTime: at(2024, 1, 5) } },
  untimed: { name: 'Planned route', fileName: 'route.gpx', measures: { startTime: null } },
};

function found(query: string): string[] {
  const words = queryWords(query);
  return Object.entries(rides)
    .filter(([, ride]) => matchesWords(findKey(ride), words))
    .map(([id]) => id);
}

test('queries find rides by name, file name and day', () => {
  const cases: [string, string[]][] = [
    ['', ['morning', 'cote', 'july', 'winter', 'untimed']],
    ['   ', ['morning', 'cote', 'july', 'winter', 'untimed']],
    ['ride', ['morning']],
    ['MORNING', ['morning']],
    ['cote', ['cote']], // accents aside
    ['côte', ['cote']],
    ['garmin', ['morning']], // file name
    ['.gpx', ['morning', 'cote', 'july', 'untimed']],
    ['2023', ['morning', 'cote', 'july']],
    ['2023-06', ['morning', 'cote']],
    ['2023-06-14', ['morning']],
    ['2023-06-30', ['cote']], // late in the evening is still that day
    ['2023-07', ['july']], // by day and by file name alike
    ['2024-01-05', ['winter']],
    ['2023-06-1', ['morning']], // a day begun
    ['06-14', []], // a day is matched from its start
    ['evening 2023-07', ['july']], // every word must match
    ['evening 2023-06', []],
    ['loop  evening', ['july']],
    ['nothing like it', []],
  ];
  for (const [query, expected] of cases) assert.deepEqual(found(query), expected, `"${query}"`);
});

test('the day is the local calendar day, and none without a time', () => {
  assert.equal(localDay(at(2023, 12, 31, 23)), '2023-12-31');
  assert.equal(localDay(at(2024, 1, 1, 0)), '2024-01-01');
  assert.equal(localDay(null), '');
  assert.equal(localDay(Number.NaN), '');
});
