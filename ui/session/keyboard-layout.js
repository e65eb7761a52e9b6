// The two keyboards the player can play on without a MIDI keyboard: where each key of the
// on-screen keyboard lies, and which note each key of the computer keyboard plays. Pure.

import { ROOT_DISPLAY, ROOTS_ARRAY } from '../theory/notes.js';

// C2 to C7: every voicing the page draws lies within D♭2–A♭6, so every chord can be played.
export const SCREEN_LOWEST_NOTE = 36;
export const SCREEN_HIGHEST_NOTE = 96;

// A real keyboard's measures (mm): a white key 23.5 wide and 150 long, a black key 13.7 wide
// and 95 long. The widths and the black keys' places are drawn to scale; the drawn length
// is the view's (it is shortened to leave the staves room).
const WHITE_WIDTH_MM = 23.5;
export const BLACK_KEY_WIDTH = 13.7 / WHITE_WIDTH_MM;
export const BLACK_KEY_LENGTH = 95 / 150;

// On a piano the keys of C–E share the width of three white keys in five equal slots at the
// back, those of F–B the width of four white keys in seven; each black key sits centred on
// its slot, so C♯ and D♯ lean apart, as do F♯ and A♯ around G♯.
const GROUPS = Object.freeze([
  Object.freeze({ first: 0, whites: 3, notes: 5 }),
  Object.freeze({ first: 5, whites: 4, notes: 7 }),
]);
const WHITE_PITCH_CLASSES = Object.freeze([0, 2, 4, 5, 7, 9, 11]);

/** Where a pitch class starts (white) or is centred (black), in white-key widths from its C. */
function placeInOctave(pitchClass) {
  const white = WHITE_PITCH_CLASSES.indexOf(pitchClass);
  if (white >= 0) return { black: false, x: white };
  const group = pitchClass < 5 ? GROUPS[0] : GROUPS[1];
  const groupStart = WHITE_PITCH_CLASSES.indexOf(group.first);
  const slot = group.whites / group.notes;
  return { black: true, x: groupStart + slot * (pitchClass - group.first + 0.5) };
}

export const isBlackKey = (note) => placeInOctave(((note % 12) + 12) % 12).black;

/** A key's accessible name: "C4", "D♭4" (middle C is C4), black keys by their flat name. */
export function keyName(note) {
  const pitchClass = ((note % 12) + 12) % 12;
  return `${ROOT_DISPLAY[ROOTS_ARRAY[pitchClass]]}${Math.floor(note / 12) - 1}`;
}

/**
 * The keys from `low` to `high` (both white), ascending: { note, black, name, x, width },
 * `x` and `width` in white-key widths from the left edge of the lowest key.
 */
export function keyboardKeys(low = SCREEN_LOWEST_NOTE, high = SCREEN_HIGHEST_NOTE) {
  if (isBlackKey(low) || isBlackKey(high) || high < low)
    throw new RangeError(`a keyboard runs from a white key to a white key: ${low}–${high}`);
  const octaveX = (note) => Math.floor(note / 12) * 7;
  const origin = octaveX(low) + placeInOctave(low % 12).x;
  const keys = [];
  for (let note = low; note <= high; note++) {
    const { black, x } = placeInOctave(note % 12);
    const width = black ? BLACK_KEY_WIDTH : 1;
    const left = octaveX(note) + x - origin - (black ? width / 2 : 0);
    keys.push(Object.freeze({ note, black, name: keyName(note), x: left, width }));
  }
  return Object.freeze(keys);
}

export const whiteKeyCount = (keys) => keys.filter((key) => !key.black).length;

// The computer keyboard as piano, by physical key (`event.code`), so it is the same on any
// layout. Two rows of white keys, each with the row above it for the black keys between
// them, as trackers and software pianos lay them out: Z to / from the first note, Q to P an
// octave higher, two octaves and a third in all. In semitones from the first note.
export const TYPING_KEYS = Object.freeze({
  KeyZ: 0,
  KeyS: 1,
  KeyX: 2,
  KeyD: 3,
  KeyC: 4,
  KeyV: 5,
  KeyG: 6,
  KeyB: 7,
  KeyH: 8,
  KeyN: 9,
  KeyJ: 10,
  KeyM: 11,
  Comma: 12,
  KeyL: 13,
  Period: 14,
  Semicolon: 15,
  Slash: 16,
  KeyQ: 12,
  Digit2: 13,
  KeyW: 14,
  Digit3: 15,
  KeyE: 16,
  KeyR: 17,
  Digit5: 18,
  KeyT: 19,
  Digit6: 20,
  KeyY: 21,
  Digit7: 22,
  KeyU: 23,
  KeyI: 24,
  Digit9: 25,
  KeyO: 26,
  Digit0: 27,
  KeyP: 28,
});
export const OCTAVE_DOWN_KEY = 'BracketLeft';
export const OCTAVE_UP_KEY = 'BracketRight';

// The first note: C3 at first, so the rows reach C3–E5, around the staves' middle; shifted
// by octaves from C2 to C5, which reaches every note a voicing asks for.
export const TYPING_FIRST_NOTE = 48;
export const TYPING_LOWEST_FIRST = 36;
export const TYPING_HIGHEST_FIRST = 72;
export const TYPING_SPAN = Math.max(...Object.values(TYPING_KEYS));

/** Whether the computer keyboard as piano takes this key (a note or an octave shift). */
export const isTypingKey = (code) =>
  Object.hasOwn(TYPING_KEYS, code) || code === OCTAVE_DOWN_KEY || code === OCTAVE_UP_KEY;

/** The note `code` plays with the rows starting at `first`, or null. */
export const typedNote = (code, first) =>
  Object.hasOwn(TYPING_KEYS, code) ? first + TYPING_KEYS[code] : null;

/** The first note after an octave shift key, kept within C2–C5. */
export function shiftedFirst(code, first) {
  const step = code === OCTAVE_UP_KEY ? 12 : code === OCTAVE_DOWN_KEY ? -12 : 0;
  return Math.min(TYPING_HIGHEST_FIRST, Math.max(TYPING_LOWEST_FIRST, first + step));
}

// A press of an on-screen key that lasts this long, or moves to another key, plays the key
// held while pressed; a shorter one in place is a click, which latches the key (or lets a
// latched one go), so a chord can be built one click at a time.
export const HOLD_AFTER_MS = 250;

/**
 * Whether a press ended was a hold (the key sounded only while pressed) rather than a click.
 * A touch always holds: a finger on glass has no click, and several fingers make the chord.
 */
export const pressWasHeld = ({ pointerType, durationMs, movedAcrossKeys }) =>
  pointerType === 'touch' || movedAcrossKeys || durationMs >= HOLD_AFTER_MS;
