// The practice log: each verdict of the session timed and kept in the record, the weak chords
// known to the focused draw, and the two switches "Focus on weak chords" and "Advance on
// correct" (both off at first start; the view stores them).

import { createAnswerTiming } from './answer-timing.js';
import { currentMode } from './mode.js';
import { hostRecord, sessionRecord } from './record-backends.js';
import { view } from './view-hooks.js';
import { chordKey, statsByChord, weaknessScore } from './weakness.js';

// The focused draw looks this far back: what was known months ago may need practice again.
export const WEAK_WINDOW_DAYS = 90;

/** hostRecord or sessionRecord, chosen at start. */
export let practiceRecord = sessionRecord();
export let focusWeak = false;
export let advanceOnCorrect = false;

const timing = createAnswerTiming();
let weakStats = new Map();
let refreshing = false;
let refreshAgain = false;
// Each problem is told once, however often it comes back.
const problemsTold = new Set();

/** A problem with the record: once to the console and to the Progress view's quiet line. */
export function reportPracticeProblem(kind, message) {
  const text = String(message);
  if (problemsTold.has(text)) return;
  problemsTold.add(text);
  console.error('Practice record:', text);
  view.showPracticeProblem(kind, text);
}

/**
 * The record's status ({ recording, problem }): a problem in it is told. Recording again (a
 * full disk freed) clears what said it was not, and a later failure is told afresh.
 */
export function takeStatus(status) {
  if (status?.problem) reportPracticeProblem(status.problem.kind, status.problem.message);
  else if (status?.recording === true) {
    problemsTold.clear();
    view.showPracticeRecording();
  }
}

/**
 * Inside the host the host's record; elsewhere one for this session only. Nothing is asked
 * at start: a problem the host met comes with the next answer or opening of the Progress view.
 */
export function initPractice(host) {
  practiceRecord = host ? hostRecord(host) : sessionRecord();
}

/** The show-chord step: the new chord's timing starts. */
export function practiceChordShown(root, quality, inversion) {
  timing.chordShown({ root, quality, inversion }, currentMode);
}

/** A key struck in the Quiz. */
export function practiceKeyStruck() {
  timing.keyStruck();
}

/**
 * A verdict, with its offset from the downbeat when the metronome runs and the voicing type
 * chosen for the chord (voicings.js ids): kept, not waited for.
 */
export function practiceAnswered(correct, downbeatOffsetMs = null, voicingType = 'close') {
  const answer = timing.verdict(correct);
  if (!answer) return;
  if (downbeatOffsetMs !== null) answer.downbeatOffsetMs = downbeatOffsetMs;
  answer.voicingType = voicingType;
  practiceRecord.record(answer).then(
    (status) => {
      takeStatus(status);
      if (focusWeak) refreshWeakStats();
    },
    (error) => reportPracticeProblem('error', error),
  );
}

// One summary at a time; answers that come meanwhile ask for one more afterwards.
async function refreshWeakStats() {
  if (refreshing) {
    refreshAgain = true;
    return;
  }
  refreshing = true;
  try {
    weakStats = statsByChord(await practiceRecord.summary(WEAK_WINDOW_DAYS));
  } catch (error) {
    reportPracticeProblem('error', error);
  } finally {
    refreshing = false;
  }
  if (refreshAgain) {
    refreshAgain = false;
    await refreshWeakStats();
  }
}

/** Answers once the record has been read, so a draw right after sees it. */
export function setFocusWeak(on) {
  focusWeak = on;
  return on ? refreshWeakStats() : Promise.resolve();
}

export function setAdvanceOnCorrect(on) {
  advanceOnCorrect = on;
}

/** The weight of a chord in the focused draw (weakness.js). */
export function weaknessOf({ root, quality, inversion }) {
  return weaknessScore(weakStats.get(chordKey(root, quality, inversion)));
}
