// Every source the player plays on goes through here: keys change the one held-note set and
// are judged in the Quiz whichever source struck them, and whoever listens (the sound for
// the player's own playing) hears each note with its velocity and the pedals.
//
// Each source (the MIDI keyboard, the on-screen keyboard, the computer keyboard) keeps the
// keys it holds; a note is held while any source holds it, so a note held on two sources
// stays held, drawn and judged until both have let it go. Striking a note another source
// already holds is still a strike: it joins the attempt and is heard.

import { keyDown, keyUp } from './held-notes.js';
import { practiceKeyStruck } from './practice-log.js';
import { checkChord, checkMode, releaseChecked } from './quiz.js';

export const MIDI_SOURCE = 'midi';

const listeners = [];
// Told before the page redraws: the sound of a key cannot wait for the staves.
const firstListeners = [];
// Source → the notes it holds.
const heldBySource = new Map();
// Sources whose keys come one at a time (clicked), slower than the settle time.
const keyAtATimeSources = new Set();

/** The Quiz judges `source`'s keys only once they are enough to answer the chord. */
export function playsOneKeyAtATime(source) {
  keyAtATimeSources.add(source);
}

/**
 * `listener(event)` is told of every note and controller change after the held notes have
 * changed (with `{ first: true }`, before they change and the page redraws): { type: 'on', note, velocity, atMs, source }, { type: 'off', note, atMs, source }
 * or { type: 'control', controller, value, atMs }, `atMs` on the page's clock. An 'off' comes
 * only when the note is no longer held on any source.
 */
export function onNoteInput(listener, { first = false } = {}) {
  (first ? firstListeners : listeners).push(listener);
}

function tell(event) {
  for (const listener of listeners) listener(event);
}

function tellFirst(event) {
  for (const listener of firstListeners) listener(event);
  return event;
}

function heldOn(source) {
  if (!heldBySource.has(source)) heldBySource.set(source, new Set());
  return heldBySource.get(source);
}

const heldElsewhere = (note, source) =>
  [...heldBySource].some(([other, notes]) => other !== source && notes.has(note));

/** The notes `source` holds now. */
export const notesHeldBy = (source) => new Set(heldBySource.get(source) ?? []);

/** A key goes down (velocity 1–127) on `source`. */
export function noteOn(note, velocity, atMs = performance.now(), source = MIDI_SOURCE) {
  const event = tellFirst({ type: 'on', note, velocity, atMs, source });
  heldOn(source).add(note);
  keyDown(note, atMs);
  if (checkMode === 'check') {
    practiceKeyStruck();
    checkChord(atMs, { wholeChordFirst: keyAtATimeSources.has(source) });
  }
  tell(event);
}

/**
 * A key comes up on `source`; one it does not hold changes nothing. A release never judges by
 * itself: the keys still held are judged once still.
 */
export function noteOff(note, atMs = performance.now(), source = MIDI_SOURCE) {
  if (!heldBySource.get(source)?.delete(note)) return;
  if (heldElsewhere(note, source)) return;
  const event = tellFirst({ type: 'off', note, atMs, source });
  keyUp(note);
  if (checkMode === 'check')
    releaseChecked(atMs, { wholeChordFirst: keyAtATimeSources.has(source) });
  tell(event);
}

/** Every key `source` holds comes up (a keyboard gone, a window that lost the focus). */
export function releaseSource(source, atMs = performance.now()) {
  for (const note of notesHeldBy(source)) noteOff(note, atMs, source);
}

/** A controller moved (the sustain pedal is controller 64); the held notes do not change. */
export function controlChange(controller, value, atMs = performance.now()) {
  tell(tellFirst({ type: 'control', controller, value, atMs }));
}
