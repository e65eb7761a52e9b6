// Writes a Windows icon file (.ico) from square RGBA PNG images, one entry per image, each
// stored as the PNG itself (Windows reads PNG entries since Vista).
// Usage: node tools/write-ico.mjs <out.ico> <image.png>...
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const HEADER_BYTES = 6;
const ENTRY_BYTES = 16;
const RGBA = 6;

// Width, height and bits per pixel from the PNG's IHDR chunk, which always comes first.
function pngFacts(file, bytes) {
  if (bytes.length < 33 || !bytes.subarray(0, 8).equals(PNG_SIGNATURE)) {
    throw new Error(`${file}: not a PNG image`);
  }
  if (bytes.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error(`${file}: no IHDR chunk at the start`);
  }
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const bitDepth = bytes[24];
  const colourType = bytes[25];
  if (width !== height || width < 1 || width > 256) {
    throw new Error(`${file}: ${width} x ${height}, an icon is square and at most 256 pixels`);
  }
  if (bitDepth !== 8 || colourType !== RGBA) {
    throw new Error(`${file}: 8-bit RGBA expected (32-bit colour)`);
  }
  return { width, height, bitsPerPixel: 32 };
}

function icoFrom(images) {
  const sorted = [...images].sort((a, b) => a.facts.width - b.facts.width);
  const header = Buffer.alloc(HEADER_BYTES + ENTRY_BYTES * sorted.length);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(1, 2); // 1 = icon
  header.writeUInt16LE(sorted.length, 4);
  let offset = header.length;
  sorted.forEach(({ facts, bytes }, index) => {
    const entry = HEADER_BYTES + ENTRY_BYTES * index;
    header[entry] = facts.width % 256; // 256 is written as 0
    header[entry + 1] = facts.height % 256;
    header[entry + 2] = 0; // no palette
    header[entry + 3] = 0;
    header.writeUInt16LE(1, entry + 4); // planes
    header.writeUInt16LE(facts.bitsPerPixel, entry + 6);
    header.writeUInt32LE(bytes.length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += bytes.length;
  });
  return Buffer.concat([header, ...sorted.map(({ bytes }) => bytes)]);
}

const [output, ...inputs] = process.argv.slice(2);
if (!output || inputs.length === 0) {
  console.error('usage: node tools/write-ico.mjs <out.ico> <image.png>...');
  process.exit(2);
}
try {
  const images = inputs.map((file) => {
    const bytes = readFileSync(file);
    return { facts: pngFacts(file, bytes), bytes };
  });
  mkdirSync(path.dirname(output), { recursive: true });
  writeFileSync(output, icoFrom(images));
} catch (error) {
  console.error(`write-ico: ${error.message}`);
  process.exit(1);
}
