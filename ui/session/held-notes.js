// The keys held on the MIDI keyboard and the notes the chord on screen asks for, with
// what the page shows of them: the played-notes line and the live staff.
//
// The live staff always shows every key that is down. What the Quiz judges is the attempt:
// the keys struck since the chord appeared (in a form played in time, since half a beat
// before its downbeat), still held; when it is judged is the settle judge's to say (quiz.js).
// A new chord ends the attempt without a verdict, so keys struck for one chord are never
// judged against the next.

import { chordNoteSpeller, getKeySig, spellNoteInKey } from '../theory/spelling.js';
import { view } from './view-hooks.js';

/** MIDI note numbers held down now, whenever they were struck. */
export const currentPressedNotes = new Set();

/** The keys of the attempt: struck since the chord appeared (or the attempt began), still held. */
export const attemptNotes = new Set();

// When each held key was struck, on the page's clock.
const struckAt = new Map();

/** Every note of the voicing on screen, both hands; empty before the first chord. */
export let currentExpectedNotes = new Set();

/** How many chords have been shown; a verdict belongs to the chord it was given for. */
export let chordsShown = 0;

// Told whenever an attempt starts again (the quiz's settle judge forgets what it waited for).
const attemptListeners = [];

// The live staff is written as the chord on screen writes its tones; plainly before it.
let liveKeySignature = 'C';
let liveSpeller = (semi) => spellNoteInKey(semi, 'C');

/**
 * After "Try again": the expected notes that were not held and the held notes that were
 * not expected, as judged. Null when nothing is marked.
 */
let liveMarks = null;

/** Draws the live staff from the held notes, whether its panel is shown or not. */
export function redrawLiveStaff() {
  view.renderLiveStaff(liveKeySignature, currentPressedNotes, liveMarks, liveSpeller);
}

/** Marks what was wrong on the live staff until the next verdict or chord. */
export function markWrongNotes(marks) {
  liveMarks = marks;
  redrawLiveStaff();
}

export function clearMarks() {
  if (!liveMarks) return;
  liveMarks = null;
  redrawLiveStaff();
}

/** Rewrites the (never displayed) played-notes line and redraws the live staff. */
export function updatePlayedDisplay() {
  view.writePlayedNotes(currentPressedNotes);
  redrawLiveStaff();
}

export function showLiveStaff() {
  view.showLiveStaffPanel();
  redrawLiveStaff();
}

export function hideLiveStaff() {
  view.hideLiveStaffPanel();
}

/** A key goes down: held, and part of the attempt. */
export function keyDown(note, atMs = performance.now()) {
  currentPressedNotes.add(note);
  struckAt.set(note, atMs);
  attemptNotes.add(note);
  updatePlayedDisplay();
}

/** A key comes up: no longer held, nor part of the attempt. */
export function keyUp(note) {
  currentPressedNotes.delete(note);
  struckAt.delete(note);
  attemptNotes.delete(note);
  updatePlayedDisplay();
}

/** `listener()` runs whenever a new attempt starts. */
export function onAttemptStart(listener) {
  attemptListeners.push(listener);
}

/** A new attempt from the next key struck; the keys held now stay drawn but do not count. */
export function startAttempt() {
  attemptNotes.clear();
  for (const listener of attemptListeners) listener();
}

/**
 * The held keys struck at or after `sinceMs` join the attempt: keys played just ahead of the
 * chord they were meant for. Answers the latest of their strike times, or null when none.
 */
export function carryKeysStruckSince(sinceMs) {
  let latest = null;
  for (const [note, at] of struckAt) {
    if (at < sinceMs) continue;
    attemptNotes.add(note);
    latest = Math.max(latest ?? at, at);
  }
  return latest;
}

// Who wants the live staff shown: a connected MIDI keyboard, the on-screen keyboard, the
// computer keyboard as piano.
const liveStaffSources = new Set();

/** The live staff is shown while at least one source of notes wants it. */
export function wantLiveStaff(source, wanted) {
  if (wanted) liveStaffSources.add(source);
  else liveStaffSources.delete(source);
  if (liveStaffSources.size > 0) showLiveStaff();
  else hideLiveStaff();
}

// Told after every chord shown has reset the attempt.
const chordListeners = [];

/** `listener()` runs after every chord shown. */
export function onChordShown(listener) {
  chordListeners.push(listener);
}

/**
 * Every chord shown starts a new attempt with no verdict; the keys held stay drawn.
 * `voicing`: its notes as { left, right } (voicings.js).
 */
export function resetForChord(root, quality, voicing) {
  chordsShown += 1;
  currentExpectedNotes = new Set([...voicing.left, ...voicing.right]);
  liveKeySignature = getKeySig(root, quality);
  liveSpeller = chordNoteSpeller(root, quality);
  liveMarks = null;
  startAttempt();
  updatePlayedDisplay();
  view.clearVerdict();
  for (const listener of chordListeners) listener();
}
