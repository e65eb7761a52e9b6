// Progression mode: stepping through a progression in a fixed or random key.

import { chordDisplayName } from '../theory/chords.js';
import { ROOT_DISPLAY } from '../theory/notes.js';
import { getProgressionChords, ROOTS_ARRAY } from '../theory/progressions.js';
import { getActiveValues } from './chips.js';
import { pickInversion } from './random-draw.js';
import { doRender } from './show-chord.js';
import { view } from './view-hooks.js';

/** "random" or a progression's template id. */
export let currentMode = 'random';
export let progKey = null;
export let progChords = [];
export let progStep = 0;

const byId = (id) => document.getElementById(id);

function drawRandomKey() {
  return ROOTS_ARRAY[Math.floor(Math.random() * ROOTS_ARRAY.length)];
}

function startingKeyChoice() {
  return byId('iiViKey').value;
}

/** Text key of the Next button's label in the current mode. */
export function nextButtonTextKey() {
  return currentMode === 'random' ? 'random' : 'next';
}

export function doSetMode(mode) {
  currentMode = mode;
  const inProgression = mode !== 'random';
  const panel = byId('iiViOptions');
  panel.hidden = !inProgression;
  // The chip groups give way to the panel; their chips keep their state meanwhile.
  for (const group of document.querySelectorAll('.filter-group')) {
    if (!panel.contains(group)) group.hidden = inProgression;
  }
  byId('nextBtnLabel').textContent = view.t(nextButtonTextKey());
  if (inProgression) {
    startProgression();
  } else {
    // The last progression chord stays on screen until the next advance.
    byId('progressionDisplay').replaceChildren();
  }
}

export function startProgression() {
  const choice = startingKeyChoice();
  progKey = choice === 'random' ? drawRandomKey() : choice;
  progChords = getProgressionChords(progKey, currentMode);
  progStep = 0;
  updateProgressionUI();
  renderProgStep();
}

export function renderProgStep() {
  if (!progChords.length) return;
  const { root, quality } = progChords[progStep];
  // With no inversion chip active a progression goes on in root position.
  const active = getActiveValues('inv');
  doRender(root, quality, pickInversion(active.length ? active : ['0'], quality));
}

export function advanceProgression() {
  progStep += 1;
  if (progStep >= progChords.length) {
    // A fixed key picked while the progression runs waits for the next start.
    if (startingKeyChoice() === 'random') progKey = drawRandomKey();
    progChords = getProgressionChords(progKey, currentMode);
    progStep = 0;
  }
  updateProgressionUI();
  renderProgStep();
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  node.textContent = text;
  return node;
}

/** Rebuilds the strip: the key line, then every step with the current one marked. */
export function updateProgressionUI() {
  const items = [element('div', 'progression-key', `Key: ${ROOT_DISPLAY[progKey]} Major`)];
  progChords.forEach((chord, index) => {
    if (index > 0) items.push(element('span', 'prog-arrow', '→'));
    const className = index === progStep ? 'prog-step current' : 'prog-step';
    items.push(element('span', className, `${chord.label}: ${chordDisplayName(chord.root, chord.quality)}`));
  });
  byId('progressionDisplay').replaceChildren(...items);
}
