// The library store: load order, colours, visibility, replacement by a profile, and one announced
// change per operation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Library, type LibraryChange } from './library.ts';
import { trackColor } from './palette.ts';
import { joinSegments, type NewTrack } from './track.ts';

function newTrack(name: string, segments = 1): NewTrack {
  const one = { lat: Float64Array.of(1, 2), lon: Float64Array.of(3, 4), ele: Float32Array.of(NaN, NaN), time: Float64Array.of(NaN, NaN) };
  return {
    fileName: `${name}.gpx`,
    name,
    points: joinSegments(Array(segments).fill(one)),
    measures: {
      pointCount: 2 * segments, startTime: null, duration: null, distance: 0, movingTime: null, movingDistance: null,
      avgSpeed: null, maxSpeed: null, elevationGain: null, elevationLoss: null, minElevation: null, maxElevation: null,
    },
    fingerprint: name,
  };
}

function recorded(library: Library): LibraryChange[] {
  const changes: LibraryChange[] = [];
  library.subscribe((change) => changes.push(change));
  return changes;
}

test('tracks are added in order with load positions, ids and colours, announced once per batch', () => {
  const library = new Library();
  const changes = recorded(library);
  library.add([newTrack('a'), newTrack('b', 3)]);
  library.add([newTrack('c')]);
  library.add([]);
  const tracks = library.tracks();
  assert.deepEqual(tracks.map((t) => [t.name, t.loadIndex, t.color, t.individualColor, t.visible]), [
    ['a', 0, trackColor(0), trackColor(0), true],
    ['b', 1, trackColor(1), trackColor(1), true],
    ['c', 2, trackColor(2), trackColor(2), true],
  ]);
  assert.equal(new Set(tracks.map((t) => t.id)).size, 3);
  assert.equal(library.segmentCount(), 5);
  assert.ok(library.hasFingerprint('b') && !library.hasFingerprint('d'));
  assert.deepEqual(changes.map((c) => [c.kind, c.ids.length]), [['added', 2], ['added', 1]]);
});

test('each operation changes what it names and announces it; operations on nothing announce nothing', () => {
  const colors = (l: Library) => l.tracks().map((t) => t.color);
  const cases: Array<[string, (l: Library, ids: string[]) => void, LibraryChange['kind'] | undefined, (l: Library) => unknown, unknown]> = [
    ['colour of one', (l, [a]) => l.setColor(a!, '#123456'), 'color', colors, ['#123456', trackColor(1)]],
    ['colour of all', (l) => l.setAllColors('#000000'), 'color', colors, ['#000000', '#000000']],
    ['reset colours', (l) => (l.setAllColors('#000000'), l.resetColors()), 'color', colors, [trackColor(0), trackColor(1)]],
    ['hide one', (l, [, b]) => l.setVisible(b!, false), 'visibility', (l) => l.tracks().map((t) => t.visible), [true, false]],
    ['remove one', (l, [a]) => l.remove(a!), 'removed', (l) => l.tracks().map((t) => t.name), ['b']],
    ['remove unknown', (l) => l.remove('nope'), undefined, (l) => l.size, 2],
    ['colour of unknown', (l) => l.setColor('nope', '#123456'), undefined, (l) => l.size, 2],
    ['clear', (l) => l.clear(), 'cleared', (l) => l.size, 0],
  ];
  for (const [name, run, kind, read, expected] of cases) {
    const library = new Library();
    const ids = library.add([newTrack('a'), newTrack('b')]).map((t) => t.id);
    const changes = recorded(library);
    run(library, ids);
    assert.deepEqual(read(library), expected, name);
    assert.equal(changes.at(-1)?.kind, kind, name);
  }
});

test('a profile replaces the library in its load order, renumbered from 0 so that later adds follow on', () => {
  const library = new Library();
  library.add([newTrack('old')]);
  const saved = (name: string, loadIndex: number) => ({ ...newTrack(name), loadIndex, color: '#111111', individualColor: '#222222', visible: false });
  library.replace([saved('late', Number.MAX_SAFE_INTEGER), saved('early', 7)]);
  library.add([newTrack('new')]);
  assert.deepEqual(library.tracks().map((t) => [t.name, t.loadIndex]), [['early', 0], ['late', 1], ['new', 2]]);
  assert.deepEqual([library.tracks()[0]!.color, library.tracks()[0]!.visible], ['#111111', false]);
});

test('a removed track is restored as it was, in its place; not after the library was cleared or replaced', () => {
  const library = new Library();
  const [a, b, c] = library.add([newTrack('a'), newTrack('b'), newTrack('c')]);
  library.setColor(b!.id, '#123456');
  library.setVisible(b!.id, false);
  const removed = library.remove(b!.id)!;
  assert.equal(library.remove(b!.id), undefined);
  library.add([newTrack('d')]);
  const changes = recorded(library);
  assert.equal(library.restore(removed), true);
  assert.deepEqual(changes, [{ kind: 'added', ids: [b!.id] }]);
  assert.deepEqual(library.tracks().map((t) => t.name), ['a', 'b', 'c', 'd']);
  assert.deepEqual([library.get(b!.id)?.color, library.get(b!.id)?.visible], ['#123456', false]);
  assert.equal(library.restore(removed), false, 'already back');

  // The last one, and the first one: both ends of the list.
  for (const track of [library.tracks().at(-1)!, a!]) {
    const gone = library.remove(track.id)!;
    library.restore(gone);
  }
  assert.deepEqual(library.tracks().map((t) => t.name), ['a', 'b', 'c', 'd']);

  const lost = library.remove(c!.id)!;
  library.clear();
  assert.equal(library.restore(lost), false);
  assert.equal(library.size, 0);
});
