// Figures a rider can trust, over many rides: the corpus generator's rides (in GPX, FIT and TCX)
// and every fixture the engine's tests read. The average speed is never above the maximum, and no
// speed is beyond a bicycle's. The rules are tested case by case natively (engine/tests).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadNodeEngine } from '../testing/node-engine.ts';
import type { ParseOutcome } from './engine.ts';

const repo = fileURLToPath(new URL('../../../', import.meta.url));
const MAX_BICYCLE_SPEED = 120 / 3.6;

function checkFigures(outcome: ParseOutcome, what: string): boolean {
  if (!outcome.ok || outcome.measures.avgSpeed === null) return false;
  const { avgSpeed, maxSpeed } = outcome.measures;
  assert.ok(maxSpeed !== null && avgSpeed <= maxSpeed, `${what}: average ${avgSpeed} above maximum ${maxSpeed}`);
  assert.ok(maxSpeed <= MAX_BICYCLE_SPEED, `${what}: maximum ${maxSpeed} m/s`);
  return true;
}

test('over the corpus in every format, the average speed is never above the maximum', async () => {
  const engine = await loadNodeEngine();
  const folder = mkdtempSync(path.join(tmpdir(), 'talvenor-corpus-'));
  try {
    let measured = 0;
    for (const format of ['gpx', 'fit', 'tcx'] as const) {
      const out = path.join(folder, format);
      execFileSync(process.execPath, [path.join(repo, 'bench/generate-corpus.mjs'), out, '--rides', '24', '--seconds', '900', '--format', format]);
      for (const name of readdirSync(out)) {
        const bytes = new Uint8Array(readFileSync(path.join(out, name)));
        const read = format === 'gpx' ? engine.parseGpx(bytes, name) : format === 'fit' ? engine.parseFit(bytes, name) : engine.parseTcx(bytes, name);
        if (checkFigures(read, `${format} ${name}`)) measured++;
      }
    }
    assert.equal(measured, 72);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("over the engine's fixtures, the average speed is never above the maximum", async () => {
  const engine = await loadNodeEngine();
  const folder = path.join(repo, 'engine/tests/fixtures');
  let measured = 0;
  for (const name of readdirSync(folder)) {
    const bytes = new Uint8Array(readFileSync(path.join(folder, name)));
    const read = name.endsWith('.fit') ? engine.parseFit(bytes, name) : name.endsWith('.tcx') ? engine.parseTcx(bytes, name) : engine.parseGpx(bytes, name, { keepPartial: true });
    if (checkFigures(read, name)) measured++;
  }
  assert.ok(measured >= 3, `only ${measured} fixtures have speeds`);
});
