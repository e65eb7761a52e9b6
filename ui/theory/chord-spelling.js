// Chord tones as musicians write them: each tone on the letter of its degree (the third two
// letters above the root, the seventh six above, the ninth one above, ...), so C7 has B♭
// and C7♯9 has D♯. No tone ever needs two signs:
//
//   1. A minor chord on D♭, G♭ or A♭ is written without a signature and named from its sharp
//      root: C♯, F♯, G♯ (so G♭min7 is F♯min7: F♯ A C♯ E).
//   2. Otherwise the chord is written from its root as named, unless its third (or second
//      or fourth) or fifth would then need a double sign; a black-key root then takes its
//      sharp name (E♭dim7 is D♯dim7: D♯ F♯ A C).
//   3. A tone that would still need a double sign is written on the neighbouring letter: a
//      double sharp one letter up, a double flat one letter down (Cdim7 has A for its
//      diminished seventh, E7♯9 has G, D♭7♭9 has D, B7♯5 has G).
//
// The chord's name is written from the same root, so name and bass always agree.

import { CHORD_DEGREES, CHORD_INTERVALS, QUALITY_LABELS } from './chords.js';
import { NOTE_MAP } from './notes.js';

export const LETTERS = Object.freeze(['c', 'd', 'e', 'f', 'g', 'a', 'b']);
// Pitch class of each letter without a sign.
const LETTER_PITCH = Object.freeze([0, 2, 4, 5, 7, 9, 11]);
const SIGN_TEXT = Object.freeze({ [-1]: 'b', 0: '', 1: '#' });
const SIGN_DISPLAY = Object.freeze({ [-1]: '\u266D', 0: '', 1: '\u266F' });

export const MINOR_QUALITIES = Object.freeze([
  'min7',
  'min9',
  'min11',
  'min13',
  'min7b5',
  'min6',
  'minmaj7',
]);
const MINOR = new Set(MINOR_QUALITIES);
// Minor chords on these roots are written without a signature, from the sharp root.
export const SHARP_NAMED_MINOR_ROOTS = Object.freeze(['Db', 'Gb', 'Ab']);
const SHARP_NAMED_MINOR = new Set(SHARP_NAMED_MINOR_ROOTS);

// The degrees that make the chord's sound: a double sign on one of these renames the root,
// on any other tone it moves that tone (rule 3).
const CORE_DEGREES = new Set([2, 3, 4, 5]);

const letterIndex = (letter) => LETTERS.indexOf(letter);

/** The sign (-6 to 5 semitones) that `letter` needs to sound as pitch class `pitchClass`. */
function alterationOn(letter, pitchClass) {
  const alter = (((pitchClass - LETTER_PITCH[letter]) % 12) + 12) % 12;
  return alter > 6 ? alter - 12 : alter;
}

// The two names of a root id: as named ("Db": d flat) and, for a black key, its sharp name.
function namedRoot(root) {
  const letter = letterIndex(root[0].toLowerCase());
  return { letter, alter: alterationOn(letter, NOTE_MAP[root]) };
}
function sharpRoot(root) {
  const letter = (letterIndex(root[0].toLowerCase()) + 6) % 7;
  return { letter, alter: alterationOn(letter, NOTE_MAP[root]) };
}

function tonesFrom(spelledRoot, root, quality) {
  const pitchClass = NOTE_MAP[root];
  return CHORD_INTERVALS[quality].map((interval, index) => {
    const degree = CHORD_DEGREES[quality][index];
    const letter = (spelledRoot.letter + degree - 1) % 7;
    return { degree, letter, alter: alterationOn(letter, (pitchClass + interval) % 12) };
  });
}

const needsDoubleSign = (tone) => Math.abs(tone.alter) > 1;

// Rule 3: a double sharp one letter up, a double flat one letter down.
function onNeighbourLetter(tone, pitchClass) {
  if (!needsDoubleSign(tone)) return tone;
  const letter = (tone.letter + (tone.alter > 0 ? 1 : 6)) % 7;
  return { ...tone, letter, alter: alterationOn(letter, pitchClass) };
}

const spellingCache = new Map();

/**
 * How a chord is written: `root` ({ letter, alter }) and `tones`, one per interval of the
 * quality in its order, each { degree, letter, alter, pitchClass } with letter an index
 * into LETTERS and alter -1, 0 or 1.
 */
export function chordSpelling(root, quality) {
  const key = `${root}|${quality}`;
  const cached = spellingCache.get(key);
  if (cached) return cached;
  let spelledRoot = namedRoot(root);
  const isBlackKey = spelledRoot.alter !== 0;
  if (isBlackKey && MINOR.has(quality) && SHARP_NAMED_MINOR.has(root)) {
    spelledRoot = sharpRoot(root);
  } else if (
    isBlackKey &&
    tonesFrom(spelledRoot, root, quality).some(
      (tone) => CORE_DEGREES.has(tone.degree) && needsDoubleSign(tone),
    )
  ) {
    spelledRoot = sharpRoot(root);
  }
  const tones = tonesFrom(spelledRoot, root, quality).map((tone, index) => {
    const pitchClass = (NOTE_MAP[root] + CHORD_INTERVALS[quality][index]) % 12;
    return Object.freeze({ ...onNeighbourLetter(tone, pitchClass), pitchClass });
  });
  const spelling = Object.freeze({ root: Object.freeze(spelledRoot), tones: Object.freeze(tones) });
  spellingCache.set(key, spelling);
  return spelling;
}

/** "F♯": the chord's root as its name writes it. */
export function spelledRootDisplay(root, quality) {
  const { letter, alter } = chordSpelling(root, quality).root;
  return LETTERS[letter].toUpperCase() + SIGN_DISPLAY[alter];
}

/** "B♭m7♭5", "F♯min7": the written root followed by the quality's label. */
export function chordDisplayName(root, quality) {
  return spelledRootDisplay(root, quality) + QUALITY_LABELS[quality];
}

/** A letter and sign as a staff name: "c", "f#", "bb". */
export const pitchName = ({ letter, alter }) => LETTERS[letter] + SIGN_TEXT[alter];

/**
 * The octave a note number is written in on the letter given: MIDI numbering, 60 is c/4;
 * b♯3 is 60 and c♭4 is 59.
 */
export function writtenOctave(semi, { alter }) {
  return Math.floor((semi - alter) / 12) - 1;
}
