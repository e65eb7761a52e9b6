// The metronome playing a form (or a progression written in bars) in its own rhythm: a chord
// changes on the beat it starts on, two-chord bars at beat 3, after one bar of count-in when
// the switch is on. Tells form-pass-events.js where each pass begins and ends.

import { BEATS_PER_BAR } from '../theory/forms.js';
import { FormClock } from './form-clock.js';
import { tellChordAtDownbeat, tellPassEnded, tellPassStarted } from './form-pass-events.js';
import { currentMode } from './mode.js';
import {
  advanceProgression,
  connectTiming,
  progChords,
  progKey,
  progressionIsTimed,
  restartPass,
  updateLeadSheet,
} from './progression.js';
import { passBarCount } from './timed-steps.js';
import { view } from './view-hooks.js';

const clock = new FormClock();
let running = false;
// The bar of the pass the last click fell in; null while counting in or not running.
let barOfPass = null;
// When the last click sounded, on the audio clock; null until one has, while running.
let lastClickTime = null;
export let countInOn = true;
// The metronome's bars per chord, for the lead sheet of progressions without a rhythm of their own.
let barsPerChordNow = () => 1;

export function readBarsPerChordFrom(read) {
  barsPerChordNow = read;
}

export function setCountIn(on) {
  countInOn = on;
}

/** Whether the metronome's clicks are this module's to count. */
export const formTimingActive = () => running && progressionIsTimed();

/** The metronome started: a form runs from its top, after the count-in. */
export function formMetronomeStarted() {
  running = true;
  barOfPass = null;
  lastClickTime = null;
  if (!progressionIsTimed()) return;
  restartPass();
  clock.start(progChords, countInOn ? 1 : 0);
  if (countInOn) showCountIn(0);
}

export function formMetronomeStopped() {
  running = false;
  barOfPass = null;
  tellPassEnded(false, null);
  if (progressionIsTimed()) updateLeadSheet();
}

// "Count-in 2/4" once two clicks of the count-in have sounded; "1/4" from the start.
function showCountIn(clicksHeard) {
  const current = Math.max(clicksHeard, 1) - 1;
  view.drawBarProgress(
    `Count-in ${current + 1}/${BEATS_PER_BAR}`,
    Array.from({ length: BEATS_PER_BAR }, (_, beat) => {
      if (beat < current) return 'filled';
      return beat === current ? 'current' : '';
    }),
  );
}

/** The bars of the lead sheet's line with `bar`, for the bar progress under the staves. */
function showBarOfForm(bar) {
  const bars = passBarCount(progChords);
  const lineStart = bar - (bar % 4);
  const lineLength = Math.min(4, bars - lineStart);
  view.drawBarProgress(
    `Bar ${bar + 1}/${bars}`,
    Array.from({ length: lineLength }, (_, index) => {
      if (lineStart + index < bar) return 'filled';
      return lineStart + index === bar ? 'current' : '';
    }),
  );
}

/**
 * A click of the running metronome in a timed progression, at `time` on the audio clock.
 * Answers true when the chord on screen came on this click (its downbeat).
 */
export function formClick(beatInBar, time) {
  lastClickTime = time;
  const answer = clock.click(beatInBar);
  if (answer.countIn !== undefined) {
    showCountIn(BEATS_PER_BAR - answer.countIn);
    return false;
  }
  if (answer.waiting) return false;
  if (answer.starts) {
    if (answer.wrap) tellPassEnded(true, time);
    if (answer.advance) {
      advanceProgression({ byHand: false });
      clock.replaceSteps(progChords);
    }
    if (answer.step === 0) tellPassStarted(currentMode, progKey, progChords);
    tellChordAtDownbeat(answer.step, progChords[answer.step], time);
  }
  barOfPass = answer.bar;
  updateLeadSheet();
  showBarOfForm(answer.bar);
  return answer.starts;
}

export const formBeatSeconds = () => 60 / view.readTempo();

/** The next chord's downbeat on the audio clock while the metronome runs a form, else null. */
export function nextChordDownbeat() {
  if (!formTimingActive() || lastClickTime === null) return null;
  const beats = clock.beatsToNextChord();
  return beats === null ? null : lastClickTime + beats * formBeatSeconds();
}

connectTiming({
  // A step shown by Space or Next while the metronome runs: the pass is broken off, and the
  // clock goes on from that step's first beat.
  shownByHand(step) {
    if (!formTimingActive()) return;
    tellPassEnded(false, null);
    barOfPass = null;
    clock.shownByHand(step);
  },
  // A new progression (or new chords) while running: it starts at the next downbeat.
  restarted() {
    tellPassEnded(false, null);
    barOfPass = null;
    if (!formTimingActive()) return;
    clock.start(progChords, 0);
    clock.shownByHand(0);
  },
  barOfPass: () => (formTimingActive() ? barOfPass : null),
  barsPerChord: () => barsPerChordNow(),
});
