// The chord display at the top of the score area: the chord's name and its inversion line.

import { chordDisplayName } from '../theory/chord-spelling.js';
import { announce } from './access.js';
import { onLanguageChange, t } from './i18n.js';

const INVERSION_TEXT_KEYS = Object.freeze(['rootPos', 'inv1', 'inv2', 'inv3']);

// The inversion on screen, kept to rewrite its line in another language.
let shownInversion = 0;

function writeInversionLine() {
  const key = INVERSION_TEXT_KEYS[shownInversion] ?? INVERSION_TEXT_KEYS[0];
  document.getElementById('chordInversion').textContent = t(key);
}

/** Also read out by screen readers: the name, then the inversion. */
export function showChordTitle(root, quality, inversion) {
  shownInversion = inversion;
  const name = chordDisplayName(root, quality);
  document.getElementById('chordName').textContent = name;
  writeInversionLine();
  announce(`${name}, ${document.getElementById('chordInversion').textContent}`);
}

onLanguageChange(writeInversionLine);
