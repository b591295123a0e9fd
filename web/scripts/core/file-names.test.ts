import { test } from 'node:test';
import assert from 'node:assert/strict';
import { safeStem, uniqueFileNames } from './file-names.ts';

test('track names become safe file stems', () => {
  const cases: [string, string][] = [
    ['Evening loop', 'Evening loop'],
    ['a/b\\c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j'],
    ['../../etc/passwd', '_.._etc_passwd'],
    ['  .hidden.  ', 'hidden'],
    ['line\nbreak\ttab', 'line_break_tab'],
    ['CON', '_CON'],
    ['lpt1', '_lpt1'],
    ['', 'track'],
    ['...', 'track'],
    ['Příjezd do Brna 🚴', 'Příjezd do Brna 🚴'],
    ['x'.repeat(300), 'x'.repeat(100)],
  ];
  for (const [name, stem] of cases) assert.equal(safeStem(name), stem, JSON.stringify(name));
});

test('names are unique within one archive, ignoring case', () => {
  assert.deepEqual(uniqueFileNames(['Ride', 'ride', 'Ride', 'Ride (2)', 'a/b'], 'gpx'), [
    'Ride.gpx',
    'ride (2).gpx',
    'Ride (3).gpx',
    'Ride (2) (2).gpx',
    'a_b.gpx',
  ]);
});
