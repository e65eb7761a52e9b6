// Writes the C++ tables of the page's root, chord-quality and voicing-type ids, taken from
// the theory modules themselves, so the practice record accepts exactly what the page sends.
// Usage: node tools/chord-ids.mjs <output header>
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

import { QUALITY_IDS } from '../ui/theory/chords.js';
import { ROOTS_ARRAY } from '../ui/theory/notes.js';
import { VOICING_TYPE_IDS } from '../ui/theory/voicings.js';

const ID = /^[A-Za-z0-9_]{1,16}$/;

function table(name, ids) {
  for (const id of ids) {
    if (!ID.test(id)) {
      throw new Error(`${name}: id ${JSON.stringify(id)} is not 1 to 16 letters, digits or _`);
    }
  }
  if (new Set(ids).size !== ids.length) {
    throw new Error(`${name}: an id appears twice`);
  }
  const items = ids.map((id) => `    "${id}",\n`).join('');
  return `inline constexpr std::array<std::string_view, ${ids.length}> ${name} = {\n${items}};\n`;
}

const [output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node tools/chord-ids.mjs <output header>');
  process.exit(2);
}
const header =
  '// Written by tools/chord-ids.mjs from ui/theory/notes.js, chords.js and voicings.js.\n' +
  '#pragma once\n\n#include <array>\n#include <string_view>\n\n' +
  'namespace keyvane::practice {\n\n' +
  table('kRootIds', ROOTS_ARRAY) +
  '\n' +
  table('kQualityIds', QUALITY_IDS) +
  '\n' +
  table('kVoicingTypeIds', VOICING_TYPE_IDS) +
  '\n}  // namespace keyvane::practice\n';
await mkdir(path.dirname(output), { recursive: true });
await writeFile(output, header);
