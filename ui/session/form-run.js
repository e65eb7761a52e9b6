// A pass through a form played in the Quiz tab, scored chord by chord: at its end the summary
// under the verdict, and the run kept in the practice record. Every chord of the pass is an
// answer there too: those judged are recorded as each verdict comes (practice-log.js), and a
// chord that passed without a key struck is recorded at the end as a wrong one.
//
// scoreFormPasses() hears the form playback (form-pass-events.js) and drives it, in this order
// for each pass:
//   formPassStarted({ form, key, name })  form: the form's id; key: its RootName; name: what
//                                         the player reads for the form (the id otherwise)
//   formChordShown(index, { root, quality, inversion, voicing, downbeatAt })
//                                         chord `index` (from 0) of the pass is on screen;
//                                         verdicts from now on are its own
//   formPassEnded()                       the last chord's time is over: answers the run
//                                         (run-score.js) or null when the pass was not scored
//   formPassStopped()                     the pass was cut short: nothing is kept
//   nameFormsWith(lookup)                 once: lookup(formId) names a form in the Progress
//                                         view's list of runs (undefined: the id is shown)
// A pass is scored when the Quiz tab is on as it starts; leaving the Quiz drops it. A pass
// started while another runs drops the other.

import { onFormPass } from './form-pass-events.js';
import { practiceRecord, reportPracticeProblem, takeStatus } from './practice-log.js';
import { lastChordInversion } from './render-chord.js';
import { createRunScorer } from './run-score.js';
import { view } from './view-hooks.js';
import { voicingType } from './voicing-choice.js';

// What the record takes (record_answer, record_run).
const DAY_MS = 86_400_000;
const MOST_OFFSET_MS = 120_000;

const clamp = (value, low, high) => Math.min(high, Math.max(low, Math.round(value)));

let quizOn = false;
let pass = null; // { form, key, name, startedAt, current, shownAt: [] }
const scorer = createRunScorer();
// The form names the Progress view shows, by form id; the form playback may hand in its own.
let nameOfForm = (form) => form;

export function formPassStarted({ form, key, name = form }) {
  pass = null;
  if (!quizOn) return;
  const startedAt = Date.now();
  pass = { form, key, name, startedAt, current: null, shownAt: [] };
  scorer.passStarted({ form, key, startedAt });
}

export function formChordShown(index, chord) {
  if (!pass) return;
  pass.current = index;
  pass.shownAt[index] = performance.now();
  scorer.chordShown(index, chord);
}

/** A verdict in the Quiz; `offsetMs` from the chord's downbeat, null without the metronome. */
export function formRunVerdict(correct, offsetMs = null) {
  if (!pass || pass.current === null) return;
  scorer.verdict(pass.current, { correct, offsetMs });
}

export function formPassStopped() {
  pass = null;
}

export function formPassEnded() {
  if (!pass) return null;
  const { name, shownAt } = pass;
  pass = null;
  const endedAtPage = performance.now();
  const run = scorer.passEnded({ endedAt: Date.now() });
  if (!run || run.total === 0) return null;
  view.showRunSummary(run, name);
  recordUnanswered(run, shownAt, endedAtPage);
  recordRun(run);
  return run;
}

/** The tabs: a pass is scored in the Quiz only. */
export function formRunTabChanged(mode) {
  quizOn = mode === 'check';
  if (!quizOn) {
    pass = null;
    view.clearRunSummary();
  }
}

/** How forms are named in the Progress view's list of runs: `lookup(formId)` answers a name. */
export function nameFormsWith(lookup) {
  nameOfForm = (form) => lookup(form) ?? form;
}

export const formName = (form) => nameOfForm(form);

// A chord that passed without any verdict was missed: a wrong answer, timed as long as it
// was on screen.
function recordUnanswered(run, shownAt, endedAtPage) {
  for (const chord of run.chords) {
    const { index } = chord;
    if (chord.correct || chord.wrongTries > 0 || shownAt[index] === undefined) continue;
    const until = shownAt.slice(index + 1).find((at) => at !== undefined) ?? endedAtPage;
    const shownMs = clamp(until - shownAt[index], 0, DAY_MS);
    keep(
      practiceRecord.record({
        root: chord.root,
        quality: chord.quality,
        inversion: chord.inversion,
        mode: run.form,
        firstKeyMs: shownMs,
        verdictMs: shownMs,
        correct: false,
        wrongBefore: 0,
        voicing: chord.voicing ?? 'close',
      }),
    );
  }
}

function recordRun(run) {
  const args = {
    form: run.form,
    key: run.key,
    chordCount: run.total,
    correctCount: run.correctCount,
    durationMs: clamp(run.durationMs ?? 0, 0, DAY_MS),
  };
  if (run.meanOffsetMs !== null) {
    args.meanOffsetMs = clamp(run.meanOffsetMs, -MOST_OFFSET_MS, MOST_OFFSET_MS);
    args.slowestRoot = run.slowest.root;
    args.slowestQuality = run.slowest.quality;
  }
  keep(practiceRecord.recordRun(args));
}

const keep = (written) =>
  written.then(takeStatus, (error) => reportPracticeProblem('error', error));

/**
 * Scores every pass the metronome plays through a form, from its first downbeat: a pass
 * broken off is dropped. Answers a function that stops it.
 */
export function scoreFormPasses() {
  return onFormPass({
    passStarted: ({ formId, key }) =>
      formPassStarted({ form: formId, key, name: formName(formId) }),
    // The chord is on screen by its downbeat, drawn in the inversion and voicing type of now.
    chordAtDownbeat: ({ index, chord, time }) =>
      formChordShown(index, {
        root: chord.root,
        quality: chord.quality,
        inversion: lastChordInversion,
        voicing: voicingType,
        downbeatAt: time,
      }),
    passEnded: ({ complete }) => (complete ? formPassEnded() : formPassStopped()),
  });
}
