#!/usr/bin/env node
// Rewrites an 8-bit PNG (RGBA or RGB, as rsvg-convert writes it) as an 8-bit grey + alpha PNG
// (colour type 4). Used for the footer logo, which is black line art on transparency:
// grey + alpha keeps every pixel exactly and halves the raw data.
//
//   node tools/png-to-grey-alpha.mjs <input.png> <output.png>
//
// The conversion refuses to drop information: a pixel whose red, green and blue differ
// is an error, not a silent average. The output is written to a temporary file and
// renamed into place, so a failed run leaves the old output untouched.

import { readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { deflateSync, inflateSync } from 'node:zlib';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const COLOUR_TYPE_GREY_ALPHA = 4;
// Bytes per pixel of the 8-bit colour types this tool reads: grey, RGB, grey + alpha,
// RGBA. rsvg-convert writes RGBA, or RGB when the picture has no transparency.
const BYTES_PER_PIXEL = Object.freeze({ 0: 1, 2: 3, 4: 2, 6: 4 });

const CRC_TABLE = Object.freeze(
  Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  }),
);

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function readChunks(png) {
  if (png.length < PNG_SIGNATURE.length || !png.subarray(0, 8).equals(PNG_SIGNATURE)) {
    throw new Error('not a PNG file (bad signature)');
  }
  const chunks = [];
  let at = PNG_SIGNATURE.length;
  while (at < png.length) {
    if (at + 12 > png.length) throw new Error('truncated chunk header');
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const end = at + 12 + length;
    if (end > png.length) throw new Error(`truncated ${type} chunk`);
    const data = png.subarray(at + 8, at + 8 + length);
    const stored = png.readUInt32BE(at + 8 + length);
    if (crc32(png.subarray(at + 4, at + 8 + length)) !== stored) {
      throw new Error(`CRC mismatch in ${type} chunk`);
    }
    chunks.push({ type, data });
    at = end;
    if (type === 'IEND') break;
  }
  if (chunks[0]?.type !== 'IHDR') throw new Error('IHDR is not the first chunk');
  if (chunks.at(-1).type !== 'IEND') throw new Error('missing IEND chunk');
  return chunks;
}

function paeth(left, up, upLeft) {
  const p = left + up - upLeft;
  const pa = Math.abs(p - left);
  const pb = Math.abs(p - up);
  const pc = Math.abs(p - upLeft);
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? up : upLeft;
}

// The five row filters predict a byte from its left, upper and upper-left neighbours;
// null marks a filter type that does not exist.
function predict(filter, left, up, upLeft) {
  switch (filter) {
    case 0: return 0;
    case 1: return left;
    case 2: return up;
    case 3: return (left + up) >> 1;
    case 4: return paeth(left, up, upLeft);
    default: return null;
  }
}

// Reverses the per-row filters; `bpp` is bytes per pixel.
function unfilter(raw, width, height, bpp) {
  const stride = width * bpp;
  if (raw.length !== height * (stride + 1)) {
    throw new Error(`image data is ${raw.length} bytes, expected ${height * (stride + 1)}`);
  }
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const src = y * (stride + 1) + 1;
    const row = y * stride;
    const prev = row - stride;
    for (let x = 0; x < stride; x += 1) {
      const left = x >= bpp ? out[row + x - bpp] : 0;
      const up = y > 0 ? out[prev + x] : 0;
      const upLeft = y > 0 && x >= bpp ? out[prev + x - bpp] : 0;
      const predictor = predict(filter, left, up, upLeft);
      if (predictor === null) throw new Error(`unknown filter type ${filter} in row ${y}`);
      out[row + x] = (raw[src + x] + predictor) & 0xff;
    }
  }
  return out;
}

function expandToRgba(pixels, colourType, count) {
  const bpp = BYTES_PER_PIXEL[colourType];
  const rgba = Buffer.alloc(count * 4);
  for (let i = 0; i < count; i += 1) {
    const p = pixels.subarray(i * bpp, i * bpp + bpp);
    const [r, g, b] = bpp >= 3 ? p : [p[0], p[0], p[0]];
    const a = bpp === 2 || bpp === 4 ? p[bpp - 1] : 255;
    rgba.set([r, g, b, a], i * 4);
  }
  return rgba;
}

