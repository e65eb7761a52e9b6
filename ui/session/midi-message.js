// One MIDI message from the keyboard, whichever way it came: keys down and up and controller
// changes go on to the note input; everything else (program changes, pitch bend, system
// messages) is ignored.

import { controlChange, noteOff, noteOn } from './note-input.js';

const NOTE_OFF = 0x80;
const NOTE_ON = 0x90;
const CONTROL_CHANGE = 0xb0;
const HIGHEST_DATA = 127;

const isDataByte = (byte) => Number.isInteger(byte) && byte >= 0 && byte <= HIGHEST_DATA;

/**
 * `msg`: status, note and velocity first; the channel (the low four bits) does not matter.
 * `arrivalMs`: when it reached the page, on the page's clock.
 */
export function handleMidiMessage(msg, arrivalMs = performance.now()) {
  const [status, data1, data2] = msg;
  // Data bytes are seven bits; anything else is no key.
  if (!isDataByte(data1)) return;
  const command = status & 0xf0;
  if (command === NOTE_ON && data2 > 0) {
    noteOn(data1, data2, arrivalMs);
  } else if (command === NOTE_OFF || (command === NOTE_ON && data2 === 0)) {
    noteOff(data1, arrivalMs);
  } else if (command === CONTROL_CHANGE && isDataByte(data2)) {
    controlChange(data1, data2, arrivalMs);
  }
}
