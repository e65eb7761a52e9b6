// The keys held on the MIDI keyboard, the notes the chord on screen asks for, and the
// live staff panel that shows them.

import { getExpectedMidiNotes } from '../theory/chords.js';
import { midiNoteToName } from '../theory/notes.js';
import { view } from './view-hooks.js';

/** MIDI note numbers held down since the set was last emptied. */
export const currentPressedNotes = new Set();

/** Bass root and voicing of the chord on screen; empty before the first chord. */
export let currentExpectedNotes = new Set();

function byNumber(a, b) {
  return a - b;
}

/** Rewrites the (never displayed) played-notes line and redraws the live staff. */
export function updatePlayedDisplay() {
  const held = Array.from(currentPressedNotes).sort(byNumber);
  document.getElementById('playedNotes').textContent = held.map(midiNoteToName).join(' · ');
  view.renderLiveStaff();
}

export function showLiveStaff() {
  document.getElementById('liveStaffWrapper').hidden = false;
  document.querySelector('.score-area').classList.add('stacked');
  view.renderLiveStaff();
}

export function hideLiveStaff() {
  document.getElementById('liveStaffWrapper').hidden = true;
  document.querySelector('.score-area').classList.remove('stacked');
}

export function clearVerdict() {
  const result = document.getElementById('checkResult');
  result.replaceChildren();
  result.className = 'check-result';
}

/** Every chord shown starts from nothing held and no verdict. */
export function resetForChord(root, quality, inversion) {
  currentExpectedNotes = getExpectedMidiNotes(root, quality, inversion);
  currentPressedNotes.clear();
  updatePlayedDisplay();
  clearVerdict();
}
