// Writes FIT activity files as bike computers record them, for the benchmark corpus and the
// tests: a file id, a timer start, one record per point (time, position in semicircles, enhanced
// altitude, distance, speed, heart rate, cadence, temperature), a lap every `lapEvery` points, a
// timer stop and start around each pause, then a timer stop, a session and the activity, with a
// header and checksum that match.
//
//   fitActivity(points, { pauses, lapEvery }) -> Uint8Array
//
// `points`: { lat, lon, ele, time (Unix seconds), hr?, cadence?, temperature? }; a point without
// a position (lat NaN) is written as a record whose position is the invalid value, as indoor rides
// are. `pauses`: indices of points before which the timer stopped and started again.

const FIT_EPOCH = 631065600; // 1989-12-31T00:00:00Z
const CRC_TABLE = [0x0000, 0xcc01, 0xd801, 0x1400, 0xf001, 0x3c00, 0x2800, 0xe401, 0xa001, 0x6c00, 0x7800, 0xb401, 0x5000, 0x9c01, 0x8801, 0x4400];

export function fitCrc(bytes, crc = 0) {
  for (const byte of bytes) {
    let tmp = CRC_TABLE[crc & 0xf];
    crc = ((crc >> 4) & 0x0fff) ^ tmp ^ CRC_TABLE[byte & 0xf];
    tmp = CRC_TABLE[crc & 0xf];
    crc = ((crc >> 4) & 0x0fff) ^ tmp ^ CRC_TABLE[(byte >> 4) & 0xf];
  }
  return crc;
}

// Base types by field width: uint8, uint16, uint32; sint32 for positions.
const UINT = { 1: 0x02, 2: 0x84, 4: 0x86 };
const SINT32 = 0x85;

// Messages: [global number, fields [number, width, base type]]
const FILE_ID = [0, [[0, 1, 0x00], [1, 2, UINT[2]], [4, 4, UINT[4]]]];
const EVENT = [21, [[253, 4, UINT[4]], [0, 1, 0x00], [1, 1, 0x00]]];
const RECORD = [20, [[253, 4, UINT[4]], [0, 4, SINT32], [1, 4, SINT32], [78, 4, UINT[4]], [5, 4, UINT[4]], [73, 4, UINT[4]], [3, 1, UINT[1]], [4, 1, UINT[1]], [13, 1, 0x01]]];
const LAP = [19, [[253, 4, UINT[4]], [2, 4, UINT[4]], [254, 2, UINT[2]]]];
const SESSION = [18, [[253, 4, UINT[4]], [2, 4, UINT[4]], [5, 1, 0x00]]];
const ACTIVITY = [34, [[253, 4, UINT[4]], [1, 2, UINT[2]]]];

class Bytes {
  constructor() {
    this.buffer = new Uint8Array(1 << 16);
    this.length = 0;
  }
  push(...values) {
    if (this.length + values.length > this.buffer.length) {
      const grown = new Uint8Array(this.buffer.length * 2 + values.length);
      grown.set(this.buffer.subarray(0, this.length));
      this.buffer = grown;
    }
    for (const v of values) this.buffer[this.length++] = v;
  }
  // Little-endian; negative values as two's complement.
  int(value, width) {
    const u = Math.trunc(value) >>> 0;
    for (let i = 0; i < width; i++) this.push((u >>> (8 * i)) & 0xff);
  }
}

const semicircles = (degrees) => (Number.isNaN(degrees) ? 0x7fffffff : Math.round((degrees * 2 ** 31) / 180));
const orInvalid = (value, width, scale = 1, offset = 0) =>
  value === undefined || Number.isNaN(value) ? 2 ** (8 * width) - 1 : Math.round((value + offset) * scale);

export function fitActivity(points, { pauses = [], lapEvery = 0 } = {}) {
  const data = new Bytes();
  const locals = new Map();
  const message = (definition, values) => {
    const [global, fields] = definition;
    let local = locals.get(global);
    if (local === undefined) {
      local = locals.size;
      locals.set(global, local);
      data.push(0x40 | local, 0, 0, global & 0xff, global >> 8, fields.length);
      for (const [number, width, type] of fields) data.push(number, width, type);
    }
    data.push(local);
    fields.forEach(([, width], i) => data.int(values[i], width));
  };
  const fitTime = (unix) => unix - FIT_EPOCH;
  const first = points[0]?.time ?? FIT_EPOCH;
  const last = points.at(-1)?.time ?? FIT_EPOCH;
  message(FILE_ID, [4, 1, fitTime(first)]);
  message(EVENT, [fitTime(first), 0, 0]);
  const pauseAt = new Set(pauses);
  let distance = 0;
  for (let i = 0; i < points.length; i++) {
    const p = points[i];
    if (pauseAt.has(i)) {
      message(EVENT, [fitTime(points[i - 1].time), 0, 4]);
      message(EVENT, [fitTime(p.time), 0, 0]);
    }
    if (lapEvery > 0 && i > 0 && i % lapEvery === 0) message(LAP, [fitTime(p.time), fitTime(points[i - lapEvery].time), i / lapEvery - 1]);
    const speed = p.speed ?? 0;
    distance += speed;
    message(RECORD, [
      fitTime(p.time),
      semicircles(p.lat),
      semicircles(p.lon),
      orInvalid(p.ele, 4, 5, 500),
      Math.round(distance * 100),
      Math.round(speed * 1000),
      orInvalid(p.hr, 1),
      orInvalid(p.cadence, 1),
      Math.round(p.temperature ?? 20) & 0xff,
    ]);
  }
  message(EVENT, [fitTime(last), 0, 4]);
  message(SESSION, [fitTime(last), fitTime(first), 2]);
  message(ACTIVITY, [fitTime(last), 1]);

  const body = data.buffer.subarray(0, data.length);
  const file = new Uint8Array(14 + body.length + 2);
  const view = new DataView(file.buffer);
  file.set([14, 0x20], 0);
  view.setUint16(2, 2132, true);
  view.setUint32(4, body.length, true);
  file.set([0x2e, 0x46, 0x49, 0x54], 8);
  view.setUint16(12, fitCrc(file.subarray(0, 12)), true);
  file.set(body, 14);
  view.setUint16(14 + body.length, fitCrc(file.subarray(0, 14 + body.length)), true);
  return file;
}
