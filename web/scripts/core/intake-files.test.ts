import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { expandFiles as expand, inMemory, isZip, type IncomingFile, type ZipReader } from './intake-files.ts';

// All documents and errors of the files at once.
async function expandFiles(files: IncomingFile[], zip: ZipReader) {
  const errors: string[] = [];
  const documents: IncomingFile[] = [];
  for await (const document of expand(files.map(inMemory), zip, errors)) documents.push(document);
  return { documents, errors };
}

const text = (s: string) => new TextEncoder().encode(s);
const gpx = (name: string) => text(`<gpx><trk><name>${name}</name></trk></gpx>`);

async function zipOf(entries: Record<string, Uint8Array | string>): Promise<Uint8Array> {
  const zip = new JSZip();
  for (const [name, content] of Object.entries(entries)) zip.file(name, content);
  return zip.generateAsync({ type: 'uint8array' });
}

test('archives are recognised by content, whatever their name', async () => {
  const archive = await zipOf({ 'ride.gpx': gpx('a') });
  assert.ok(isZip(archive));
  assert.ok(isZip(await new JSZip().generateAsync({ type: 'uint8array' })), 'empty archive');
  assert.ok(!isZip(gpx('x')));
  const out = await expandFiles([{ name: 'export.gpx', bytes: archive }], JSZip);
  assert.deepEqual(out.documents.map((d) => d.name), ['ride.gpx']);
});

test('unpacks sub-folders and archives inside archives, in order, skipping other entries', async () => {
  const inner = await zipOf({ 'in-1.gpx': gpx('i1'), 'deeper.zip': await zipOf({ 'too-deep.gpx': gpx('x') }) });
  const outer = await zipOf({
    'a.gpx': gpx('a'),
    'notes.txt': 'hello',
    'folder/b.GPX': gpx('b'),
    '__MACOSX/folder/._b.GPX': 'junk',
    'nested.zip': inner,
    'photo.jpg': new Uint8Array([0xff, 0xd8]),
  });
  const out = await expandFiles(
    [{ name: 'first.gpx', bytes: gpx('1') }, { name: 'all.zip', bytes: outer }, { name: 'last.gpx', bytes: gpx('2') }],
    JSZip,
  );
  assert.deepEqual(out.documents.map((d) => d.name), ['first.gpx', 'a.gpx', 'b.GPX', 'in-1.gpx', 'last.gpx']);
  assert.deepEqual(out.errors, []);
});

test('a damaged archive is reported by name and the rest still loads', async () => {
  const archive = await zipOf({ 'a.gpx': gpx('a') });
  const damaged = archive.slice(0, 40);
  const out = await expandFiles([{ name: 'broken.zip', bytes: damaged }, { name: 'ok.gpx', bytes: gpx('ok') }], JSZip);
  assert.deepEqual(out.documents.map((d) => d.name), ['ok.gpx']);
  assert.equal(out.errors.length, 1);
  assert.match(out.errors[0]!, /^broken\.zip: /);
});

test('an entry over 512 MiB unpacked is refused before it is inflated', async () => {
  let inflated = false;
  const huge = {
    name: 'huge.gpx',
    dir: false,
    _data: { uncompressedSize: 512 * 1024 * 1024 + 1 },
    async: async () => {
      inflated = true;
      return new Uint8Array();
    },
  };
  const small = { name: 'small.gpx', dir: false, _data: { uncompressedSize: 10 }, async: async () => gpx('s') };
  const fakeZip = { loadAsync: async () => ({ files: { 'huge.gpx': huge, 'small.gpx': small } }) } as never;
  const out = await expandFiles([{ name: 'big.zip', bytes: new Uint8Array([0x50, 0x4b, 3, 4]) }], fakeZip);
  assert.equal(inflated, false);
  assert.deepEqual(out.errors, ['big.zip/huge.gpx: larger than 512 MiB unpacked']);
  assert.deepEqual(out.documents.map((d) => d.name), ['small.gpx']);
});
