// The computer keyboard as piano: two rows of letter keys play notes by physical key, with
// the rows above them for the black keys; [ and ] shift them by an octave. Off until the player turns it on, since it takes
// letter keys the page's shortcuts use (those then need Shift).

import { wantLiveStaff } from './held-notes.js';
import {
  isTypingKey,
  OCTAVE_DOWN_KEY,
  OCTAVE_UP_KEY,
  shiftedFirst,
  TYPING_FIRST_NOTE,
  typedNote,
} from './keyboard-layout.js';
import { noteOff, noteOn, releaseSource } from './note-input.js';

export const TYPING_SOURCE = 'typing';
// Key presses carry no velocity.
export const TYPING_VELOCITY = 80;

export let typingPianoOn = false;
/** The note of the lower row's first key (Z). */
export let typingFirstNote = TYPING_FIRST_NOTE;

// Physical key → the note it struck, so a key let go after an octave shift releases its own.
const heldKeys = new Map();

export function setTypingPiano(on) {
  typingPianoOn = on;
  if (!on) releaseTypingKeys();
  wantLiveStaff(TYPING_SOURCE, on);
}

/** Whether the computer keyboard as piano takes `code` now; a shortcut on it then needs Shift. */
export const typingTakes = (code) => typingPianoOn && isTypingKey(code);

/**
 * A key went down. False when it is not the piano's. Auto-repeat and a key already down
 * strike nothing again.
 */
export function typingKeyDown(code, repeat, atMs = performance.now()) {
  if (!typingTakes(code)) return false;
  if (repeat || heldKeys.has(code)) return true;
  if (code === OCTAVE_DOWN_KEY || code === OCTAVE_UP_KEY) {
    typingFirstNote = shiftedFirst(code, typingFirstNote);
    return true;
  }
  const note = typedNote(code, typingFirstNote);
  heldKeys.set(code, note);
  noteOn(note, TYPING_VELOCITY, atMs, TYPING_SOURCE);
  return true;
}

/** A key came up; false when it held no note. */
export function typingKeyUp(code, atMs = performance.now()) {
  if (!heldKeys.has(code)) return false;
  const note = heldKeys.get(code);
  heldKeys.delete(code);
  // Another key may hold the same note after an octave shift.
  if (![...heldKeys.values()].includes(note)) noteOff(note, atMs, TYPING_SOURCE);
  return true;
}

/** Every key held comes up: a window without the focus hears no key being let go. */
export function releaseTypingKeys(atMs = performance.now()) {
  heldKeys.clear();
  releaseSource(TYPING_SOURCE, atMs);
}
