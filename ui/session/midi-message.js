// One MIDI message from the keyboard, whichever way it came: keys down and up change the
// held notes; everything else (pedals, program changes, pitch bend, system messages) is
// ignored.

import { keyDown, keyUp } from './held-notes.js';
import { practiceKeyStruck } from './practice-log.js';
import { checkChord, checkMode, releaseChecked } from './quiz.js';

const NOTE_OFF = 0x80;
const NOTE_ON = 0x90;
const HIGHEST_NOTE = 127;

/**
 * `msg`: status, note and velocity first; the channel (the low four bits) does not matter.
 * `arrivalMs`: when it reached the page, on the page's clock.
 */
export function handleMidiMessage(msg, arrivalMs = performance.now()) {
  const [status, note, velocity] = msg;
  // Data bytes are seven bits; anything else is no key.
  if (!Number.isInteger(note) || note < 0 || note > HIGHEST_NOTE) return;
  const command = status & 0xf0;
  if (command === NOTE_ON && velocity > 0) {
    keyDown(note);
    if (checkMode === 'check') {
      practiceKeyStruck();
      checkChord(arrivalMs);
    }
  } else if (command === NOTE_OFF || (command === NOTE_ON && velocity === 0)) {
    // A release never judges by itself: the keys still held are judged once still.
    keyUp(note);
    if (checkMode === 'check') releaseChecked(arrivalMs);
  }
}
