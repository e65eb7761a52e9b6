// The advance shared by the Space key, the Next button and the metronome.

import { currentMode } from './mode.js';
import { focusWeak, weaknessOf } from './practice-log.js';
import { advanceProgression, progChords, startProgression } from './progression.js';
import { drawChord } from './random-draw.js';
import { doRender } from './render-chord.js';
import { view } from './view-hooks.js';
import { drawWeighted } from './weighted-draw.js';

/**
 * Draws from the active chips, favouring weak chords when "Focus on weak chords" is on;
 * with an empty group nothing changes at all.
 */
export function doRandom() {
  const active = {
    keys: view.readActiveChips('keys'),
    qualities: view.readActiveChips('quality'),
    inversions: view.readActiveChips('inv'),
  };
  const chord = focusWeak ? drawWeighted(active, weaknessOf) : drawChord(active);
  if (chord) doRender(chord.root, chord.quality, chord.inversion);
}

export function doRenderNext() {
  if (currentMode === 'random') doRandom();
  else if (!progChords.length) startProgression();
  else advanceProgression();
}
