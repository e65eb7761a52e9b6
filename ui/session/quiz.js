// The Practice and Quiz tabs, and in Quiz the judgement of the held keys against the chord
// on screen.

import { pageTimeToAudio } from './audio-context.js';
import { doRenderNext } from './advance.js';
import {
  attemptNotes,
  attemptVerdict,
  chordsShown,
  clearMarks,
  currentExpectedNotes,
  judgeAttempt,
  markWrongNotes,
  startAttempt,
} from './held-notes.js';
import { advanceAtNextDownbeat, isPlaying, offsetFromChordDownbeat } from './metronome.js';
import { advanceOnCorrect, practiceAnswered } from './practice-log.js';
import { revealAfterVerdict } from './symbol-only.js';
import { view } from './view-hooks.js';
import { judgeExact } from './voicing-judge.js';

const ANIMATION_MS = 300;
const CORRECT_CLEARS_AFTER_MS = 800;
// Long enough to see "Correct!" pop in before the next chord replaces it.
const ADVANCE_AFTER_MS = 500;

/** "free" (Practice) or "check" (Quiz). */
export let checkMode = 'free';

export function doSetCheckMode(mode) {
  checkMode = mode;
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
 * Judges the attempt once it holds as many different keys as the chord has notes: right
 * only if the sets are equal. An attempt already judged waits (held-notes.js).
 * `arrivalMs`: when the note-on that led here arrived, on the page's clock.
 */
export function checkChord(arrivalMs = performance.now()) {
  if (currentExpectedNotes.size === 0 || attemptVerdict !== null) return;
  if (attemptNotes.size < currentExpectedNotes.size) return;
  const { verdict, missing, extra, displaced } = judgeExact(attemptNotes, currentExpectedNotes);
  const correct = verdict === 'correct';
  judgeAttempt(correct);
  const offsetMs = correct ? downbeatOffset(arrivalMs) : null;
  showCheckResult(correct, offsetMs);
  if (correct) {
    clearMarks();
    if (offsetMs !== null) view.showTimingOffset(offsetMs);
  } else {
    markWrongNotes({
      missing: new Set(missing),
      extra: new Set(extra),
      displaced: new Set(displaced.map((d) => d.held)),
    });
  }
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
