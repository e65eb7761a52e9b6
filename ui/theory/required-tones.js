// Which tones a chord must have and which it may have, for judging any voicing of it: the
// pitch classes decide, not the octave, the order or how often a tone is played.
//
// Required: the tones that name the chord. The 3rd and the 7th always (the 6th in 6 chords,
// the 4th in 7sus4, the 2nd in 7sus2); the 5th where it is altered, since there it is what
// tells the chord apart (♭5 in m7♭5 and dim7, whose 𝄫7 is its seventh, ♯5 in 7♯5); and
// the tension the name carries: the 9 of a 9, 6/9 or add9 chord, the 11 of an 11 chord, the
// ♯11, ♭9, ♯9 and 13 of the chords named after them, the ♭9 and ♭13 of 7alt. A lower
// tension stacked under the named one (the 9 under an 11 or a 13) is not named: optional.
//
// Optional: the root (the bass player's, in a rootless voicing), the 5th where it is plain,
// and the natural 9 of a chord that neither names nor alters its 9th, because the rootless
// voicings (3-5-7-9 and 7-9-3-5) carry it. Nothing else: a 13 on a plain 7, a 9 on a 7♭9 or
// a plain 5th on an altered chord is another chord, and is marked as not in it.
//
// add9 has no 7th: a 7th would make it a 9 chord. 7alt may also hold the other alterations
// of its scale (♯9 and ♯11), which pianists mix freely into it, but never the plain 5th or 9.

import { NOTE_MAP } from './notes.js';

// Semitones above the root, inside one octave: a 9th is 2, an 11th 5, a 13th 9.
const ROOT = 0;
const FLAT_NINE = 1;
const NINE = 2;
const SECOND = 2;
const MINOR_THIRD = 3;
const SHARP_NINE = 3;
const MAJOR_THIRD = 4;
const FOURTH = 5;
const ELEVEN = 5;
const FLAT_FIVE = 6;
const SHARP_ELEVEN = 6;
const FIFTH = 7;
const SHARP_FIVE = 8;
const FLAT_THIRTEEN = 8;
const SIXTH = 9;
const THIRTEEN = 9;
const DIMINISHED_SEVENTH = 9;
const MINOR_SEVENTH = 10;
const MAJOR_SEVENTH = 11;

// [quality id, required, optional], in the order of the quality chips.
const TONE_TABLE = [
  ['maj7', [MAJOR_THIRD, MAJOR_SEVENTH], [ROOT, FIFTH, NINE]],
  ['min7', [MINOR_THIRD, MINOR_SEVENTH], [ROOT, FIFTH, NINE]],
  ['dom7', [MAJOR_THIRD, MINOR_SEVENTH], [ROOT, FIFTH, NINE]],
  ['dim7', [MINOR_THIRD, FLAT_FIVE, DIMINISHED_SEVENTH], [ROOT, NINE]],
  ['min7b5', [MINOR_THIRD, FLAT_FIVE, MINOR_SEVENTH], [ROOT, NINE]],
  ['maj9', [MAJOR_THIRD, MAJOR_SEVENTH, NINE], [ROOT, FIFTH]],
  ['min9', [MINOR_THIRD, MINOR_SEVENTH, NINE], [ROOT, FIFTH]],
  ['dom9', [MAJOR_THIRD, MINOR_SEVENTH, NINE], [ROOT, FIFTH]],
  ['dom11', [MAJOR_THIRD, MINOR_SEVENTH, ELEVEN], [ROOT, FIFTH, NINE]],
  ['min11', [MINOR_THIRD, MINOR_SEVENTH, ELEVEN], [ROOT, FIFTH, NINE]],
  ['dom13', [MAJOR_THIRD, MINOR_SEVENTH, THIRTEEN], [ROOT, FIFTH, NINE]],
  ['min13', [MINOR_THIRD, MINOR_SEVENTH, THIRTEEN], [ROOT, FIFTH, NINE]],
  ['alt', [MAJOR_THIRD, MINOR_SEVENTH, FLAT_NINE, FLAT_THIRTEEN], [ROOT, SHARP_NINE, SHARP_ELEVEN]],
  ['sus4', [FOURTH, MINOR_SEVENTH], [ROOT, FIFTH, NINE]],
  ['aug7', [MAJOR_THIRD, SHARP_FIVE, MINOR_SEVENTH], [ROOT, NINE]],
  ['maj6', [MAJOR_THIRD, SIXTH], [ROOT, FIFTH, NINE]],
  ['min6', [MINOR_THIRD, SIXTH], [ROOT, FIFTH, NINE]],
  ['minmaj7', [MINOR_THIRD, MAJOR_SEVENTH], [ROOT, FIFTH, NINE]],
  ['dom7b9', [MAJOR_THIRD, MINOR_SEVENTH, FLAT_NINE], [ROOT, FIFTH]],
  ['dom7s9', [MAJOR_THIRD, MINOR_SEVENTH, SHARP_NINE], [ROOT, FIFTH]],
  ['dom7s11', [MAJOR_THIRD, MINOR_SEVENTH, SHARP_ELEVEN], [ROOT, FIFTH, NINE]],
  ['maj7s11', [MAJOR_THIRD, MAJOR_SEVENTH, SHARP_ELEVEN], [ROOT, FIFTH, NINE]],
  ['69', [MAJOR_THIRD, SIXTH, NINE], [ROOT, FIFTH]],
  ['m69', [MINOR_THIRD, SIXTH, NINE], [ROOT, FIFTH]],
  ['sus2', [SECOND, MINOR_SEVENTH], [ROOT, FIFTH]],
  ['add9', [MAJOR_THIRD, NINE], [ROOT, FIFTH]],
];

/** Quality id -> { required, optional }: semitones above the root, 0 to 11, ascending. */
export const REQUIRED_TONES = Object.freeze(
  Object.fromEntries(
    TONE_TABLE.map(([id, required, optional]) => [
      id,
      Object.freeze({
        required: Object.freeze([...required].sort((a, b) => a - b)),
        optional: Object.freeze([...optional].sort((a, b) => a - b)),
      }),
    ]),
  ),
);

/**
 * The pitch classes (0 = C) a performance of the chord must hold and those it may hold,
 * with the root's pitch class. The sets are new on every call; the table stays as it is.
 */
export function requiredTones(root, quality) {
  const rootPitchClass = NOTE_MAP[root];
  const tones = REQUIRED_TONES[quality];
  if (rootPitchClass === undefined) throw new RangeError(`Unknown root: ${root}`);
  if (tones === undefined) throw new RangeError(`Unknown chord quality: ${quality}`);
  const place = (offset) => (rootPitchClass + offset) % 12;
  return {
    required: new Set(tones.required.map(place)),
    optional: new Set(tones.optional.map(place)),
    root: rootPitchClass,
  };
}