/** Decodes a non-interlaced 8-bit grey, RGB, grey + alpha or RGBA PNG into { width, height, rgba }. */
export function decodePng(png) {
  const chunks = readChunks(png);
  const header = chunks[0].data;
  if (header.length !== 13) throw new Error('IHDR has the wrong length');
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  const [bitDepth, colourType, compression, filterMethod, interlace] = header.subarray(8);
  if (width === 0 || height === 0) throw new Error('image has no pixels');
  if (bitDepth !== 8 || !(colourType in BYTES_PER_PIXEL)) {
    throw new Error(`expected 8 bits per channel without a palette, got colour type ${colourType} at ${bitDepth} bits`);
  }
  if (compression !== 0 || filterMethod !== 0) throw new Error('unknown compression or filter method');
  if (interlace !== 0) throw new Error('interlaced images are not supported');
  const idat = Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data));
  if (idat.length === 0) throw new Error('no IDAT chunk');
  let raw;
  try {
    raw = inflateSync(idat);
  } catch (error) {
    throw new Error(`image data does not inflate: ${error.message}`);
  }
  const pixels = unfilter(raw, width, height, BYTES_PER_PIXEL[colourType]);
  return { width, height, rgba: expandToRgba(pixels, colourType, width * height) };
}

/** Turns RGBA pixels into grey + alpha pixels; throws on the first coloured pixel. */
export function rgbaToGreyAlpha({ width, height, rgba }) {
  const greyAlpha = Buffer.alloc(width * height * 2);
  for (let i = 0; i < width * height; i += 1) {
    const [r, g, b, a] = rgba.subarray(i * 4, i * 4 + 4);
    if (a !== 0 && (r !== g || g !== b)) {
      throw new Error(`pixel (${i % width}, ${Math.floor(i / width)}) is coloured (${r}, ${g}, ${b}); only grey images convert without loss`);
    }
    greyAlpha[i * 2] = a === 0 ? 0 : r;
    greyAlpha[i * 2 + 1] = a;
  }
  return greyAlpha;
}

function chunk(type, data) {
  const typeAndData = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typeAndData));
  return Buffer.concat([length, typeAndData, crc]);
}

// Filters each row with whichever of the five filters gives the smallest sum of
// absolute values, the usual heuristic for good deflate results.
function filterRows(pixels, width, height, bpp) {
  const stride = width * bpp;
  const out = Buffer.alloc(height * (stride + 1));
  const candidate = Buffer.alloc(stride);
  for (let y = 0; y < height; y += 1) {
    const row = y * stride;
    let bestScore = Infinity;
    for (let filter = 0; filter <= 4; filter += 1) {
      let score = 0;
      for (let x = 0; x < stride; x += 1) {
        const left = x >= bpp ? pixels[row + x - bpp] : 0;
        const up = y > 0 ? pixels[row - stride + x] : 0;
        const upLeft = y > 0 && x >= bpp ? pixels[row - stride + x - bpp] : 0;
        const value = (pixels[row + x] - predict(filter, left, up, upLeft)) & 0xff;
        candidate[x] = value;
        score += value < 128 ? value : 256 - value;
      }
      if (score < bestScore) {
        bestScore = score;
        out[y * (stride + 1)] = filter;
        candidate.copy(out, y * (stride + 1) + 1);
      }
    }
  }
  return out;
}

/** Encodes grey + alpha pixels as an 8-bit colour-type-4 PNG. */
export function encodeGreyAlphaPng(width, height, greyAlpha) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, COLOUR_TYPE_GREY_ALPHA, 0, 0, 0], 8);
  const data = deflateSync(filterRows(greyAlpha, width, height, 2), { level: 9 });
  return Buffer.concat([
    PNG_SIGNATURE,
    chunk('IHDR', header),
    chunk('IDAT', data),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function main(args) {
  if (args.length !== 2) {
    process.stderr.write('usage: node tools/png-to-grey-alpha.mjs <input.png> <output.png>\n');
    return 2;
  }
  const [input, output] = args;
  let png;
  try {
    const image = decodePng(readFileSync(input));
    png = encodeGreyAlphaPng(image.width, image.height, rgbaToGreyAlpha(image));
  } catch (error) {
    process.stderr.write(`png-to-grey-alpha: ${input}: ${error.message}\n`);
    return 1;
  }
  const temporary = `${output}.tmp-${process.pid}`;
  try {
    writeFileSync(temporary, png);
    renameSync(temporary, output);
  } catch (error) {
    rmSync(temporary, { force: true });
    process.stderr.write(`png-to-grey-alpha: ${output}: cannot write (${error.code ?? error.message})\n`);
    return 1;
  }
  return 0;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  process.exitCode = main(process.argv.slice(2));
}
