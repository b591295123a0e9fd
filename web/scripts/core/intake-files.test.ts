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
