// The Practice and Quiz tabs, and in Quiz the judgement of the held keys against the chord
// on screen, by the rule the player chose, once the keys have been still for a moment.

import { audioTimeToPage, pageTimeToAudio } from './audio-context.js';
import { doRenderNext } from './advance.js';
import { onFormPass } from './form-pass-events.js';
import { formBeatSeconds, nextChordDownbeat } from './form-timing.js';
import {
  attemptNotes,
  carryKeysStruckSince,
  chordsShown,
  clearMarks,
  currentExpectedNotes,
  markWrongNotes,
  onAttemptStart,
  startAttempt,
} from './held-notes.js';
import { formRunTabChanged, formRunVerdict } from './form-run.js';
import { advanceAtNextDownbeat, isPlaying, offsetFromChordDownbeat } from './metronome.js';
import { motionReport } from './motion-report.js';
import { advanceOnCorrect, practiceAnswered, practiceKeyStruck } from './practice-log.js';
import { lastChordQuality, lastChordRoot, leadFrom } from './render-chord.js';
import { revealAfterVerdict } from './symbol-only.js';
import { marksOf } from './verdict-marks.js';
import { view } from './view-hooks.js';
import { createSettleJudge, judgeAnyVoicing, judgeExact } from './voicing-judge.js';
import { judgingRule, rootlessAllowed, voicingType } from './voicing-choice.js';
import { requiredTones } from '../theory/required-tones.js';

const ANIMATION_MS = 300;
const CORRECT_CLEARS_AFTER_MS = 800;
// Long enough to see "Correct!" pop in before the next chord replaces it.
const ADVANCE_AFTER_MS = 500;
// A form played in time: keys that settle this close before the next chord's downbeat are
// that chord's, played early, as players anticipate the beat.
const EARLY_BEATS = 0.5;

/** "free" (Practice) or "check" (Quiz). */
export let checkMode = 'free';

// The keys of the last correct answer and the chord they answered: the motion line measures
// the next chord from what the player actually played.
let lastAnswer = null;

function judgeHeld(notes) {
  if (judgingRule === 'any')
    return judgeAnyVoicing(notes, lastChordRoot, lastChordQuality, {
      rootlessAllowed,
      written: currentExpectedNotes,
    });
  return judgeExact(notes, currentExpectedNotes);
}

const settle = createSettleJudge({
  now: () => performance.now(),
  schedule: (run, ms) => setTimeout(run, ms),
  cancel: (timer) => clearTimeout(timer),
  judge: judgeHeld,
  onVerdict: takeVerdict,
});
onAttemptStart(() => settle.reset());

export function doSetCheckMode(mode) {
  checkMode = mode;
  formRunTabChanged(mode);
  view.markCheckTab(mode);
  view.clearVerdict();
  // Marks belong to a verdict, and a verdict to the tab it was given in; in the Quiz only
  // keys struck from now on count.
  clearMarks();
  startAttempt();
  // The held keys stay and the live staff keeps showing them; only the line empties.
  view.writePlayedNotes([]);
}

/**
 * The fewest keys a right answer to the chord on screen holds: the notes as written, or under
 * Any voicing its required tones and, unless rootless voicings are allowed, its root.
 */
export function fewestKeysToAnswer() {
  if (judgingRule !== 'any') return currentExpectedNotes.size;
  const { required, root } = requiredTones(lastChordRoot, lastChordQuality);
  const needed = required.size + (rootlessAllowed || required.has(root) ? 0 : 1);
  return Math.min(currentExpectedNotes.size, needed);
}

// Keys added one at a time, slower than the settle time (clicked on the screen), are judged
// once there are enough of them to answer: a chord half built is no wrong answer.
const stillBuilding = (wholeChordFirst) =>
  wholeChordFirst && attemptNotes.size < fewestKeysToAnswer();

/**
 * A key of the attempt went down: it is judged once the keys have been still for the
 * settle time. `arrivalMs`: when the note-on arrived, on the page's clock. `wholeChordFirst`:
 * the keys come one at a time and are judged only once enough of them are held.
 */
