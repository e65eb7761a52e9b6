// The advance shared by the Space key, the Next button and the metronome.

import { getActiveValues } from './chips.js';
import { advanceProgression, currentMode, progChords, startProgression } from './progression.js';
import { focusWeak, weaknessOf } from './practice.js';
import { drawChord } from './random-draw.js';
import { doRender } from './render-chord.js';
import { drawWeighted } from './weighted-draw.js';

/**
 * Draws from the active chips, favouring weak chords when "Focus on weak chords" is on;
 * with an empty group nothing changes at all.
 */
export function doRandom() {
  const active = {
    keys: getActiveValues('keys'),
    qualities: getActiveValues('quality'),
    inversions: getActiveValues('inv'),
  };
  const chord = focusWeak ? drawWeighted(active, weaknessOf) : drawChord(active);
  if (chord) doRender(chord.root, chord.quality, chord.inversion);
}

export function doRenderNext() {
  if (currentMode === 'random') doRandom();
  else if (!progChords.length) startProgression();
  else advanceProgression();
}

/** Whether a key pressed in `target` types text (the progression editor's fields). */
export const typesText = (target) =>
  (target instanceof HTMLInputElement && target.type === 'text') || target instanceof HTMLTextAreaElement;

/** Every Space press advances, modifiers and auto-repeat included, except while typing. */
export function installSpaceKey() {
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Space' || typesText(event.target)) return;
    event.preventDefault();
    doRenderNext();
  });
}
