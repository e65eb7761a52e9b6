// The twelve roots and the text names of note numbers.

// Black keys carry their flat name; the position of a root is its pitch class.
// prettier-ignore
export const ROOTS_ARRAY = Object.freeze([
  'C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B',
]);

export const NOTE_MAP = Object.freeze(
  Object.fromEntries(ROOTS_ARRAY.map((root, pitchClass) => [root, pitchClass])),
);

// Shown to the player: flats with the music sign, never a sharp.
export const ROOT_DISPLAY = Object.freeze(
  Object.fromEntries(ROOTS_ARRAY.map((root) => [root, root.replace('b', '\u266D')])),
);

// Names of held keys use sharps in plain characters.
// prettier-ignore
export const NOTE_NAMES_DISPLAY = Object.freeze([
  'C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B',
]);

/** Text name of a note number, MIDI octave numbering: 60 -> "C4", 0 -> "C-1". */
export function midiNoteToName(n) {
  const pitchClass = ((n % 12) + 12) % 12;
  return `${NOTE_NAMES_DISPLAY[pitchClass]}${Math.floor(n / 12) - 1}`;
}
