// Every source the player plays on goes through here: keys change the one held-note set and
// are judged in the Quiz whichever source struck them, and whoever listens (the sound for
// the player's own playing) hears each note with its velocity and the pedals.

import { keyDown, keyUp } from './held-notes.js';
import { practiceKeyStruck } from './practice-log.js';
import { checkChord, checkMode, releaseChecked } from './quiz.js';

const listeners = [];

/**
 * `listener(event)` is told of every note and controller change after the held notes have
 * changed: { type: 'on', note, velocity, atMs }, { type: 'off', note, atMs } or
 * { type: 'control', controller, value, atMs }, `atMs` on the page's clock.
 */
export function onNoteInput(listener) {
  listeners.push(listener);
}

function tell(event) {
  for (const listener of listeners) listener(event);
}

/** A key goes down (velocity 1–127). */
export function noteOn(note, velocity, atMs = performance.now()) {
  keyDown(note, atMs);
  if (checkMode === 'check') {
    practiceKeyStruck();
    checkChord(atMs);
  }
  tell({ type: 'on', note, velocity, atMs });
}

/** A key comes up. A release never judges by itself: the keys still held are judged once still. */
export function noteOff(note, atMs = performance.now()) {
  keyUp(note);
  if (checkMode === 'check') releaseChecked(atMs);
  tell({ type: 'off', note, atMs });
}

/** A controller moved (the sustain pedal is controller 64); the held notes do not change. */
export function controlChange(controller, value, atMs = performance.now()) {
  tell({ type: 'control', controller, value, atMs });
}
