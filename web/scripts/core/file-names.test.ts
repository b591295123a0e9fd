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
  // Each name as the archive has always had it: a name taken before its numbered form, numbered
  // forms taken before their turn, case variants of one name, a Greek name whose final sigma
  // lowercases differently before a space and before the extension, stems cut to length.
  const x100 = 'x'.repeat(100);
  const cases: [string, string][] = [
    ['Ride', 'Ride.gpx'],
    ['ride', 'ride (2).gpx'],
    ['Ride (3)', 'Ride (3).gpx'],
    ['Ride', 'Ride (4).gpx'],
    ['RIDE', 'RIDE (5).gpx'],
    ['Ride (2)', 'Ride (2) (2).gpx'],
    ['Ride (2)', 'Ride (2) (3).gpx'],
    ['ride (2)', 'ride (2) (4).gpx'],
    ['Ride', 'Ride (6).gpx'],
    ['', 'track.gpx'],
    ['track', 'track (2).gpx'],
    ['...', 'track (3).gpx'],
    ['Track (2)', 'Track (2) (2).gpx'],
    ['track', 'track (4).gpx'],
    ['ΟΔΟΣ', 'ΟΔΟΣ.gpx'],
    ['οδος', 'οδος.gpx'],
    ['ΟΔΟΣ', 'ΟΔΟΣ (2).gpx'],
    ['οδοσ', 'οδοσ (2).gpx'],
    ['x'.repeat(120), `${x100}.gpx`],
    [`${x100} (2)`, `${x100} (2).gpx`],
    ['x'.repeat(101), `${x100} (3).gpx`],
    ['a/b', 'a_b.gpx'],
    ['a_b', 'a_b (2).gpx'],
    ['CON', '_CON.gpx'],
    ['_con', '_con (2).gpx'],
  ];
  assert.deepEqual(
    uniqueFileNames(
      cases.map(([stem]) => stem),
      'gpx',
    ),
    cases.map(([, name]) => name),
  );
});

test('many names alike are numbered in order', () => {
  const names = uniqueFileNames(Array.from({ length: 20_000 }, (_, i) => (i % 2 ? 'Ride' : 'ride')), 'gpx');
  assert.equal(names[0], 'ride.gpx');
  assert.equal(names[1], 'Ride (2).gpx');
  assert.equal(names[19_999], 'Ride (20000).gpx');
  assert.equal(new Set(names.map((n) => n.toLowerCase())).size, 20_000);
});
