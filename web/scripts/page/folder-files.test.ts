// Folders given to the page in a browser: the chosen folder's files filtered by name, dropped
// folders walked through their entries (sub-folders, parts of a long folder, limits, Stop).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { takeFromFolder, walkEntries, type Entry } from './folder-files.ts';

const file = (name: string, readable = true): Entry & { file: (done: (f: File) => void, failed: (e: unknown) => void) => void } => ({
  name,
  isFile: true,
  isDirectory: false,
  file: (done, failed) => (readable ? done(new File(['x'], name)) : failed(new Error('gone'))),
});
// A folder whose reader hands out its entries two at a time, as long folders come.
const folder = (name: string, children: Entry[]): Entry & { createReader: () => unknown } => ({
  name,
  isFile: false,
  isDirectory: true,
  createReader: () => {
    let at = 0;
    return {
      readEntries: (done: (entries: Entry[]) => void) => {
        done(children.slice(at, at + 2));
        at += 2;
      },
    };
  },
});

test('a chosen folder gives the files intake reads, the rest counted', () => {
  const names = ['a.gpx', 'b.FIT', 'c.tcx.gz', 'export.zip', 'notes.txt', 'photo.jpg', 'd.gz'];
  const { files, passedOver, failures, ended } = takeFromFolder(names.map((n) => new File([''], n)));
  assert.deepEqual(files.map((f) => f.name), ['a.gpx', 'b.FIT', 'c.tcx.gz', 'export.zip']);
  assert.equal(passedOver, 3);
  assert.deepEqual(failures, []);
  assert.equal(ended, undefined);
});

test('dropped folders are walked to their depths; a file dropped on its own is taken whatever its name', async () => {
  const tree = [
    folder('Activity', [file('z.fit'), file('a.gpx'), file('readme.txt'), folder('2024', [file('b.tcx'), file('gone.gpx', false)])]),
    file('odd.dat'),
  ];
  const progress: number[] = [];
  const walk = await walkEntries(tree, { onProgress: (found) => progress.push(found) });
  assert.deepEqual(walk.files.map((f) => f.name), ['b.tcx', 'a.gpx', 'z.fit', 'odd.dat']);
  assert.equal(walk.passedOver, 1);
  assert.deepEqual(walk.failures, [{ name: 'Activity/2024/gone.gpx', reason: 'unreadable-file' }]);
  assert.ok(progress.length > 0);

  const limited = await walkEntries(tree, { maxFiles: 2 });
  assert.equal(limited.files.length, 2);
  assert.equal(limited.ended, 'at-limit');

  const stop = { stopped: false };
  const stopped = await walkEntries(tree, { stop, onProgress: (found) => (stop.stopped = found >= 1) });
  assert.equal(stopped.ended, 'stopped');
  assert.ok(stopped.files.length < 4);
});
