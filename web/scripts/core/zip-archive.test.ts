// Archives made to hurt: sizes that lie, sizes past 2 and 4 GiB, ZIP64 records, damaged data.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createDeflateRaw, deflateRawSync } from 'node:zlib';
import { EntryTooLarge, packedData, readZipDirectory, unpack, ZipError } from './zip-archive.ts';
import { expandFiles } from './intake-files.ts';

interface FixtureEntry {
  name: string;
  data: Uint8Array; // as stored
  method?: 0 | 8;
  // What the directory claims the entry unpacks to (default: the stored data's length).
  declaredSize?: number;
  // Sizes and offset in a ZIP64 extra field, the 32-bit fields set to 0xffffffff.
  zip64?: boolean;
}

// A small archive written field by field, so that the test controls every header.
function zipFixture(entries: FixtureEntry[]): Uint8Array {
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const e of entries) {
    const name = new TextEncoder().encode(e.name);
    const declared = e.declaredSize ?? e.data.length;
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(8, e.method ?? 0, true);
    local.setUint32(18, e.data.length, true);
    local.setUint32(22, Math.min(declared, 0xffffffff), true);
    local.setUint16(26, name.length, true);
    parts.push(new Uint8Array(local.buffer), name, e.data);
    const extra = new DataView(new ArrayBuffer(e.zip64 ? 28 : 0));
    if (e.zip64) {
      extra.setUint16(0, 0x0001, true);
      extra.setUint16(2, 24, true);
      extra.setBigUint64(4, BigInt(declared), true);
      extra.setBigUint64(12, BigInt(e.data.length), true);
      extra.setBigUint64(20, BigInt(offset), true);
    }
    const header = new DataView(new ArrayBuffer(46));
    header.setUint32(0, 0x02014b50, true);
    header.setUint16(4, 45, true);
    header.setUint16(6, 20, true);
    header.setUint16(10, e.method ?? 0, true);
    header.setUint32(20, e.zip64 ? 0xffffffff : e.data.length, true);
    header.setUint32(24, e.zip64 ? 0xffffffff : declared, true);
    header.setUint16(28, name.length, true);
    header.setUint16(30, extra.byteLength, true);
    header.setUint32(42, e.zip64 ? 0xffffffff : offset, true);
    central.push(new Uint8Array(header.buffer), name, new Uint8Array(extra.buffer));
    offset += 30 + name.length + e.data.length;
  }
  const directorySize = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, directorySize, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const gpx = new TextEncoder().encode('<gpx><trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk></gpx>');
const blob = (bytes: Uint8Array) => new Blob([bytes as Uint8Array<ArrayBuffer>]);

// `size` zeros deflated in 1 MiB steps, never held whole.
async function deflatedZeros(size: number): Promise<Uint8Array> {
  const deflate = createDeflateRaw();
  const chunks: Buffer[] = [];
  deflate.on('data', (c: Buffer) => chunks.push(c));
  const done = new Promise((resolve) => deflate.on('end', resolve));
  const block = Buffer.alloc(1024 * 1024);
  for (let left = size; left > 0; left -= block.length) {
    if (!deflate.write(left >= block.length ? block : block.subarray(0, left))) await new Promise((r) => deflate.once('drain', r));
  }
  deflate.end();
  await done;
  return new Uint8Array(Buffer.concat(chunks));
}

test('declared sizes are read as unsigned, ZIP64 included, and what is too large is refused with its size', async () => {
  const cases: [string, FixtureEntry, string][] = [
    ['3 GiB (a negative number read as signed)', { name: 'three.gpx', data: gpx, declaredSize: 3 * 2 ** 30 }, '3.0 GiB'],
    ['4 GiB less a byte', { name: 'four.gpx', data: gpx, declaredSize: 2 ** 32 - 1, zip64: true }, '4.0 GiB'],
    ['5 GiB in a ZIP64 record', { name: 'five.gpx', data: gpx, declaredSize: 5 * 2 ** 30, zip64: true }, '5.0 GiB'],
    ['just over 512 MiB', { name: 'over.gpx', data: gpx, declaredSize: 512 * 2 ** 20 + 1 }, '513 MiB'],
  ];
  for (const [what, entry, size] of cases) {
    const archive = blob(zipFixture([entry, { name: 'fine.gpx', data: gpx }]));
    const [listed] = await readZipDirectory(archive);
    assert.equal(listed!.declaredSize, entry.declaredSize, what);
    const out = await expandFiles([{ name: 'rides.zip', data: archive }]);
    assert.deepEqual(out.failures, [{ name: `rides.zip/${entry.name}`, reason: 'too-large', detail: size }], what);
    assert.deepEqual(out.documents.map((d) => d.name), ['fine.gpx'], what);
  }
});

test('an entry that understates its size stops unpacking at the limit, holding no more than that', async () => {
  const limit = 8 * 2 ** 20;
  const data = await deflatedZeros(64 * 2 ** 20);
  const archive = blob(zipFixture([{ name: 'liar.gpx', data, method: 8, declaredSize: 12 }]));
  const [entry] = await readZipDirectory(archive);
  const before = process.memoryUsage().arrayBuffers;
  await assert.rejects(unpack(await packedData(archive, entry!, limit), limit), (error: unknown) => {
    assert.ok(error instanceof EntryTooLarge);
    assert.equal(error.declared, false);
    assert.ok(error.size > limit && error.size < limit + 2 ** 20);
    return true;
  });
  assert.ok(process.memoryUsage().arrayBuffers - before < 4 * limit, 'memory held stays near the limit');
});

test('stored and deflated entries unpack; damaged data and unknown methods are refused', async () => {
  const archive = blob(
    zipFixture([
      { name: 'stored.gpx', data: gpx },
      { name: 'deflated.gpx', data: new Uint8Array(deflateRawSync(gpx)), method: 8, declaredSize: gpx.length },
      { name: 'damaged.gpx', data: new Uint8Array([0xff, 0xff, 0xff, 0x00]), method: 8, declaredSize: 100 },
      { name: 'bzip2.gpx', data: gpx, method: 12 as 0 },
    ]),
  );
  const entries = await readZipDirectory(archive);
  assert.deepEqual(entries.map((e) => e.path), ['stored.gpx', 'deflated.gpx', 'damaged.gpx', 'bzip2.gpx']);
  for (const entry of entries.slice(0, 2)) assert.deepEqual(await unpack(await packedData(archive, entry)), gpx, entry.path);
  // Stored data longer than the limit is refused with its length, as is inflated data past it.
  for (const entry of entries.slice(0, 2)) {
    await assert.rejects(unpack(await packedData(archive, entry), gpx.length - 1), (error: unknown) => {
      assert.ok(error instanceof EntryTooLarge, entry.path);
      assert.equal(error.declared, entry.method === 0, entry.path);
      return true;
    });
  }
  await assert.rejects(unpack(await packedData(archive, entries[2]!)), ZipError);
  await assert.rejects(packedData(archive, entries[3]!), /method/);
});

test('archives with bytes in front of them, and archives cut short', async () => {
  const archive = zipFixture([{ name: 'a.gpx', data: gpx }]);
  const prefixed = new Uint8Array(100 + archive.length);
  prefixed.set(archive, 100);
  const [entry] = await readZipDirectory(blob(prefixed));
  assert.equal(entry!.path, 'a.gpx');
  assert.deepEqual(await unpack(await packedData(blob(prefixed), entry!)), gpx);
  await assert.rejects(readZipDirectory(blob(archive.slice(0, archive.length - 30))), ZipError);
});
