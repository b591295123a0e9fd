// Duplicates are the same recording, not the same places: one ride read from its GPX, FIT and TCX
// files is one recording; the same positions at other times (the route ridden another day) are
// another.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sameRecording } from '../core/recording.ts';
import { loadNodeEngine } from '../testing/node-engine.ts';
import type { ParsedTrack, ParseOutcome } from './engine.ts';

const repo = fileURLToPath(new URL('../../../', import.meta.url));

function parsed(outcome: ParseOutcome): ParsedTrack {
  if (!outcome.ok) assert.fail(outcome.message);
  return outcome;
}

test('one ride in three formats is one recording; another ride, or another day, is not', async () => {
  const engine = await loadNodeEngine();
  const folder = mkdtempSync(path.join(tmpdir(), 'talvenor-recordings-'));
  try {
    const read = (format: 'gpx' | 'fit' | 'tcx', ride: number): ParsedTrack => {
      const out = path.join(folder, format);
      execFileSync(process.execPath, [path.join(repo, 'bench/generate-corpus.mjs'), out, '--rides', '4', '--seconds', '600', '--format', format]);
      const name = `ride-00${ride}.${format}`;
      const bytes = new Uint8Array(readFileSync(path.join(out, name)));
      return parsed(format === 'gpx' ? engine.parseGpx(bytes, name) : format === 'fit' ? engine.parseFit(bytes, name) : engine.parseTcx(bytes, name));
    };
    // the fourth ride is written the way Garmin Connect does (milliseconds, exact coordinates)
    for (const ride of [1, 4]) {
      const [gpx, fit, tcx] = [read('gpx', ride), read('fit', ride), read('tcx', ride)];
      assert.ok(sameRecording(gpx.fingerprint, fit.fingerprint), `ride ${ride}: GPX and FIT\n${gpx.fingerprint}\n${fit.fingerprint}`);
      assert.ok(sameRecording(gpx.fingerprint, tcx.fingerprint), `ride ${ride}: GPX and TCX\n${gpx.fingerprint}\n${tcx.fingerprint}`);
      assert.ok(sameRecording(fit.fingerprint, tcx.fingerprint), `ride ${ride}: FIT and TCX`);
    }
    const first = read('gpx', 1);
    assert.ok(!sameRecording(first.fingerprint, read('fit', 2).fingerprint), 'two rides');

    const anotherDay = { ...first.points, time: first.points.time.map((t) => t + 86400) };
    const again = parsed(engine.decodePoints(engine.encodePoints(anotherDay)));
    assert.ok(!sameRecording(first.fingerprint, again.fingerprint), 'the same places a day later');
    const same = parsed(engine.decodePoints(engine.encodePoints(first.points)));
    assert.ok(sameRecording(first.fingerprint, same.fingerprint), 'the same points stored and read back');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
