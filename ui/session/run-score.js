// The score of one pass through a form in the Quiz: per chord whether it was played right
// and how far from its downbeat, and what the run as a whole comes to. Free of the page and
// its clocks: the form playback tells it what happened, in order.

import { chordDisplayName } from '../theory/chord-spelling.js';
import { ON_THE_BEAT_MS } from './timing.js';

const sameChord = (a, b) => a.root === b.root && a.quality === b.quality;

/**
 * A scorer for passes through a form. Each pass: passStarted, then chordShown and verdict in
 * any number, then passEnded, which answers the run. Events outside a pass, for a chord not
 * yet shown, or for a chord already answered correctly change nothing: a chord counts as
 * its first correct verdict, so keys struck again once it is right cannot undo it.
 */
export function createRunScorer() {
  let pass = null;

  return {
    /** A new pass through `form` in `key`; `startedAt` is kept as given (ms). */
    passStarted({ form, key, startedAt }) {
      pass = { form, key, startedAt, chords: [] };
    },

    /** Chord `index` of the pass is on screen from the downbeat at `downbeatAt`. */
    chordShown(index, { root, quality, inversion, voicing, downbeatAt }) {
      if (!pass || !Number.isInteger(index) || index < 0) return;
      pass.chords[index] = {
        index,
        root,
        quality,
        inversion,
        voicing,
        downbeatAt,
        correct: false,
        offsetMs: null,
        wrongTries: 0,
      };
    },

    /**
     * A verdict on chord `index`: `offsetMs` from its downbeat, negative when early, null
     * when the metronome gave none. Wrong tries before the right one are counted.
     */
    verdict(index, { correct, offsetMs = null }) {
      const chord = pass?.chords[index];
      if (!chord || chord.correct) return;
      if (!correct) {
        chord.wrongTries += 1;
        return;
      }
      chord.correct = true;
      chord.offsetMs = Number.isFinite(offsetMs) ? Math.round(offsetMs) : null;
    },

    /** The pass is over: its run, or null outside a pass. `endedAt` on the clock of startedAt. */
    passEnded({ endedAt } = {}) {
      if (!pass) return null;
      const run = scoreRun(pass, endedAt);
      pass = null;
      return run;
    },
  };
}

/**
 * The run of a finished pass: its chords in form order (a chord never shown, in a pass cut
 * short, is left out), how many were right, the mean offset of the right ones that have one,
 * and the slowest chord: the one whose right answers were latest on average, over every time
 * it came in the form. Ties go to the chord that came first.
 */
export function scoreRun(pass, endedAt) {
  const chords = pass.chords.filter(Boolean).map((chord) => Object.freeze({ ...chord }));
  const timed = chords.filter((chord) => chord.correct && chord.offsetMs !== null);
  const groups = [];
  for (const chord of timed) {
    const group = groups.find((g) => sameChord(g, chord));
    if (group) group.offsets.push(chord.offsetMs);
    else groups.push({ root: chord.root, quality: chord.quality, offsets: [chord.offsetMs] });
  }
  let slowest = null;
  for (const group of groups) {
    const meanOffsetMs = mean(group.offsets);
    if (!slowest || meanOffsetMs > slowest.meanOffsetMs) {
      slowest = { root: group.root, quality: group.quality, meanOffsetMs };
    }
  }
  const durationMs =
    Number.isFinite(endedAt) && Number.isFinite(pass.startedAt)
      ? Math.max(0, Math.round(endedAt - pass.startedAt))
      : null;
  return Object.freeze({
    form: pass.form,
    key: pass.key,
    startedAt: pass.startedAt,
    durationMs,
    chords: Object.freeze(chords),
    total: chords.length,
    correctCount: chords.filter((chord) => chord.correct).length,
    meanOffsetMs: timed.length ? mean(timed.map((chord) => chord.offsetMs)) : null,
    slowest: slowest && Object.freeze(slowest),
  });
}

const mean = (values) => Math.round(values.reduce((sum, v) => sum + v, 0) / values.length);

const fill = (pattern, values) =>
  pattern.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));

/**
 * The run in one line, from `texts` (the run texts of one language): "10 of 12 chords, mean
 * 40 ms late; slowest: G7". Within ±30 ms the mean is on the beat, as a single chord's is;
 * without a timed right chord there is no mean and no slowest chord to tell.
 */
export function runSummaryText(run, texts) {
  if (run.correctCount === 0) return fill(texts.runNoneCorrect, { total: run.total });
  const count = fill(texts.runCount, { correct: run.correctCount, total: run.total });
  if (run.meanOffsetMs === null) return count;
  const ms = Math.abs(run.meanOffsetMs);
  let meanText = texts.runMeanOnBeat;
  if (ms > ON_THE_BEAT_MS) meanText = run.meanOffsetMs > 0 ? texts.runMeanLate : texts.runMeanEarly;
  const chord = chordDisplayName(run.slowest.root, run.slowest.quality);
  return fill(texts.runSummary, {
    count,
    mean: fill(meanText, { ms }),
    slowest: fill(texts.runSlowest, { chord }),
  });
}
