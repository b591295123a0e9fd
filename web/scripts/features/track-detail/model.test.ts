// The track details' figures and data-quality line.
process.env['TZ'] = 'Europe/Prague';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { joinSegments, type TrackMeasures } from '../../core/track.ts';
import { channelFigures, qualityLine, trackFigures } from './model.ts';

const points = joinSegments([
  { lat: new Float64Array(2), lon: new Float64Array(2), ele: new Float32Array(2), time: new Float64Array(2) },
  { lat: new Float64Array(1), lon: new Float64Array(1), ele: new Float32Array(1), time: new Float64Array(1) },
]);
const timed: TrackMeasures = {
  pointCount: 3,
  startTime: new Date(2024, 4, 1, 8, 5).getTime() / 1000,
  duration: 3725,
  distance: 30500,
  movingTime: 3600,
  movingDistance: 30000,
  avgSpeed: 30000 / 3600,
  maxSpeed: 12.5,
  elevationGain: 420,
  elevationLoss: 410.6,
  minElevation: 198,
  maxElevation: 530,
};
const untimed: TrackMeasures = {
  ...timed,
  startTime: null,
  duration: null,
  movingTime: null,
  movingDistance: null,
  avgSpeed: null,
  maxSpeed: null,
  elevationGain: null,
  elevationLoss: null,
  minElevation: null,
  maxElevation: null,
};

test('figures of a track with and without times and elevations', () => {
  const cases = [
    {
      measures: timed,
      expect: ['2024-05-01 08:05', '30.5 km', '1:00:00', '1:02:05', '30.0 km/h', '45.0 km/h', '420 m', '411 m', '198 m', '530 m', '3', '2', 'ride.gpx'],
    },
    {
      measures: untimed,
      expect: [null, '30.5 km', null, null, null, null, null, null, null, null, '3', '2', 'ride.gpx'],
    },
  ];
  for (const { measures, expect } of cases) {
    assert.deepEqual(trackFigures({ measures, points, fileName: 'ride.gpx' }).map((r) => r.value), expect);
  }
});

test('the surface mix follows the figures once analysed, largest first', () => {
  const rows = trackFigures({
    measures: timed,
    points,
    fileName: 'ride.gpx',
    surface: { gravel: { km: 10, percent: 33 }, paved: { km: 20.5, percent: 67 }, sand: { km: 0, percent: 0 } },
  });
  assert.deepEqual(rows.slice(-2).map((r) => [r.label, r.value]), [['Paved (asphalt)', '20.5 km · 67%'], ['Gravel / unpaved', '10.0 km · 33%']]);
});

test('the quality line names what may make figures odd', () => {
  const clean = { points: 100, untimedPoints: 0, pointsWithoutElevation: 0, timeGaps: 0, longestGap: 0, speedSpikes: 0, timeFault: '' };
  const cases = [
    { q: clean, line: 'No spikes, pauses or missing values.' },
    { q: { ...clean, speedSpikes: 1, timeGaps: 2, longestGap: 1250 }, line: '1 speed spike filtered · 2 pauses over 5 min (longest 21 min).' },
    { q: { ...clean, untimedPoints: 100, pointsWithoutElevation: 3 }, line: 'No times recorded · 3 points without elevation.' },
    { q: { ...clean, untimedPoints: 1, pointsWithoutElevation: 100 }, line: '1 point without time · no elevations recorded.' },
    { q: { ...clean, timeFault: 'all times are equal' }, line: 'All times are equal: no speeds or moving time.' },
  ];
  for (const { q, line } of cases) assert.equal(qualityLine(q), line);
});

test('each recorded channel shows its average and maximum; channels not recorded show nothing', () => {
  const values = new Float64Array(0);
  const rows = channelFigures({
    channels: { power: { values, mean: 212.4, max: 655 }, heartRate: { values, mean: 141.6, max: null }, temperature: { values, mean: -2.25, max: 4 } },
  });
  assert.deepEqual(
    rows.map((r) => [r.label, r.value]),
    [
      ['Average heart rate', '142 bpm'],
      ['Max heart rate', null],
      ['Average power', '212 W'],
      ['Max power', '655 W'],
      ['Average temperature', '-2.3 °C'],
      ['Max temperature', '4.0 °C'],
    ],
  );
  assert.deepEqual(channelFigures({ channels: {} }), []);
});
