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

// Controls that Space works by itself: there Space does that, not the advance.
const SPACE_CONTROLS =
  'button, select, textarea, input, summary, a[href], [contenteditable="true"], [contenteditable=""],' +
  ' [role="button"], [role="tab"], [role="checkbox"], [role="radio"], [role="switch"], [role="slider"], [role="option"]';

/** Whether Space pressed in `target` belongs to the control that has the focus. */
export const spaceOperates = (target) => target instanceof Element && target.closest(SPACE_CONTROLS) !== null;

/**
 * Every Space press advances, modifiers and auto-repeat included, unless the focus is on a
 * control that Space works (a button, box, slider, list or text field): keyboard users need
 * Space for those.
 */
export function installSpaceKey() {
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Space' || spaceOperates(event.target)) return;
    event.preventDefault();
    doRenderNext();
  });
}
