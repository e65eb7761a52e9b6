// Chord qualities, display names, voicings and the notes a correct performance holds.

import { NOTE_MAP } from './notes.js';

// Base of every voicing (root pitch class + interval + 60, from middle C up) and of the bass
// root (the octave below): what is written is what is judged and what the piano plays.
const VOICING_BASE = 60;
const BASS_BASE = 48;

// [id, ascending intervals, label, degree of each interval], in the order the quality chips
// are offered. The degree says on which letter a tone is written (chord-spelling.js): 7alt
// writes its altered fifth as the flat thirteenth.
const QUALITY_TABLE = [
  ['maj7', [0, 4, 7, 11], 'Maj7', [1, 3, 5, 7]],
  ['min7', [0, 3, 7, 10], 'min7', [1, 3, 5, 7]],
  ['dom7', [0, 4, 7, 10], '7', [1, 3, 5, 7]],
  ['dim7', [0, 3, 6, 9], 'dim7', [1, 3, 5, 7]],
  ['min7b5', [0, 3, 6, 10], 'm7\u266D5', [1, 3, 5, 7]],
  ['maj9', [0, 4, 7, 11, 14], 'Maj9', [1, 3, 5, 7, 9]],
  ['min9', [0, 3, 7, 10, 14], 'min9', [1, 3, 5, 7, 9]],
  ['dom9', [0, 4, 7, 10, 14], '9', [1, 3, 5, 7, 9]],
  ['dom11', [0, 4, 7, 10, 14, 17], '11', [1, 3, 5, 7, 9, 11]],
  ['min11', [0, 3, 7, 10, 14, 17], 'm11', [1, 3, 5, 7, 9, 11]],
  // No eleventh in the thirteenths: 14 is followed by 21.
  ['dom13', [0, 4, 7, 10, 14, 21], '13', [1, 3, 5, 7, 9, 13]],
  ['min13', [0, 3, 7, 10, 14, 21], 'm13', [1, 3, 5, 7, 9, 13]],
  ['alt', [0, 4, 8, 10, 13], '7alt', [1, 3, 13, 7, 9]],
  ['sus4', [0, 5, 7, 10], '7sus4', [1, 4, 5, 7]],
  ['aug7', [0, 4, 8, 10], '7\u266F5', [1, 3, 5, 7]],
  ['maj6', [0, 4, 7, 9], '6', [1, 3, 5, 6]],
  ['min6', [0, 3, 7, 9], 'm6', [1, 3, 5, 6]],
  ['minmaj7', [0, 3, 7, 11], 'mMaj7', [1, 3, 5, 7]],
  ['dom7b9', [0, 4, 7, 10, 13], '7\u266D9', [1, 3, 5, 7, 9]],
  ['dom7s9', [0, 4, 7, 10, 15], '7\u266F9', [1, 3, 5, 7, 9]],
  ['dom7s11', [0, 4, 7, 10, 14, 18], '7\u266F11', [1, 3, 5, 7, 9, 11]],
  ['maj7s11', [0, 4, 7, 11, 14, 18], 'Maj7\u266F11', [1, 3, 5, 7, 9, 11]],
  ['69', [0, 4, 7, 9, 14], '6/9', [1, 3, 5, 6, 9]],
  ['m69', [0, 3, 7, 9, 14], 'm6/9', [1, 3, 5, 6, 9]],
  ['sus2', [0, 2, 7, 10], '7sus2', [1, 2, 5, 7]],
  ['add9', [0, 4, 7, 14], 'add9', [1, 3, 5, 9]],
];

export const QUALITY_IDS = Object.freeze(QUALITY_TABLE.map(([id]) => id));

export const CHORD_INTERVALS = Object.freeze(
  Object.fromEntries(QUALITY_TABLE.map(([id, intervals]) => [id, Object.freeze(intervals)])),
);

export const QUALITY_LABELS = Object.freeze(
  Object.fromEntries(QUALITY_TABLE.map(([id, , label]) => [id, label])),
);

export const CHORD_DEGREES = Object.freeze(
  Object.fromEntries(QUALITY_TABLE.map(([id, , , degrees]) => [id, Object.freeze(degrees)])),
);

// Short names of inversions 0 to 3, as the inversion chips show them.
export const INVERSION_NAMES = Object.freeze(['Root', '1st', '2nd', '3rd']);

export function noteCount(quality) {
  return CHORD_INTERVALS[quality].length;
}

/**
 * Ascending note numbers of the chord: inversion k moves the k lowest notes of the
 * root-position voicing up an octave (k at most note count - 1).
 */
export function getVoicing(root, quality, inversion) {
  const base = NOTE_MAP[root] + VOICING_BASE;
  const intervals = CHORD_INTERVALS[quality];
  const raised = Math.min(inversion, intervals.length - 1);
  return intervals
    .map((interval, index) => base + interval + (index < raised ? 12 : 0))
    .sort((a, b) => a - b);
}

export function getBassRoot(root) {
  return NOTE_MAP[root] + BASS_BASE;
}

/** The notes a correct performance holds: the bass root plus every voicing note. */
export function getExpectedMidiNotes(root, quality, inversion) {
  return new Set([getBassRoot(root), ...getVoicing(root, quality, inversion)]);
}
