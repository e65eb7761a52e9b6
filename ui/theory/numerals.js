// A progression written as Roman numerals, each followed by its chord quality
// ("iimin7 V7 IMaj7", "♭IIMaj7 I6/9"), turned into the steps the built-in templates are
// made of: semitones above the tonic, a quality id and the label shown for the step.

import { QUALITY_IDS, QUALITY_LABELS } from './chords.js';

export const MAX_CHORDS = 32;

// Longest first, so "VII" is not read as "V" followed by "II".
const NUMERALS = Object.freeze([
  ['VII', 11], ['III', 4], ['VI', 9], ['IV', 5], ['II', 2], ['V', 7], ['I', 0],
]);

const ACCIDENTALS = Object.freeze({
  '\u266D': -1, b: -1,
  '\u266F': 1, '#': 1,
});
const ACCIDENTAL_SIGNS = Object.freeze({ [-1]: '\u266D', 1: '\u266F' });

const plainSigns = (text) => text.replaceAll('\u266D', 'b').replaceAll('\u266F', '#');

// Written quality -> id: the id itself, the page's label, and the label with plain b and #
// for keyboards without the music signs.
export const QUALITY_SPELLINGS = Object.freeze(
  Object.fromEntries(
    QUALITY_IDS.flatMap((id) => [
      [id, id],
      [QUALITY_LABELS[id], id],
      [plainSigns(QUALITY_LABELS[id]), id],
    ]),
  ),
);

const failure = (key, details = {}) => Object.freeze({ ok: false, error: Object.freeze({ key, ...details }) });

/** The numeral at the start of `text` (any case) with its semitones, or null. */
function leadingNumeral(text) {
  const upper = text.toUpperCase();
  for (const [numeral, semi] of NUMERALS) {
    if (upper.startsWith(numeral)) return { written: text.slice(0, numeral.length), semi };
  }
  return null;
}

function parseChord(token, chord) {
  const shift = Object.hasOwn(ACCIDENTALS, token[0]) ? ACCIDENTALS[token[0]] : 0;
  const afterAccidental = shift ? token.slice(1) : token;
  const numeral = leadingNumeral(afterAccidental);
  if (!numeral) return failure('unknownNumeral', { token, chord });
  const label = (shift ? ACCIDENTAL_SIGNS[shift] : '') + numeral.written;
  const written = afterAccidental.slice(numeral.written.length);
  if (!written) return failure('missingQuality', { token: label, chord });
  if (!Object.hasOwn(QUALITY_SPELLINGS, written)) return failure('unknownQuality', { token: written, chord });
  const step = Object.freeze({ semi: (numeral.semi + shift + 12) % 12, quality: QUALITY_SPELLINGS[written], label });
  return { ok: true, step };
}

/**
 * `text` -> { ok: true, steps } or { ok: false, error }, where error has a text key and the
 * bad token with its chord number (counted from 1): { key: 'unknownQuality', token: 'maj13',
 * chord: 3 }. Chords are separated by white space.
 */
export function parseNumerals(text) {
  const tokens = String(text).split(/\s+/).filter(Boolean);
  if (!tokens.length) return failure('noChords');
  if (tokens.length > MAX_CHORDS) return failure('tooManyChords', { max: MAX_CHORDS });
  const steps = [];
  for (const [index, token] of tokens.entries()) {
    const parsed = parseChord(token, index + 1);
    if (!parsed.ok) return parsed;
    steps.push(parsed.step);
  }
  return Object.freeze({ ok: true, steps: Object.freeze(steps) });
}
