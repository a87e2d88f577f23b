// Just enough PNG for comparing screenshots: 8-bit, non-interlaced images of every colour type
// in, RGBA out.
import { inflateSync, deflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

// { width, height, data: RGBA bytes, row by row }
export function decodePng(bytes) {
  if (!bytes.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG');
  let width = 0, height = 0, depth = 0, type = 0, interlace = 0, palette = null, alpha = null;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      depth = body[8]; type = body[9]; interlace = body[12];
    } else if (kind === 'PLTE') palette = body;
    else if (kind === 'tRNS') alpha = body;
    else if (kind === 'IDAT') idat.push(body);
    else if (kind === 'IEND') break;
    at += 12 + length;
  }
  if (depth !== 8 || interlace !== 0 || !(type in CHANNELS))
    throw new Error(`PNG of depth ${depth}, colour type ${type}, interlace ${interlace} is not supported`);
  const channels = CHANNELS[type];
  const stride = width * channels;
  const raw = inflateSync(Buffer.concat(idat));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0, b = up[i], c = i >= channels ? up[i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = (src[i] + p) & 255;
    }
  }
  const data = Buffer.alloc(width * height * 4);
  for (let i = 0, o = 0; i < rows.length; i += channels, o += 4) {
    if (type === 3) {
      const k = rows[i];
      data[o] = palette[3 * k]; data[o + 1] = palette[3 * k + 1]; data[o + 2] = palette[3 * k + 2];
      data[o + 3] = alpha && k < alpha.length ? alpha[k] : 255;
    } else if (channels <= 2) {
      data[o] = data[o + 1] = data[o + 2] = rows[i];
      data[o + 3] = channels === 2 ? rows[i + 1] : 255;
    } else {
      data[o] = rows[i]; data[o + 1] = rows[i + 1]; data[o + 2] = rows[i + 2];
      data[o + 3] = channels === 4 ? rows[i + 3] : 255;
    }
  }
  return { width, height, data };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(kind, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(kind, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

export function encodePng({ width, height, data }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; header[9] = 6;
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) data.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([SIGNATURE, chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// The colour at (x, y) as 'rrggbb'.
export function pixelHex(image, x, y) {
  const o = (y * image.width + x) * 4;
  return [0, 1, 2].map((c) => image.data[o + c].toString(16).padStart(2, '0')).join('');
}

// The share of pixels whose colour is none of `hexes`.
export function shareNotColour(image, ...hexes) {
  let other = 0;
  for (let y = 0; y < image.height; y++)
    for (let x = 0; x < image.width; x++) if (!hexes.includes(pixelHex(image, x, y))) other++;
  return other / (image.width * image.height);
}

// Where the pixels whose colour is not `hex` lie: their box {left, top, right, bottom} (null
// when there is none), and the share of the pixels at least `margin` from the edges that are
// `hex`.
export function extentNotColour(image, hex, margin = 0) {
  let box = null, same = 0;
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      if (pixelHex(image, x, y) === hex) {
        if (x >= margin && y >= margin && x < image.width - margin && y < image.height - margin) same++;
        continue;
      }
      if (!box) box = { left: x, top: y, right: x, bottom: y };
      box.left = Math.min(box.left, x); box.right = Math.max(box.right, x); box.bottom = y;
    }
  }
  return { box, share: same / ((image.width - 2 * margin) * (image.height - 2 * margin)) };
}
