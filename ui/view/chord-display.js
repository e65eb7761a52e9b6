// The chord display at the top of the score area: the chord's name and its inversion line,
// which names the voicing when it is not today's close one.

import { chordDisplayName } from '../theory/chord-spelling.js';
import { announce } from './access.js';
import { onLanguageChange, t } from './i18n.js';

const INVERSION_TEXT_KEYS = Object.freeze(['rootPos', 'inv1', 'inv2', 'inv3']);
// What each variant of the types without inversions is, by the type drawn.
const VARIANT_TEXT_KEYS = Object.freeze({
  shell: Object.freeze(['shellThirdSeventh', 'shellSeventhThird']),
  twoHanded: Object.freeze(['leftRootSeventh', 'leftRootThirdSeventh']),
});

// The inversion and voicing on screen, kept to rewrite the line in another language.
let shownInversion = 0;
let shownVoicing = null;

const fill = (text, values) =>
  text.replace(/\{(\w+)\}/g, (_, name) => String(values[name] ?? `{${name}}`));

/** The line's text: the inversion of a close voicing, else the voicing and its variant. */
export function inversionLine(inversion, voicing, translate = t) {
  const inversionText = translate(INVERSION_TEXT_KEYS[inversion] ?? INVERSION_TEXT_KEYS[0]);
  if (!voicing || (voicing.type === 'close' && !voicing.fellBackFrom)) return inversionText;
  let name = translate(voicing.type);
  if (voicing.fellBackFrom)
    name = fill(translate('voicingFallback'), {
      type: name,
      asked: translate(voicing.fellBackFrom),
    });
  if (voicing.type === 'close' || voicing.type === 'drop2') return `${name} · ${inversionText}`;
  const variantKeys = VARIANT_TEXT_KEYS[voicing.type];
  return variantKeys ? `${name} · ${translate(variantKeys[voicing.variant])}` : name;
}

function writeInversionLine() {
  document.getElementById('chordInversion').textContent = inversionLine(
    shownInversion,
    shownVoicing,
  );
}

/** Also read out by screen readers: the name, then the inversion line. */
export function showChordTitle(root, quality, inversion, voicing = null) {
  shownInversion = inversion;
  shownVoicing = voicing;
  const name = chordDisplayName(root, quality);
  document.getElementById('chordName').textContent = name;
  writeInversionLine();
  announce(`${name}, ${document.getElementById('chordInversion').textContent}`);
}

onLanguageChange(writeInversionLine);
