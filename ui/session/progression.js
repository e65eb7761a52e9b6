// Progression mode: stepping through a progression in a fixed or random key.

import { getProgressionChords, ROOTS_ARRAY } from '../theory/progressions.js';
import { currentMode, setCurrentMode } from './mode.js';
import { myTemplates } from './my-progressions.js';
import { pickInversion } from './random-draw.js';
import { doRender, lastChordQuality, lastChordRoot, shownVoicing } from './render-chord.js';
import { view } from './view-hooks.js';
import { smoothVoiceLeading } from './voicing-choice.js';
import { notesOf } from '../theory/voice-leading.js';

export let progKey = null;
export let progChords = [];
export let progStep = 0;
// Whether a chord of this progression is on screen: smooth voice leading leads the next one
// from it (as it is drawn now, in the voicing type chosen now), across the turn to the top
// too. Not at a start.
let stepShown = false;

function drawRandomKey() {
  return ROOTS_ARRAY[Math.floor(Math.random() * ROOTS_ARRAY.length)];
}

export function doSetMode(mode) {
  setCurrentMode(mode);
  const inProgression = mode !== 'random';
  view.showProgressionPanel(inProgression);
  view.showNextLabelFor(mode);
  if (inProgression) {
    startProgression();
  } else {
    // The last progression chord stays on screen until the next advance.
    view.clearProgressionStrip();
  }
}

export function startProgression() {
  // The starting key (a root, or "random") is read only here and at each wrap.
  const choice = view.readStartingKey();
  progKey = choice === 'random' ? drawRandomKey() : choice;
  progChords = getProgressionChords(progKey, currentMode, myTemplates());
  progStep = 0;
  stepShown = false;
  updateProgressionUI();
  renderProgStep();
}

export function renderProgStep() {
  if (!progChords.length) return;
  const { root, quality } = progChords[progStep];
  // With no inversion chip active a progression goes on in root position.
  const active = view.readActiveChips('inv');
  const leadFrom =
    smoothVoiceLeading && stepShown
      ? { root: lastChordRoot, quality: lastChordQuality, notes: notesOf(shownVoicing) }
      : null;
  doRender(root, quality, pickInversion(active.length ? active : ['0'], quality), { leadFrom });
  stepShown = true;
}

export function advanceProgression() {
  progStep += 1;
  if (progStep >= progChords.length) {
    // A fixed key picked while the progression runs waits for the next start.
    if (view.readStartingKey() === 'random') progKey = drawRandomKey();
    progChords = getProgressionChords(progKey, currentMode, myTemplates());
    progStep = 0;
  }
  updateProgressionUI();
  renderProgStep();
}

export function updateProgressionUI() {
  view.drawProgressionStrip(progKey, progChords, progStep);
}
