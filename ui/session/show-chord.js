// The one step every chord shown passes through, whatever asked for it.

import { chordDisplayName } from '../theory/chords.js';
import { resetForChord } from './played-notes.js';
import { view } from './view-hooks.js';

const INVERSION_TEXT_KEYS = Object.freeze(['rootPos', 'inv1', 'inv2', 'inv3']);

/** The chord most recently shown; empty until the first one. */
export let lastChordRoot = null;
export let lastChordQuality = null;
export let lastChordInversion = null;

export function inversionTextKey(inversion) {
  return INVERSION_TEXT_KEYS[inversion] ?? INVERSION_TEXT_KEYS[0];
}

export function doRender(root, quality, inversion) {
  document.getElementById('chordName').textContent = chordDisplayName(root, quality);
  document.getElementById('chordInversion').textContent = view.t(inversionTextKey(inversion));
  view.drawTargetStaff(root, quality, inversion);
  lastChordRoot = root;
  lastChordQuality = quality;
  lastChordInversion = inversion;
  // After the chord is recorded, so the emptied live staff already has its signature.
  resetForChord(root, quality, inversion);
}
