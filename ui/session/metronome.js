// The metronome: starting and stopping, the lookahead scheduler, and the bar count that
// advances the chord every few bars. The sound is in click-audio.js, the ticks come from
// tick-timer.js, and the page shows it through the view.

import { doRenderNext } from './advance.js';
import { BarClock } from './bar-clock.js';
import { audioTime, openAudio, playClick, prepareAudio } from './click-audio.js';
import { BEATS_PER_BAR, ClickScheduler, viewDelayMs } from './click-scheduler.js';
import { chordsShown } from './held-notes.js';
import {
  formClick,
  formMetronomeStarted,
  formMetronomeStopped,
  formTimingActive,
  readBarsPerChordFrom,
} from './form-timing.js';
import { updateLeadSheet } from './progression.js';
import { createTickTimer, startTicks, stopTicks } from './tick-timer.js';
import { nextDownbeat, offsetMs } from './timing.js';
import { view } from './view-hooks.js';

export let isPlaying = false;
export const barClock = new BarClock(2);
readBarsPerChordFrom(() => barClock.barsPerChord);

let clicks = null;
// Audio-clock times of the downbeats scheduled since the start, the latest last.
const downbeatTimes = [];
const DOWNBEATS_KEPT = 8;
// The last downbeat heard, and the downbeat the chord on screen belongs to: the one it was
// shown on, or for a chord shown between downbeats the next one. Audio-clock seconds.
let lastDownbeatHeard = null;
let chordDownbeat = null;
let chordDownbeatFor = -1;
// A correct answer with "Advance on correct" brings the next chord on the next downbeat, if
// the chord it was given for (its count in chordsShown) is still shown then.
let advanceDueFor = null;

/** Creates the background timer; called once at start-up. */
export function initMetronome() {
  createTickTimer(() => {
    if (isPlaying) scheduler();
  });
}

/** Called once the first chord is on screen: the audio context is made while nothing waits. */
export function prepareMetronome() {
  const whenIdle = globalThis.requestIdleCallback ?? ((task) => setTimeout(task, 0));
  whenIdle(() => prepareAudio());
}

export function scheduler() {
  // The tempo is read afresh at every tick, so a new one applies from the next beat scheduled.
  for (const click of clicks.due(audioTime(), view.readTempo())) {
    playClick(click.time, click.beat === 0);
    if (click.beat === 0) {
      downbeatTimes.push(click.time);
      if (downbeatTimes.length > DOWNBEATS_KEPT) downbeatTimes.shift();
    }
    setTimeout(() => onClickSounded(click.beat, click.time), viewDelayMs(click.time, audioTime()));
  }
}

/** The view follows each click at the moment it sounds. */
function onClickSounded(beat, time) {
  view.updateBeatDots(beat);
  if (!isPlaying) return;
  if (beat === 0) lastDownbeatHeard = time;
  // A form keeps its own rhythm: "Advance on correct" and the bars per chord give way to it.
  if (formTimingActive()) {
    advanceDueFor = null;
    if (formClick(beat, time)) {
      chordDownbeatFor = chordsShown;
      chordDownbeat = time;
    }
    return;
  }
  if (beat !== 0) return;
  // One task: the screen goes straight from a chord's last bar to the new chord.
  const answeredAndDue = advanceDueFor !== null && advanceDueFor === chordsShown;
  advanceDueFor = null;
  if (answeredAndDue) {
    // The next chord gets its full bars from this downbeat.
    barClock.restart();
    doRenderNext();
  } else if (barClock.countDownbeat()) {
    doRenderNext();
  }
  if (chordDownbeatFor !== chordsShown) {
    chordDownbeatFor = chordsShown;
    chordDownbeat = time;
  }
  updateBarProgress();
  updateLeadSheet(barClock.currentBar);
}

/** "Advance on correct" while running: the next chord on the next downbeat. */
export function advanceAtNextDownbeat(forChord) {
  advanceDueFor = forChord;
}

export function updateBarProgress() {
  view.drawBarProgress(barClock.label, barClock.dotStates());
}

function start() {
  openAudio();
  isPlaying = true;
  clicks = new ClickScheduler(audioTime());
  downbeatTimes.length = 0;
  lastDownbeatHeard = null;
  chordDownbeatFor = -1;
  advanceDueFor = null;
  barClock.restart();
  startTicks();
  view.showMetronomeRunning(true);
  updateBarProgress();
  formMetronomeStarted();
}

// Clicks already scheduled still sound; as the metronome no longer runs they count no bars.
// A next chord still due for a correct answer comes at once.
function stop() {
  isPlaying = false;
  stopTicks();
  view.showMetronomeRunning(false);
  view.updateBeatDots(-1);
  formMetronomeStopped();
  const due = advanceDueFor !== null && advanceDueFor === chordsShown;
  advanceDueFor = null;
  if (due) doRenderNext();
}

/**
 * Milliseconds from the downbeat of the chord on screen to `time` on the audio clock
 * (negative when early); null before any downbeat is scheduled.
 */
export function offsetFromChordDownbeat(time) {
  const downbeat =
    chordDownbeatFor === chordsShown
      ? chordDownbeat
      : nextDownbeat(
          lastDownbeatHeard ?? -Infinity,
          downbeatTimes,
          (BEATS_PER_BAR * 60) / view.readTempo(),
        );
  return downbeat === null ? null : offsetMs(time, downbeat);
}

/**
 * The play button pressed down, before its click: a stopped metronome's audio output starts
 * now, so the engine's start-up (about 25 ms in WebKitGTK) passes while the button is held and
 * the first click, 0.05 s after the press on a clock already running, is not kept waiting.
 */
export function doWarmUpMetronome() {
  if (!isPlaying) openAudio();
}

export function doToggleMetronome() {
  if (isPlaying) stop();
  else start();
}

export function doSetBarsPerChord(barsPerChord) {
  barClock.choose(barsPerChord);
  view.markBarsButton(barsPerChord);
  if (!formTimingActive()) updateBarProgress();
  updateLeadSheet(barClock.currentBar);
}
