// Progression mode: stepping through a progression or a form, a pass at a time, in keys that
// follow the key order chosen.

import { formBars, isForm } from '../theory/forms.js';
import { firstKey, keyAfterPass } from '../theory/key-order.js';
import { getProgressionChords, ROOTS_ARRAY } from '../theory/progressions.js';
import { tellPassEnded } from './form-pass-events.js';
import { firstBarOf, leadSheetBars } from './lead-sheet.js';
import { currentMode, setCurrentMode } from './mode.js';
import { myProgressionBars, myTemplates } from './my-progressions.js';
import { pickInversion } from './random-draw.js';
import { doRender, lastChordQuality, lastChordRoot, shownVoicing } from './render-chord.js';
import { groupIntoBars, timedSteps } from './timed-steps.js';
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

/** "random", "fixed", "fourths", "chromaticUp" or "chromaticDown" (key-order.js). */
export let keyOrder = 'random';
// A starting key picked while the progression runs: the next pass is in it.
let pickedKey = null;
// The key of the next pass, once it is known (shown as the next chord on the last step).
let upcomingKey = null;
// Hooks of the metronome for progressions in their own rhythm (form-timing.js).
let timing = { shownByHand() {}, restarted() {}, barOfPass: () => null, barsPerChord: () => 1 };

export function connectTiming(hooks) {
  timing = hooks;
}

/** The steps of a pass of `mode` in `key`: timed for forms and for progressions with bars. */
function passOf(mode, key) {
  if (isForm(mode)) {
    return timedSteps(
      formBars(mode, key).map((bar) => bar.map((chord) => ({ ...chord, label: chord.numeral }))),
    );
  }
  const chords = getProgressionChords(key, mode, myTemplates());
  const bars = myProgressionBars(mode);
  if (!bars) return chords;
  return timedSteps(
    groupIntoBars(
      chords,
      bars.map((bar) => bar.length),
    ),
  );
}

/** Whether the progression running plays in its own rhythm (a form, or written in bars). */
export const progressionIsTimed = () =>
  currentMode !== 'random' && progChords[0]?.start !== undefined;

export function doSetMode(mode) {
  setCurrentMode(mode);
  const inProgression = mode !== 'random';
  view.showProgressionPanel(inProgression);
  view.showNextLabelFor(mode);
  if (inProgression) {
    startProgression();
  } else {
    tellPassEnded(false, null);
    // The last progression chord stays on screen until the next advance.
    view.clearProgressionStrip();
    view.clearLeadSheet();
  }
}

export function startProgression() {
  progKey = firstKey(view.readStartingKey());
  pickedKey = null;
  upcomingKey = null;
  progChords = passOf(currentMode, progKey);
  progStep = 0;
  stepShown = false;
  // The chord first: the next pass's key, drawn for the lead sheet, comes after its inversion.
  renderProgStep();
  updateProgressionUI();
  timing.restarted();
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

/** The key the next pass is in, decided once (a random draw too) until a choice changes it. */
function nextPassKey() {
  upcomingKey ??=
    pickedKey ?? keyAfterPass(keyOrder, progKey, { fixedKey: view.readStartingKey() });
  return upcomingKey;
}

/** The steps of the next pass and the first of them to come, when the last step is on. */
function nextChord() {
  if (!progChords.length) return null;
  if (progStep + 1 < progChords.length) return progChords[progStep + 1];
  return passOf(currentMode, nextPassKey())[0] ?? null;
}

/**
 * The next step, turning to the top (in the next pass's key) after the last. `byHand` is
 * false only for the metronome's own steps through a form.
 */
export function advanceProgression({ byHand = true } = {}) {
  progStep += 1;
  if (progStep >= progChords.length) {
    progKey = nextPassKey();
    pickedKey = null;
    upcomingKey = null;
    progChords = passOf(currentMode, progKey);
    progStep = 0;
  }
  renderProgStep();
  updateProgressionUI();
  if (byHand) timing.shownByHand(progStep);
}

/** A starting key picked in the selector (a root or "random"): the next pass takes it. */
export function doPickStartingKey(choice) {
  pickedKey = ROOTS_ARRAY.includes(choice) ? choice : null;
  upcomingKey = null;
  if (currentMode !== 'random' && progChords.length) updateLeadSheet();
}

/** The key order chosen; a progression running turns to it at its next pass. */
export function doSetKeyOrder(order) {
  keyOrder = order;
  upcomingKey = null;
  if (currentMode !== 'random' && progChords.length) updateLeadSheet();
}

/** Back to the first step of this pass, for a run in time from the top. */
export function restartPass() {
  if (!progChords.length || progStep === 0) return;
  progStep = 0;
  renderProgStep();
  updateProgressionUI();
}

export function updateProgressionUI() {
  view.drawProgressionStrip(progKey, progChords, progStep);
  updateLeadSheet();
}

/** The lead sheet with the current bar: the metronome's when it runs a form, else the step's. */
export function updateLeadSheet(barInStep = 0) {
  if (!progChords.length || currentMode === 'random') return;
  const barsPerChord = timing.barsPerChord();
  const bars = leadSheetBars(progChords, barsPerChord);
  const stepBar = firstBarOf(progChords, progStep, barsPerChord);
  const currentBar =
    timing.barOfPass() ??
    Math.min(stepBar + barInStep, stepBar + (progressionIsTimed() ? 0 : barsPerChord - 1));
  view.drawLeadSheet({
    key: progKey,
    bars,
    currentBar,
    step: progStep,
    next: nextChord(),
  });
}
