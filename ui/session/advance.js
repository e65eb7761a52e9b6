// The advance shared by the Space key, the Next button and the metronome.

import { getActiveValues } from './chips.js';
import { advanceProgression, currentMode, progChords, startProgression } from './progression.js';
import { drawChord } from './random-draw.js';
import { doRender } from './render-chord.js';

/** Draws from the active chips; with an empty group nothing changes at all. */
export function doRandom() {
  const chord = drawChord({
    keys: getActiveValues('keys'),
    qualities: getActiveValues('quality'),
    inversions: getActiveValues('inv'),
  });
  if (chord) doRender(chord.root, chord.quality, chord.inversion);
}

export function doRenderNext() {
  if (currentMode === 'random') doRandom();
  else if (!progChords.length) startProgression();
  else advanceProgression();
}

// Where Space types a space: the progression editor's fields.
const typesText = (target) =>
  (target instanceof HTMLInputElement && target.type === 'text') || target instanceof HTMLTextAreaElement;

/** Every Space press advances, modifiers and auto-repeat included, except while typing. */
export function installSpaceKey() {
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Space' || typesText(event.target)) return;
    event.preventDefault();
    doRenderNext();
  });
}
