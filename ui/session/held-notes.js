// The keys held on the MIDI keyboard and the notes the chord on screen asks for, with
// what the page shows of them: the played-notes line and the live staff.
//
// The live staff always shows every key that is down. What the Quiz judges is the attempt:
// the keys struck since the chord appeared, still held. An attempt is judged once; after
// "Try again" it is judged again once a key has been let go and the count is reached anew,
// after "Correct!" once every key of it has been let go. A new chord ends the attempt
// without a verdict, so keys struck for one chord are never judged against the next.

import { getExpectedMidiNotes } from '../theory/chords.js';
import { chordNoteSpeller, getKeySig, spellNoteInKey } from '../theory/spelling.js';
import { view } from './view-hooks.js';

/** MIDI note numbers held down now, whenever they were struck. */
export const currentPressedNotes = new Set();

/** The keys of the attempt: struck since the chord appeared (or the attempt began), still held. */
export const attemptNotes = new Set();

/** Bass root and voicing of the chord on screen; empty before the first chord. */
export let currentExpectedNotes = new Set();

/** How many chords have been shown; a verdict belongs to the chord it was given for. */
export let chordsShown = 0;

/** The attempt's verdict so far: null (none yet), 'correct' or 'wrong'. */
export let attemptVerdict = null;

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
export function keyDown(note) {
  currentPressedNotes.add(note);
  attemptNotes.add(note);
  updatePlayedDisplay();
}

/** A key comes up; the attempt may be judged again (see the top of this file). */
export function keyUp(note) {
  currentPressedNotes.delete(note);
  attemptNotes.delete(note);
  if (attemptVerdict === 'wrong' && attemptNotes.size < currentExpectedNotes.size)
    attemptVerdict = null;
  if (attemptVerdict === 'correct' && attemptNotes.size === 0) attemptVerdict = null;
  updatePlayedDisplay();
}

/** The attempt has its verdict. */
export function judgeAttempt(correct) {
  attemptVerdict = correct ? 'correct' : 'wrong';
}

/** A new attempt from the next key struck; the keys held now stay drawn but do not count. */
export function startAttempt() {
  attemptNotes.clear();
  attemptVerdict = null;
}

/**
 * The keyboard went away or another took its place: no key of it counts as held any more,
 * and the attempt starts again from the next key struck.
 */
export function releaseAllKeys() {
  startAttempt();
  if (currentPressedNotes.size === 0) return;
  currentPressedNotes.clear();
  updatePlayedDisplay();
}

/** Every chord shown starts a new attempt with no verdict; the keys held stay drawn. */
export function resetForChord(root, quality, inversion) {
  chordsShown += 1;
  currentExpectedNotes = getExpectedMidiNotes(root, quality, inversion);
  liveKeySignature = getKeySig(root, quality);
  liveSpeller = chordNoteSpeller(root, quality);
  liveMarks = null;
  startAttempt();
  updatePlayedDisplay();
  view.clearVerdict();
}
