// Key signatures of chords and the writing of note numbers as staff notes. Chord tones are
// written as their degrees (chord-spelling.js); any other note, such as a held key that is
// not in the chord, plainly: white keys keep their letter, black keys are flat under a flat
// signature and sharp under any other (including none). Never a double accidental.

import { getBassRoot, getVoicing } from './chords.js';
import {
  LETTERS,
  MINOR_QUALITIES,
  SHARP_NAMED_MINOR_ROOTS,
  chordSpelling,
  pitchName,
  writtenOctave,
} from './chord-spelling.js';

// Key-signature name (a major key) -> the letters it alters, each with its sign.
export const KEY_SIG_NOTES = Object.freeze({
  C: Object.freeze({}),
  G: Object.freeze({ f: '#' }),
  D: Object.freeze({ f: '#', c: '#' }),
  A: Object.freeze({ f: '#', c: '#', g: '#' }),
  E: Object.freeze({ f: '#', c: '#', g: '#', d: '#' }),
  B: Object.freeze({ f: '#', c: '#', g: '#', d: '#', a: '#' }),
  F: Object.freeze({ b: 'b' }),
  Bb: Object.freeze({ b: 'b', e: 'b' }),
  Eb: Object.freeze({ b: 'b', e: 'b', a: 'b' }),
  Ab: Object.freeze({ b: 'b', e: 'b', a: 'b', d: 'b' }),
  Db: Object.freeze({ b: 'b', e: 'b', a: 'b', d: 'b', g: 'b' }),
  Gb: Object.freeze({ b: 'b', e: 'b', a: 'b', d: 'b', g: 'b', c: 'b' }),
});

const NO_SIGNATURE = Object.freeze({});

const MINOR = new Set(MINOR_QUALITIES);

// These minor chords are written without signature (roots c♯, f♯, g♯).
const UNSIGNED_MINOR_ROOTS = new Set(SHARP_NAMED_MINOR_ROOTS);

// Relative major of a minor root: three semitones up, flat spelling.
const RELATIVE_MAJOR = Object.freeze({
  C: 'Eb',
  D: 'F',
  Eb: 'Gb',
  E: 'G',
  F: 'Ab',
  G: 'Bb',
  A: 'C',
  Bb: 'Db',
  B: 'D',
});

const WHITE_KEY_LETTERS = Object.freeze({
  0: 'c',
  2: 'd',
  4: 'e',
  5: 'f',
  7: 'g',
  9: 'a',
  11: 'b',
});
const FLAT_NAMES = Object.freeze({ 1: 'db', 3: 'eb', 6: 'gb', 8: 'ab', 10: 'bb' });
const SHARP_NAMES = Object.freeze({ 1: 'c#', 3: 'd#', 6: 'f#', 8: 'g#', 10: 'a#' });

/** Key-signature name under which the chord is written ("C": none). */
export function getKeySig(root, quality) {
  if (quality === 'dim7' || quality === 'aug7') return 'C';
  if (MINOR.has(quality)) {
    return UNSIGNED_MINOR_ROOTS.has(root) ? 'C' : RELATIVE_MAJOR[root];
  }
  return root;
}

function isFlatSignature(sigNotes) {
  return Object.values(sigNotes).includes('b');
}

const signatureNotes = (keySig) =>
  Object.hasOwn(KEY_SIG_NOTES, keySig) ? KEY_SIG_NOTES[keySig] : NO_SIGNATURE;

/**
 * The staff note for number semi under a key signature, plainly spelled. The octave is
 * MIDI's, floor(n / 12) - 1, so middle C (60) is written c/4 and sounds where it is written.
 * An unknown signature name alters nothing.
 */
export function spellNoteInKey(semi, keySig) {
  const pitchClass = ((semi % 12) + 12) % 12;
  const octave = Math.floor(semi / 12) - 1;
  const sigNotes = signatureNotes(keySig);

  const letter = WHITE_KEY_LETTERS[pitchClass];
  if (letter !== undefined) {
    // inKeySig stays unset for white keys: the accidental rule never reads it for them.
    return {
      vexKey: `${letter}/${octave}`,
      name: letter,
      needsNatural: Object.hasOwn(sigNotes, letter),
      inKeySig: undefined,
    };
  }

  const sign = isFlatSignature(sigNotes) ? 'b' : '#';
  const name = sign === 'b' ? FLAT_NAMES[pitchClass] : SHARP_NAMES[pitchClass];
  return {
    vexKey: `${name}/${octave}`,
    name,
    needsNatural: false,
    inKeySig: sigNotes[name[0]] === sign,
  };
}

/** Note number `semi` written on the letter and sign of `pitch` ({ letter, alter }). */
function spellOnPitch(semi, pitch, keySig) {
  const name = pitchName(pitch);
  const letter = LETTERS[pitch.letter];
  const sigSign = signatureNotes(keySig)[letter];
  const vexKey = `${name}/${writtenOctave(semi, pitch)}`;
  if (pitch.alter === 0)
    return { vexKey, name, needsNatural: sigSign !== undefined, inKeySig: undefined };
  return { vexKey, name, needsNatural: false, inKeySig: sigSign === name[1] };
}

/**
 * Writes note numbers as the chord shown would: its tones as their degrees, any other note
 * plainly under the chord's signature.
 */
export function chordNoteSpeller(root, quality) {
  const keySig = getKeySig(root, quality);
  const tones = new Map(chordSpelling(root, quality).tones.map((tone) => [tone.pitchClass, tone]));
  return (semi) => {
    const tone = tones.get(((semi % 12) + 12) % 12);
    return tone ? spellOnPitch(semi, tone, keySig) : spellNoteInKey(semi, keySig);
  };
}

/** The voicing notes, ascending, each written as its degree under the chord's signature. */
export function buildChord(root, quality, inversion) {
  const spell = chordNoteSpeller(root, quality);
  return getVoicing(root, quality, inversion).map(spell);
}

/** The bass root, written as the chord's name writes its root. */
export function getRootNote(root, quality) {
  return spellOnPitch(
    getBassRoot(root),
    chordSpelling(root, quality).root,
    getKeySig(root, quality),
  );
}

/** The sign drawn beside a note: 'n', '#', 'b' or null for none. */
export function accidentalFor(spelledNote) {
  const { name, needsNatural, inKeySig } = spelledNote;
  if (needsNatural) return 'n';
  // Two characters only: the white key "b" is a letter, not a flat.
  if (!inKeySig && name.length === 2 && name.includes('#')) return '#';
  if (!inKeySig && name.length === 2 && name.includes('b')) return 'b';
  return null;
}
