#!/usr/bin/env node
// Writes the benchmark corpus: 200 GPX rides of 2 h at 1 Hz with elevation, time and heart-rate,
// cadence and temperature extensions, into the folder given on the command line. The output is
// the same on every run (a seeded generator, no clock, no randomness from outside).
//
//   node bench/generate-corpus.mjs <folder> [--rides N] [--seconds S] [--zip NAME]
//                                  [--format gpx|fit|tcx] [--gzip] [--prefix PATH/]
//
// With --zip the rides go into one ZIP archive NAME in the folder (deflated), written as they are
// made, never held whole. --format writes the same rides as FIT activity files (a lap every ten
// minutes) or TCX documents; --gzip compresses each ride file (".gz" added to its name); --prefix
// puts the rides in a folder (inside the archive): `--zip export.zip --format fit --gzip
// --prefix activities/` is shaped like a Strava account export.
//
// Each ride follows a road-like path (straight stretches, bends, junction turns, heading home in
// its second half) over rolling terrain, with a speed that drops on climbs and rises on descents,
// stops at lights and a café, GPS position noise and barometric elevation noise. Three rides in
// four are written the way Strava exports them (7 decimals); every fourth the way Garmin Connect
// does (exact binary expansions of the coordinates and elevation, milliseconds, other prefixes).
import { closeSync, mkdirSync, openSync, writeFileSync, writeSync } from 'node:fs';
import path from 'node:path';
import { crc32, deflateRawSync, gzipSync } from 'node:zlib';
import { fitActivity } from '../web/scripts/testing/fit-writer.mjs';

function usage() {
  console.error('usage: node bench/generate-corpus.mjs <folder> [--rides N] [--seconds S] [--zip NAME]');
  process.exit(2);
}

const args = process.argv.slice(2);
let folder;
let rides = 200;
let seconds = 7200;
let zipName;
let format = 'gpx';
let gzip = false;
let prefix = '';
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--rides') rides = Number(args[++i]);
  else if (args[i] === '--zip') zipName = args[++i];
  else if (args[i] === '--seconds') seconds = Number(args[++i]);
  else if (args[i] === '--format') format = args[++i];
  else if (args[i] === '--gzip') gzip = true;
  else if (args[i] === '--prefix') prefix = args[++i];
  else if (!folder) folder = args[i];
  else usage();
}
if (!folder || !(rides > 0) || !(seconds > 0) || !['gpx', 'fit', 'tcx'].includes(format)) usage();

// Mulberry32: small, fast, and the same in every JavaScript engine.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    between: (lo, hi) => lo + (hi - lo) * next(),
    int: (lo, hi) => Math.floor(lo + (hi - lo + 1) * next()),
    normal: () => {
      const u = Math.max(next(), 1e-12);
      return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * next());
    },
  };
}

const TOWNS = [
  ['Innsbruck', 47.2692, 11.4041, 580, 140],
  ['Girona', 41.9794, 2.8214, 75, 90],
  ['Utrecht', 52.0907, 5.1214, 5, 4],
  ['Brno', 49.1951, 16.6068, 220, 60],
  ['Annecy', 45.8992, 6.1294, 450, 160],
  ['Freiburg', 47.999, 7.8421, 280, 120],
  ['Verona', 45.4384, 10.9916, 60, 70],
  ['Leuven', 50.8798, 4.7005, 30, 25],
  ['Boulder', 40.015, -105.2705, 1650, 150],
  ['Bath', 51.3811, -2.359, 40, 80],
];
const EARTH_RADIUS = 6371008.8;
const DEG = Math.PI / 180;

function pad(n, width = 2) {
  return String(n).padStart(width, '0');
}