export function checkChord(arrivalMs = performance.now(), { wholeChordFirst = false } = {}) {
  if (currentExpectedNotes.size === 0) return;
  if (stillBuilding(wholeChordFirst)) settle.holdBack();
  else settle.keyDown(attemptNotes, arrivalMs);
}

/** A key of the attempt came up: what stays held is judged once still; none held ends it. */
export function releaseChecked(arrivalMs = performance.now(), { wholeChordFirst = false } = {}) {
  if (attemptNotes.size > 0 && stillBuilding(wholeChordFirst)) settle.holdBack();
  else settle.keyUp(attemptNotes, arrivalMs);
}

// Whether keys that settled at `changedAt` (page clock) were played ahead of the next chord.
function aheadOfNextChord(changedAt) {
  const next = checkMode === 'check' && isPlaying ? nextChordDownbeat() : null;
  if (next === null) return false;
  return pageTimeToAudio(changedAt) >= next - EARLY_BEATS * formBeatSeconds();
}

// The chord came on its downbeat: the keys struck in the half beat before it are its answer.
onFormPass({
  chordAtDownbeat({ time }) {
    if (checkMode !== 'check') return;
    const since = audioTimeToPage(time - EARLY_BEATS * formBeatSeconds());
    const struck = carryKeysStruckSince(since);
    if (struck === null) return;
    practiceKeyStruck();
    settle.reset();
    settle.keyDown(attemptNotes, struck);
  },
});

function takeVerdict(result, { notes, changedAt }) {
  // Its chord is on its way: judged against it on its downbeat.
  if (aheadOfNextChord(changedAt)) return;
  const correct = result.verdict === 'correct';
  const offsetMs = correct ? downbeatOffset(changedAt) : null;
  showCheckResult(correct, offsetMs);
  if (!correct) {
    markWrongNotes(marksOf(result, notes, currentExpectedNotes));
    return;
  }
  clearMarks();
  if (offsetMs !== null) view.showTimingOffset(offsetMs);
  showMotion(notes);
  lastAnswer = { chord: chordsShown, notes: [...notes] };
}

// After a correct answer to a chord that smooth voice leading led to: how the hands moved
// from the chord before, as played if it was answered, else as it was shown.
function showMotion(notes) {
  if (!leadFrom) return;
  const from = lastAnswer?.chord === chordsShown - 1 ? lastAnswer.notes : leadFrom.notes;
  const chord = { root: lastChordRoot, quality: lastChordQuality };
  view.showMotionLine(motionReport(voicingType, from, [...notes], leadFrom, chord));
}

// With the metronome running, how far from its downbeat the chord was completed (ms), else null.
function downbeatOffset(arrivalMs) {
  return isPlaying ? offsetFromChordDownbeat(pageTimeToAudio(arrivalMs)) : null;
}

/**
 * Shows the verdict with its pop-in. A correct one given while the metronome stands clears
 * itself 800 ms later, unless another chord has been shown by then; the keys held stay drawn.
 * `offsetMs`: how far from the downbeat a correct chord was completed, kept with the answer.
 */
export function showCheckResult(correct, offsetMs = null) {
  view.showVerdict(correct);
  practiceAnswered(correct, offsetMs);
  formRunVerdict(correct, offsetMs);
  revealAfterVerdict();
  setTimeout(() => view.endVerdictAnimation(), ANIMATION_MS);
  const judgedChord = chordsShown;
  // "Advance on correct": the next chord, unless another has come in the meantime; in time
  // with the metronome on its next downbeat.
  if (correct && advanceOnCorrect && isPlaying) advanceAtNextDownbeat(judgedChord);
  else if (correct && advanceOnCorrect) {
    setTimeout(() => {
      if (chordsShown === judgedChord) doRenderNext();
    }, ADVANCE_AFTER_MS);
  }
  if (!correct || isPlaying) return;
  setTimeout(() => {
    if (chordsShown === judgedChord) view.clearVerdict();
  }, CORRECT_CLEARS_AFTER_MS);
}
