// The on-screen keyboard as a source of notes: a click latches a key (a chord is built one
// click at a time), a hold or a drag plays keys only while pressed, "Clear" lets every key go.
// Latched keys are let go when the next chord appears: they could not count for it, since
// an attempt is the keys struck after the chord appeared.

import { onChordShown, wantLiveStaff } from './held-notes.js';
import { pressWasHeld } from './keyboard-layout.js';
import { noteOff, noteOn, playsOneKeyAtATime, releaseSource } from './note-input.js';

export const SCREEN_SOURCE = 'screen';
// A chord is clicked together a key at a time, each slower than the settle time: the Quiz
// judges it once it has keys enough, not each half-built chord on the way.
playsOneKeyAtATime(SCREEN_SOURCE);
// A mouse has no velocity: every key sounds mezzo-forte.
export const SCREEN_VELOCITY = 80;

/** Keys latched by a click, held until clicked again, cleared or the next chord. */
export const latchedNotes = new Set();

// Pointer id → the press under way: the key under it, when it began, whether it has moved
// to another key, and whether the key it is on sounds because of it (a latched key does
// already).
const presses = new Map();

export let screenKeyboardShown = false;

export function setScreenKeyboardShown(shown) {
  screenKeyboardShown = shown;
  if (!shown) clearScreenKeys();
  wantLiveStaff(SCREEN_SOURCE, shown);
}

function strike(note, atMs) {
  noteOn(note, SCREEN_VELOCITY, atMs, SCREEN_SOURCE);
}

/** A pointer went down on `note`'s key. */
export function pressStart(pointerId, note, pointerType, atMs = performance.now()) {
  const onLatched = latchedNotes.has(note);
  presses.set(pointerId, {
    note,
    pointerType,
    startedAt: atMs,
    moved: false,
    onLatched,
    sounding: !onLatched,
  });
  if (!onLatched) strike(note, atMs);
}

/** The pointer, still down, is now over `note`'s key: the press became a glissando. */
export function pressMove(pointerId, note, atMs = performance.now()) {
  const press = presses.get(pointerId);
  if (!press || press.note === note) return;
  if (press.sounding) noteOff(press.note, atMs, SCREEN_SOURCE);
  press.note = note;
  press.moved = true;
  press.sounding = !latchedNotes.has(note);
  if (press.sounding) strike(note, atMs);
}

/** The pointer came up: a click latches the key or lets a latched one go; a hold ends. */
export function pressEnd(pointerId, atMs = performance.now()) {
  const press = presses.get(pointerId);
  if (!press) return;
  presses.delete(pointerId);
  const held = pressWasHeld({
    pointerType: press.pointerType,
    durationMs: atMs - press.startedAt,
    movedAcrossKeys: press.moved,
  });
  if (!held && press.onLatched) {
    latchedNotes.delete(press.note);
    noteOff(press.note, atMs, SCREEN_SOURCE);
  } else if (!held) {
    latchedNotes.add(press.note);
  } else if (press.sounding) {
    noteOff(press.note, atMs, SCREEN_SOURCE);
  }
}

/** The press was taken away (the window lost the focus, the system took the touch). */
export function pressCancel(pointerId, atMs = performance.now()) {
  const press = presses.get(pointerId);
  if (!press) return;
  presses.delete(pointerId);
  if (press.sounding) noteOff(press.note, atMs, SCREEN_SOURCE);
}

export function cancelAllPresses(atMs = performance.now()) {
  for (const pointerId of [...presses.keys()]) pressCancel(pointerId, atMs);
}

/** A key worked from the computer keyboard (Enter or Space on it): latched or let go. */
export function toggleLatch(note, atMs = performance.now()) {
  if (latchedNotes.delete(note)) {
    noteOff(note, atMs, SCREEN_SOURCE);
  } else {
    latchedNotes.add(note);
    strike(note, atMs);
  }
}

/** "Clear": every key of the on-screen keyboard comes up, latched or pressed. */
export function clearScreenKeys(atMs = performance.now()) {
  latchedNotes.clear();
  presses.clear();
  releaseSource(SCREEN_SOURCE, atMs);
}

function releaseLatched() {
  for (const note of [...latchedNotes]) {
    latchedNotes.delete(note);
    noteOff(note, performance.now(), SCREEN_SOURCE);
  }
}
onChordShown(releaseLatched);