function isoTime(seconds, millis) {
  const d = new Date(seconds * 1000);
  const base = `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}T${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
  return millis ? `${base}.000Z` : `${base}Z`;
}

// The exact decimal expansion of a double, trailing zeros removed ("45.43521383963525295257568359375").
function exact(value, digits) {
  return value.toFixed(digits).replace(/\.?0+$/, '');
}

function ride(index) {
  const r = generator(0x7a1e0000 + index * 7919);
  const [town, lat0, lon0, base, relief] = TOWNS[index % TOWNS.length];
  const garmin = index % 4 === 3;
  const start = Date.UTC(2023, 2, 1) / 1000 + Math.floor(index * 1.8) * 86400 + r.int(5, 16) * 3600 + r.int(0, 3599);
  const hour = new Date(start * 1000).getUTCHours();
  const name = `${hour < 11 ? 'Morning' : hour < 14 ? 'Lunch' : hour < 18 ? 'Afternoon' : 'Evening'} Ride around ${town}`;

  // Terrain: three rolling waves per ride, in metres over a local east/north plane.
  const waves = [0, 1, 2].map((k) => ({
    amplitude: relief * [0.55, 0.3, 0.08][k] * r.between(0.7, 1.3),
    kx: (2 * Math.PI) / (r.between(0.6, 1.4) * [9000, 3500, 800][k]),
    ky: (2 * Math.PI) / (r.between(0.6, 1.4) * [9000, 3500, 800][k]),
    px: r.between(0, 2 * Math.PI),
    py: r.between(0, 2 * Math.PI),
  }));
  const terrain = (x, y) => base + waves.reduce((e, w) => e + w.amplitude * Math.sin(w.kx * x + w.px) * Math.cos(w.ky * y + w.py), 0);

  // Stops: a few traffic lights and, on most rides, one café.
  const stops = [];
  for (let k = r.int(2, 5); k > 0; k--) stops.push([r.int(300, seconds - 300), r.int(15, 60)]);
  if (r.next() < 0.7) stops.push([r.int(seconds * 0.35, seconds * 0.6), r.int(300, 900)]);
  const stoppedAt = (t) => stops.some(([at, length]) => t >= at && t < at + length);

  const flatSpeed = r.between(6.3, 8.6);
  const temperature = r.between(8, 27);
  let x = 0;
  let y = 0;
  let heading = r.between(0, 2 * Math.PI);
  let speed = 0;
  let untilTurn = r.between(150, 2500);
  let noiseX = 0;
  let noiseY = 0;
  let noiseE = 0;
  let hr = 95;
  let slowFor = 0;
  const out = [];
  const samples = [];
  const prefix = garmin ? 'ns3' : 'gpxtpx';
  out.push('<?xml version="1.0" encoding="UTF-8"?>');
  if (garmin) {
    out.push(
      '<gpx creator="Garmin Connect" version="1.1" xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/11.xsd" ' +
        'xmlns:ns3="http://www.garmin.com/xmlschemas/TrackPointExtension/v1" xmlns="http://www.topografix.com/GPX/1/1" ' +
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:ns2="http://www.garmin.com/xmlschemas/GpxExtensions/v3">',
      '  <metadata>',
      '    <link href="connect.garmin.com">',
      '      <text>Garmin Connect</text>',
      '    </link>',
      `    <time>${isoTime(start, true)}</time>`,
      '  </metadata>',
      '  <trk>',
      `    <name>${name}</name>`,
      '    <type>cycling</type>',
      '    <trkseg>',
    );
  } else {
    out.push(
      '<gpx creator="StravaGPX" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" ' +
        'xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd ' +
        'http://www.garmin.com/xmlschemas/GpxExtensions/v3 http://www.garmin.com/xmlschemas/GpxExtensionsv3.xsd ' +
        'http://www.garmin.com/xmlschemas/TrackPointExtension/v1 http://www.garmin.com/xmlschemas/TrackPointExtensionv1.xsd" ' +
        'version="1.1" xmlns="http://www.topografix.com/GPX/1/1" ' +
        'xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1" ' +
        'xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3">',
      ' <metadata>',
      `  <time>${isoTime(start, false)}</time>`,
      ' </metadata>',
      ' <trk>',
      `  <name>${name}</name>`,
      '  <type>1</type>',
      '  <trkseg>',
    );
  }
  const i1 = garmin ? '      ' : '   ';
  const i2 = garmin ? '  ' : ' ';

  for (let t = 0; t < seconds; t++) {
    const stopped = stoppedAt(t);
    // Grade ahead along the heading, from the terrain.
    const ahead = terrain(x + Math.sin(heading) * 5, y + Math.cos(heading) * 5);
    const grade = (ahead - terrain(x, y)) / 5;
    let target = grade > 0 ? flatSpeed / (1 + 11 * grade) : Math.min(flatSpeed * (1 - 7 * grade), 17);
    if (slowFor > 0) {
      target = Math.min(target, 4);
      slowFor--;
    }
    if (stopped) target = 0;
    speed += (target - speed) * (stopped ? 0.5 : 0.18) + (stopped ? 0 : 0.12 * r.normal());
    speed = Math.max(0, speed);
    if (stopped && speed < 0.3) speed = 0;

    // Along the road: a slight wander, bends and junctions at the end of each stretch, and in the
    // second half of the ride the turns lean towards home.
    const step = speed;
    heading += r.normal() * 0.0015 * step;
    untilTurn -= step;
    if (untilTurn <= 0) {
      const kind = r.next();
      let turn = kind < 0.55 ? r.between(5, 25) * DEG : kind < 0.85 ? (Math.PI / 2) : Math.PI / 4;
      if (r.next() < 0.5) turn = -turn;
      if (t > seconds / 2) {
        const home = Math.atan2(-x, -y);
        const off = Math.atan2(Math.sin(home - heading), Math.cos(home - heading));
        turn = 0.6 * off + 0.4 * turn;
      }
      heading += turn;
      if (Math.abs(turn) > 40 * DEG) slowFor = r.int(4, 9);
      untilTurn = r.between(150, 2500);
    }
    x += Math.sin(heading) * step;
    y += Math.cos(heading) * step;

    // Receiver noise: correlated, about 1.5 m in position and 0.4 m in barometric elevation.
    noiseX = 0.9 * noiseX + 0.65 * r.normal();
    noiseY = 0.9 * noiseY + 0.65 * r.normal();
    noiseE = 0.95 * noiseE + 0.12 * r.normal();
    const lat = lat0 + ((y + noiseY) / EARTH_RADIUS) / DEG;
    const lon = lon0 + ((x + noiseX) / (EARTH_RADIUS * Math.cos(lat0 * DEG))) / DEG;
    const ele = terrain(x, y) + noiseE;

    const effort = stopped ? 0 : Math.min(1, Math.max(0, 0.35 + 6 * grade + 0.03 * (speed - flatSpeed)));
    hr += ((stopped ? 92 : 105 + 70 * effort) - hr) * 0.05 + 0.4 * r.normal();
    const coasting = grade < -0.03 && r.next() < 0.8;
    const cadence = stopped || speed < 1 || coasting ? 0 : Math.round(84 + 6 * r.normal() - 20 * Math.max(0, grade));
    const air = temperature + 2 * Math.sin((t / seconds) * Math.PI);
    samples.push({ lat, lon, ele, time: start + t, hr: Math.round(hr), cadence, temperature: air, speed });

    if (garmin) {
      // Garmin stores positions in semicircles (2^31 per 180°) and elevations as float32.
      const semicircle = (deg) => (Math.round((deg * 2 ** 31) / 180) * 180) / 2 ** 31;
      out.push(
        `${i1}<trkpt lat="${exact(semicircle(lat), 40)}" lon="${exact(semicircle(lon), 40)}">`,
        `${i1}${i2}<ele>${exact(Math.fround(ele), 30)}</ele>`,
        `${i1}${i2}<time>${isoTime(start + t, true)}</time>`,
        `${i1}${i2}<extensions>`,
        `${i1}${i2}${i2}<${prefix}:TrackPointExtension>`,
        `${i1}${i2}${i2}${i2}<${prefix}:atemp>${air.toFixed(1)}</${prefix}:atemp>`,
        `${i1}${i2}${i2}${i2}<${prefix}:hr>${Math.round(hr)}</${prefix}:hr>`,
        `${i1}${i2}${i2}${i2}<${prefix}:cad>${cadence}</${prefix}:cad>`,
        `${i1}${i2}${i2}</${prefix}:TrackPointExtension>`,
        `${i1}${i2}</extensions>`,
        `${i1}</trkpt>`,
      );
    } else {
      out.push(
        `${i1}<trkpt lat="${lat.toFixed(7)}" lon="${lon.toFixed(7)}">`,
        `${i1}${i2}<ele>${ele.toFixed(1)}</ele>`,
        `${i1}${i2}<time>${isoTime(start + t, false)}</time>`,
        `${i1}${i2}<extensions>`,
        `${i1}${i2}${i2}<${prefix}:TrackPointExtension>`,
        `${i1}${i2}${i2}${i2}<${prefix}:atemp>${Math.round(air)}</${prefix}:atemp>`,
        `${i1}${i2}${i2}${i2}<${prefix}:hr>${Math.round(hr)}</${prefix}:hr>`,
        `${i1}${i2}${i2}${i2}<${prefix}:cad>${cadence}</${prefix}:cad>`,
        `${i1}${i2}${i2}</${prefix}:TrackPointExtension>`,
        `${i1}${i2}</extensions>`,
        `${i1}</trkpt>`,
      );
    }
  }
  out.push(garmin ? '    </trkseg>' : '  </trkseg>', garmin ? '  </trk>' : ' </trk>', '</gpx>', '');
  return { name, start, samples, gpx: out.join('\n') };
}

// The ride as a TCX activity document, as Garmin Connect exports it, with a lap every ten minutes.
function tcx({ start, samples }) {
  const out = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2" xmlns:ns3="http://www.garmin.com/xmlschemas/ActivityExtension/v2">',
    '  <Activities>',
    '    <Activity Sport="Biking">',
    `      <Id>${isoTime(start, false)}</Id>`,
  ];
  let distance = 0;
  samples.forEach((p, i) => {
    if (i % 600 === 0) {
      if (i > 0) out.push('        </Track>', '      </Lap>');
      out.push(`      <Lap StartTime="${isoTime(p.time, false)}">`, '        <TriggerMethod>Distance</TriggerMethod>', '        <Track>');
    }
    distance += p.speed;
    out.push(
      '          <Trackpoint>',
      `            <Time>${isoTime(p.time, false)}</Time>`,
      '            <Position>',
      `              <LatitudeDegrees>${p.lat.toFixed(7)}</LatitudeDegrees>`,
      `              <LongitudeDegrees>${p.lon.toFixed(7)}</LongitudeDegrees>`,
      '            </Position>',
      `            <AltitudeMeters>${p.ele.toFixed(1)}</AltitudeMeters>`,
      `            <DistanceMeters>${distance.toFixed(1)}</DistanceMeters>`,
      `            <HeartRateBpm><Value>${p.hr}</Value></HeartRateBpm>`,
      `            <Cadence>${p.cadence}</Cadence>`,
      '          </Trackpoint>',
    );
  });
  out.push('        </Track>', '      </Lap>', '    </Activity>', '  </Activities>', '</TrainingCenterDatabase>', '');
  return out.join('\n');
}

function rideFile(index) {
  const made = ride(index);
  if (format === 'fit') return fitActivity(made.samples, { lapEvery: 600 });
  return format === 'tcx' ? tcx(made) : made.gpx;
}

// A ZIP archive written entry by entry: local headers and data as they come, the directory last.
function zipWriter(file) {
  const fd = openSync(file, 'w');
  const directory = [];
  let offset = 0;
  const write = (buffer) => {
    writeSync(fd, buffer);
    offset += buffer.length;
  };
  return {
    add(name, text) {
      const data = Buffer.from(text);
      const packed = deflateRawSync(data, { level: 1 });
      const nameBytes = Buffer.from(name);
      const header = Buffer.alloc(30);
      header.writeUInt32LE(0x04034b50, 0);
      header.writeUInt16LE(20, 4);
      header.writeUInt16LE(0x0800, 6); // names in UTF-8
      header.writeUInt16LE(8, 8);
      header.writeUInt32LE(crc32(data), 14);
      header.writeUInt32LE(packed.length, 18);
      header.writeUInt32LE(data.length, 22);
      header.writeUInt16LE(nameBytes.length, 26);
      const central = Buffer.alloc(46);
      central.writeUInt32LE(0x02014b50, 0);
      central.writeUInt16LE(20, 4);
      central.writeUInt16LE(20, 6);
      header.copy(central, 8, 6, 26);
      central.writeUInt16LE(nameBytes.length, 28);
      central.writeUInt32LE(offset, 42);
      directory.push(central, nameBytes);
      write(header);
      write(nameBytes);
      write(packed);
    },
    close() {
      const start = offset;
      for (const part of directory) write(part);
      const end = Buffer.alloc(22);
      end.writeUInt32LE(0x06054b50, 0);
      end.writeUInt16LE(directory.length / 2, 8);
      end.writeUInt16LE(directory.length / 2, 10);
      end.writeUInt32LE(offset - start, 12);
      end.writeUInt32LE(start, 16);
      write(end);
      closeSync(fd);
    },
  };
}

mkdirSync(folder, { recursive: true });
const zip = zipName ? zipWriter(path.join(folder, zipName)) : undefined;
let bytes = 0;
for (let i = 0; i < rides; i++) {
  const made = rideFile(i);
  const text = gzip ? gzipSync(made) : made;
  const name = `${prefix}ride-${pad(i + 1, rides > 999 ? 4 : 3)}.${format}${gzip ? '.gz' : ''}`;
  if (zip) zip.add(name, text);
  else {
    mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    writeFileSync(path.join(folder, name), text);
  }
  bytes += Buffer.byteLength(text);
}
zip?.close();
console.log(`${rides} rides, ${rides * seconds} points, ${(bytes / 1e6).toFixed(1)} MB in ${zip ? path.join(folder, zipName) : folder}`);
