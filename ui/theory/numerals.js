// A progression written as Roman numerals, each followed by its chord quality
// ("iimin7 V7 IMaj7", "♭IIMaj7 I6/9"), turned into the steps the built-in templates are
// made of: semitones above the tonic, a quality id and the label shown for the step.

import { QUALITY_IDS, QUALITY_LABELS } from './chords.js';

export const MAX_CHORDS = 32;

// Longest first, so "VII" is not read as "V" followed by "II".
const NUMERALS = Object.freeze([
  ['VII', 11],
  ['III', 4],
  ['VI', 9],
  ['IV', 5],
  ['II', 2],
  ['V', 7],
  ['I', 0],
]);

const ACCIDENTALS = Object.freeze({
  '\u266D': -1,
  b: -1,
  '\u266F': 1,
  '#': 1,
});
const ACCIDENTAL_SIGNS = Object.freeze({ [-1]: '\u266D', 1: '\u266F' });

const plainSigns = (text) => text.replaceAll('\u266D', 'b').replaceAll('\u266F', '#');

// The shorthand jazz players write for each quality, besides its id and the page's label.
// Case matters: M7 is major, m7 minor.
export const QUALITY_SHORTHANDS = Object.freeze({
  maj7: Object.freeze(['\u03947', '\u0394', '^7', 'M7', 'ma7', 'maj7']),
  min7: Object.freeze(['m7', '-7', 'mi7']),
  dom7: Object.freeze([]),
  dim7: Object.freeze(['\u00B07', 'o7', '\u00B0']),
  min7b5: Object.freeze(['\u00F87', '\u00F8', 'm7b5', '-7b5', 'mi7b5', 'min7b5']),
  maj9: Object.freeze(['\u03949', '^9', 'M9', 'ma9', 'maj9']),
  min9: Object.freeze(['m9', '-9', 'mi9']),
  dom9: Object.freeze([]),
  dom11: Object.freeze([]),
  min11: Object.freeze(['-11', 'mi11', 'min11']),
  dom13: Object.freeze([]),
  min13: Object.freeze(['-13', 'mi13', 'min13']),
  alt: Object.freeze(['alt']),
  sus4: Object.freeze(['7sus', 'sus4', 'sus']),
  aug7: Object.freeze(['+7', '7+', '7#5', 'aug7']),
  maj6: Object.freeze(['M6', 'maj6']),
  min6: Object.freeze(['-6', 'mi6', 'min6']),
  minmaj7: Object.freeze([
    'm\u03947',
    '-\u03947',
    'm^7',
    '-^7',
    'mM7',
    'mmaj7',
    'm(maj7)',
    'minmaj7',
  ]),
  dom7b9: Object.freeze([]),
  dom7s9: Object.freeze([]),
  dom7s11: Object.freeze([]),
  maj7s11: Object.freeze(['\u03947\u266F11', '\u03947#11', '^7#11', 'M7#11', 'maj7#11']),
  69: Object.freeze(['69', '6/9']),
  m69: Object.freeze(['-6/9', 'm69', 'mi6/9']),
  sus2: Object.freeze(['sus2']),
  add9: Object.freeze([]),
});

// Written quality -> id: the id itself, the page's label, the label with plain b and # for
// keyboards without the music signs, and the shorthands.
export const QUALITY_SPELLINGS = Object.freeze(
  Object.fromEntries(
    QUALITY_IDS.flatMap((id) => [
      [id, id],
      [QUALITY_LABELS[id], id],
      [plainSigns(QUALITY_LABELS[id]), id],
      ...QUALITY_SHORTHANDS[id].map((written) => [written, id]),
    ]),
  ),
);

/** "Maj7 (Δ7 ^7 M7)": each quality as the page writes it, with the shorthands it also reads. */
export const QUALITY_HINT = Object.freeze(
  QUALITY_IDS.map((id) => {
    const others = QUALITY_SHORTHANDS[id].filter(
      (written) => written !== QUALITY_LABELS[id] && written !== id,
    );
    return others.length ? `${QUALITY_LABELS[id]} (${others.join(' ')})` : QUALITY_LABELS[id];
  }),
);

const failure = (key, details = {}) =>
  Object.freeze({ ok: false, error: Object.freeze({ key, ...details }) });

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
  if (!Object.hasOwn(QUALITY_SPELLINGS, written))
    return failure('unknownQuality', { token: written, chord });
  const step = Object.freeze({
    semi: (numeral.semi + shift + 12) % 12,
    quality: QUALITY_SPELLINGS[written],
    label,
  });
  return { ok: true, step };
}

// A bar holds one chord for the whole bar or two for half of it each.
export const MAX_CHORDS_IN_BAR = 2;
export const BAR_LINE = '|';

/**
 * `text` -> { ok: true, steps, bars } or { ok: false, error }, where error has a text key and the
 * bad token with its chord number (counted from 1): { key: 'unknownQuality', token: 'maj13',
 * chord: 3 }. Chords are separated by white space. Written with bar lines ("| ii-7 V7 | IΔ7 |")
 * the chords also come as `bars`, each a list of one or two steps; without any, `bars` is null
 * and the chords keep the page's "Bars per chord".
 */
export function parseNumerals(text) {
  const written = String(text);
  const barred = written.includes(BAR_LINE);
  // Bar lines at either end are how players close a line; they add no empty bar.
  const barTexts = barred
    ? written.trim().replace(/^\|/, '').replace(/\|$/, '').split(BAR_LINE)
    : [written];
  const barTokens = barTexts.map((bar) => bar.split(/\s+/).filter(Boolean));
  const count = barTokens.flat().length;
  if (!count) return failure('noChords');
  if (count > MAX_CHORDS) return failure('tooManyChords', { max: MAX_CHORDS });
  const steps = [];
  const bars = [];
  for (const [index, tokens] of barTokens.entries()) {
    if (barred && !tokens.length) return failure('emptyBar', { bar: index + 1 });
    if (barred && tokens.length > MAX_CHORDS_IN_BAR)
      return failure('barTooFull', { bar: index + 1, max: MAX_CHORDS_IN_BAR });
    const bar = [];
    for (const token of tokens) {
      const parsed = parseChord(token, steps.length + 1);
      if (!parsed.ok) return parsed;
      steps.push(parsed.step);
      bar.push(parsed.step);
    }
    bars.push(Object.freeze(bar));
  }
  return Object.freeze({
    ok: true,
    steps: Object.freeze(steps),
    bars: barred ? Object.freeze(bars) : null,
  });
}
