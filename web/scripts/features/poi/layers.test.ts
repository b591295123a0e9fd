import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { findLayer, layerQuery, pointsFromAnswer, POI_LAYERS, routesFromAnswer, snapBox } from './layers';

describe('point-of-interest layers', () => {
  test('eighteen layers with distinct keys, single-character glyphs without variation selectors', () => {
    assert.equal(POI_LAYERS.length, 18);
    assert.equal(new Set(POI_LAYERS.map((l) => l.key)).size, 18);
    for (const l of POI_LAYERS) {
      assert.equal([...l.glyph].length, 1, l.key);
      assert.ok(!l.glyph.includes('\uFE0F'), l.key);
    }
    assert.deepEqual(POI_LAYERS.filter((l) => l.kind === 'routes').map((l) => l.key), ['hiking', 'cycling']);
  });

  test('view boxes snap outwards to the grid, so nearby views ask the same', () => {
    const cases = [
      { view: { south: 48.1234, west: 11.5012, north: 48.2011, east: 11.6999 }, snapped: { south: 48.1, west: 11.5, north: 48.25, east: 11.7 } },
      { view: { south: 48.1001, west: 11.5049, north: 48.2401, east: 11.6501 }, snapped: { south: 48.1, west: 11.5, north: 48.25, east: 11.7 } },
      { view: { south: -33.93, west: -70.71, north: -33.86, east: -70.6 }, snapped: { south: -33.95, west: -70.75, north: -33.85, east: -70.6 } },
      { view: { south: 89.99, west: 179.99, north: 90.5, east: 181 }, snapped: { south: 89.95, west: 179.95, north: 90, east: 180 } },
    ];
    for (const c of cases) assert.deepEqual(snapBox(c.view), c.snapped, JSON.stringify(c.view));
  });

  test('queries: points by their centre, routes with geometry clipped to the box, (south, west, north, east)', () => {
    const box = { south: 48.1, west: 11.5, north: 48.25, east: 11.7 };
    assert.equal(
      layerQuery(findLayer('zoo')!, box),
      '(nwr["tourism"~"^(zoo|aquarium)$"](48.1,11.5,48.25,11.7);nwr["leisure"="garden"]["garden:type"="botanical"](48.1,11.5,48.25,11.7););out tags center 1000;',
    );
    assert.equal(layerQuery(findLayer('hiking')!, box), '(rel["route"~"^(hiking|foot)$"](48.1,11.5,48.25,11.7););out geom(48.1,11.5,48.25,11.7) 1000;');
    assert.match(layerQuery(findLayer('toilets')!, box), /\["access"!~"\^\(private\|no\)\$"\]/);
  });

  test('points: nodes by position, ways by centre, names and kinds as people read them', () => {
    const museum = findLayer('museum')!;
    const points = pointsFromAnswer(museum, {
      elements: [
        { type: 'node', id: 1, lat: 48.1, lon: 11.5, tags: { tourism: 'museum', name: 'Deutsches Museum' } },
        { type: 'way', id: 2, center: { lat: 48.2, lon: 11.6 }, tags: { tourism: 'museum' } },
        { type: 'relation', id: 3, tags: { tourism: 'museum', name: 'Nowhere' } },
        { type: 'node', id: 4, lat: 48.3, lon: 11.7, tags: { historic: 'castle', tourism: 'museum', name: '<b>Burg</b>' } },
      ],
    });
    assert.deepEqual(points, [
      { lat: 48.1, lon: 11.5, name: 'Deutsches Museum', kind: 'Museum' },
      { lat: 48.2, lon: 11.6, name: 'Museums (no name)', kind: 'Museum' },
      { lat: 48.3, lon: 11.7, name: '<b>Burg</b>', kind: 'Castle' },
    ]);
  });

  test('routes: member lines cut where clipped geometry leaves positions out', () => {
    const routes = routesFromAnswer(findLayer('cycling')!, {
      elements: [
        {
          type: 'relation',
          id: 1,
          tags: { route: 'bicycle', network: 'rcn', name: 'Isarradweg' },
          members: [
            { type: 'way', geometry: [{ lat: 1, lon: 1 }, { lat: 1, lon: 2 }, null, { lat: 1, lon: 4 }, { lat: 1, lon: 5 }] },
            { type: 'node' },
            { type: 'way', geometry: [null, { lat: 2, lon: 2 }] },
          ],
        },
        { type: 'relation', id: 2, tags: { route: 'mtb' }, members: [{ type: 'way', geometry: [null, null] }] },
      ],
    });
    assert.deepEqual(routes, [
      { name: 'Isarradweg', kind: 'Bicycle route (rcn)', lines: [[[1, 1], [1, 2]], [[1, 4], [1, 5]]] },
    ]);
  });
});
