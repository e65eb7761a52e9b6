// The keys held on the MIDI keyboard and the notes the chord on screen asks for, with
// what the page shows of them: the played-notes line and the live staff.

import { getExpectedMidiNotes } from '../theory/chords.js';
import { getKeySig } from '../theory/spelling.js';
import { view } from './view-hooks.js';

/** MIDI note numbers held down since the set was last emptied. */
export const currentPressedNotes = new Set();

/** Bass root and voicing of the chord on screen; empty before the first chord. */
export let currentExpectedNotes = new Set();

/** How many chords have been shown; a verdict belongs to the chord it was given for. */
export let chordsShown = 0;

// The live staff is written under the signature of the chord on screen; none before it.
let liveKeySignature = 'C';

/**
 * After "Try again": the expected notes that were not held and the held notes that were
 * not expected, as judged. Null when nothing is marked.
 */
let liveMarks = null;

/** Draws the live staff from the held notes, whether its panel is shown or not. */
export function redrawLiveStaff() {
  view.renderLiveStaff(liveKeySignature, currentPressedNotes, liveMarks);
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

/** The keyboard went away or another took its place: no key of it counts as held any more. */
export function releaseAllKeys() {
  if (currentPressedNotes.size === 0) return;
  currentPressedNotes.clear();
  updatePlayedDisplay();
}

export function showLiveStaff() {
  view.showLiveStaffPanel();
  redrawLiveStaff();
}

export function hideLiveStaff() {
  view.hideLiveStaffPanel();
}

/** Every chord shown starts from nothing held and no verdict. */
export function resetForChord(root, quality, inversion) {
  chordsShown += 1;
  currentExpectedNotes = getExpectedMidiNotes(root, quality, inversion);
  liveKeySignature = getKeySig(root, quality);
  liveMarks = null;
  currentPressedNotes.clear();
  updatePlayedDisplay();
  view.clearVerdict();
}
