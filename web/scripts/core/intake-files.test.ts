// Listing what is chosen or dropped: archives told apart by content, their entries with either
// separator, archives inside archives, and everything left out accounted for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { expandFiles, inMemory } from './intake-files.ts';
import { unpack } from './zip-archive.ts';

const text = (s: string) => new TextEncoder().encode(s);
const gpx = (name: string) => text(`<gpx><trk><name>${name}</name></trk></gpx>`);

async function zipOf(entries: Record<string, Uint8Array | string>): Promise<Uint8Array> {
  const zip = new JSZip();
  for (const [name, content] of Object.entries(entries)) zip.file(name, content);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

async function expand(files: Record<string, Uint8Array>) {
  const out = await expandFiles(Object.entries(files).map(([name, bytes]) => inMemory({ name, bytes })));
  const documents = await Promise.all(
    out.documents.map(async (d) => ({ name: d.name, text: new TextDecoder().decode(await unpack(d.packed, d.limit)) })),
  );
  return { documents, failures: out.failures, skipped: out.skipped };
}

test('archives are recognised by content, whatever their name', async () => {
  const out = await expand({ 'export.gpx': await zipOf({ 'ride.gpx': gpx('a') }), 'plain.zip': gpx('b') });
  assert.deepEqual(out.documents.map((d) => d.name), ['ride.gpx', 'plain.zip']);
  assert.match(out.documents[0]!.text, /<name>a</);
});

test('unpacks sub-folders and archives inside archives, in order, and names what it leaves out', async () => {
  const inner = await zipOf({ 'in-1.gpx': gpx('i1'), 'deeper.zip': await zipOf({ 'too-deep.gpx': gpx('x') }) });
  const outer = await zipOf({
    'a.gpx': gpx('a'),
    'notes.txt': 'hello',
    'folder/b.GPX': gpx('b'),
    '__MACOSX/folder/._b.GPX': 'junk',
    'nested.zip': inner,
    'photo.jpg': new Uint8Array([0xff, 0xd8]),
  });
  const out = await expand({ 'first.gpx': gpx('1'), 'all.zip': outer, 'last.gpx': gpx('2') });
  assert.deepEqual(out.documents.map((d) => d.name), ['first.gpx', 'a.gpx', 'b.GPX', 'in-1.gpx', 'last.gpx']);
  assert.deepEqual(out.documents.map((d) => d.text.match(/<name>(.*)<\/name>/)?.[1]), ['1', 'a', 'b', 'i1', '2']);
  assert.deepEqual(out.failures, []);
  assert.deepEqual(out.skipped, ['notes.txt', 'deeper.zip', 'photo.jpg']);
});

test('entry names made on Windows: the last component of either separator', async () => {
  const out = await expand({ 'win.zip': await zipOf({ '..\\..\\win.gpx': gpx('w'), 'rides\\2024\\june.gpx': gpx('j'), 'c:\\x\\notes.txt': 'n' }) });
  assert.deepEqual(out.documents.map((d) => d.name), ['win.gpx', 'june.gpx']);
  assert.deepEqual(out.skipped, ['c:\\x\\notes.txt']);
});

test('a damaged archive is reported by name and the rest still loads', async () => {
  const archive = await zipOf({ 'a.gpx': gpx('a') });
  const out = await expand({ 'broken.zip': archive.slice(0, 40), 'ok.gpx': gpx('ok') });
  assert.deepEqual(out.documents.map((d) => d.name), ['ok.gpx']);
  assert.deepEqual(out.failures, [{ name: 'broken.zip', reason: 'not-an-archive' }]);
});

test('a long listing counts what it finds, hands the thread back and ends at Stop', async () => {
  const entries: Record<string, string> = {};
  for (let i = 0; i < 40_000; i++) entries[`rides/${i}.gpx`] = '<gpx/>';
  const zip = new JSZip();
  for (const [name, content] of Object.entries(entries)) zip.file(name, content);
  const archive = inMemory({ name: 'many.zip', bytes: await zip.generateAsync({ type: 'uint8array' }) });

  const counts: number[] = [];
  let timerRan = false;
  setTimeout(() => (timerRan = true), 0);
  const whole = await expandFiles([archive], { onFound: (n) => counts.push(n) });
  assert.equal(whole.documents.length, 40_000);
  assert.equal(whole.stopped, false);
  assert.ok(timerRan, 'the listing handed the thread back');
  assert.ok(counts.length > 1 && counts.at(-1)! > 0 && counts.every((n, i) => i === 0 || n >= counts[i - 1]!), String(counts));

  // The signal is looked at for every entry: the listing ends where it is set.
  let looks = 0;
  const stop = {
    get stopped() {
      return ++looks > 100;
    },
  };
  const stopped = await expandFiles([archive, inMemory({ name: 'after.gpx', bytes: gpx('x') })], { stop });
  assert.equal(stopped.stopped, true);
  assert.ok(stopped.documents.length < 100, String(stopped.documents.length));
  assert.ok(!stopped.documents.some((d) => d.name === 'after.gpx'));
});

test('archives inside archives are held within a budget; one past it is refused with the limit named', async () => {
  const nested = await zipOf({ 'ride.gpx': gpx('n'), 'padding.txt': 'x'.repeat(4000) });
  const outer = new JSZip();
  for (const name of ['one.zip', 'two.zip', 'three.zip']) outer.file(name, nested);
  outer.file('after.gpx', gpx('a'));
  const bytes = await outer.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
  const out = await expandFiles([inMemory({ name: 'all.zip', bytes })], { nestedBytes: 2.5 * nested.length });
  assert.deepEqual(out.documents.map((d) => d.label), ['all.zip/one.zip/ride.gpx', 'all.zip/two.zip/ride.gpx', 'all.zip/after.gpx']);
  assert.deepEqual(out.failures, [{ name: 'all.zip/three.zip', reason: 'too-large', detail: 'archives inside archives may hold 1 MiB in all' }]);
});
