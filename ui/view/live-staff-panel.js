// The live-staff panel under the target staff ("YOUR PLAYING") and the played-notes line
// inside it. The live staff itself is drawn by staff.js.

import { midiNoteToName } from '../theory/notes.js';

// While the panel is shown the score area stacks from the top instead of centring.
export function showLiveStaffPanel() {
  document.getElementById('liveStaffWrapper').hidden = false;
  document.querySelector('.score-area').classList.add('stacked');
}

export function hideLiveStaffPanel() {
  document.getElementById('liveStaffWrapper').hidden = true;
  document.querySelector('.score-area').classList.remove('stacked');
}

/** The held notes, ascending, as names joined by " · "; the line itself is never displayed. */
export function writePlayedNotes(notes) {
  const ascending = Array.from(notes).sort((a, b) => a - b);
  document.getElementById('playedNotes').textContent = ascending.map(midiNoteToName).join(' · ');
}
