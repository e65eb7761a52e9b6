// The practice log: each verdict of the session timed and kept in the record with the voicing
// type it was played in, the weak chords known to the focused draw, and the two switches
// "Focus on weak chords" and "Advance on correct" (both off at first start; the view stores
// them).

import { createAnswerTiming } from './answer-timing.js';
import { currentMode } from './mode.js';
import { DEFAULT_VOICING_TYPE } from './practice-summary.js';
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
const closePosition = () => DEFAULT_VOICING_TYPE;
let voicingType = closePosition;
// The rows last read for the focused draw, and their stats for one voicing type at a time:
// the draw asks for every candidate's weight at every draw.
let weakRows = [];
let weakStats = { voicing: null, byChord: new Map() };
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
 * `currentVoicingType` answers the voicing type id (VOICING_TYPE_IDS) the chord is shown in;
 * it is asked at each verdict, and by the focused draw, which weighs chords by the answers
 * given in that type. Without it every answer is in close position.
 */
export function initPractice(host, currentVoicingType = closePosition) {
  practiceRecord = host ? hostRecord(host) : sessionRecord();
  voicingType = currentVoicingType;
}

/** The show-chord step: the new chord's timing starts. */
export function practiceChordShown(root, quality, inversion) {
  timing.chordShown({ root, quality, inversion }, currentMode);
}

/** A key struck in the Quiz. */
export function practiceKeyStruck() {
  timing.keyStruck();
}

/** A verdict, with its offset from the downbeat when the metronome runs: kept, not waited for. */
export function practiceAnswered(correct, downbeatOffsetMs = null) {
  const answer = timing.verdict(correct);
  if (!answer) return;
  if (downbeatOffsetMs !== null) answer.downbeatOffsetMs = downbeatOffsetMs;
  answer.voicing = voicingType();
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
    weakRows = await practiceRecord.summary(WEAK_WINDOW_DAYS);
    weakStats = { voicing: null, byChord: new Map() };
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

/** The weight of a chord in the focused draw (weakness.js), in the voicing type shown now. */
export function weaknessOf({ root, quality, inversion }) {
  const voicing = voicingType();
  if (weakStats.voicing !== voicing) {
    weakStats = { voicing, byChord: statsByChord(weakRows, voicing) };
  }
  return weaknessScore(weakStats.byChord.get(chordKey(root, quality, inversion)));
}
