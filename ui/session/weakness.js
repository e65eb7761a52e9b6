// How weak a chord is, from what the practice record says of it: a number in (0, 1) that
// the focused draw uses as the chord's weight.
//
//   never answered                      UNSEEN
//   answered                            BASE + WRONG × error rate + SLOW × slowness
//
// error rate: wrong answers / answers. slowness: the median time to a correct answer,
// mapped linearly from FAST_MS (0) to SLOW_MS (1) and clamped; a chord never answered
// correctly counts as slow. BASE keeps well-known chords coming now and then. A chord not
// yet seen weighs a little more than one known well, so new chords still come, but far
// less than one answered wrong (0.9): among 100 active chords none of which has been
// played, one answered wrong three times comes up 3.5 times as often as the average.
// Answers from few showings say little: until a chord has CONFIDENT_AFTER answers its
// score leans towards the unseen score in proportion.

import { DEFAULT_VOICING_TYPE, voicingOf } from './practice-summary.js';

export const WEAKNESS_WEIGHTS = Object.freeze({
  UNSEEN: 0.25,
  BASE: 0.1,
  WRONG: 0.5,
  SLOW: 0.3,
  FAST_MS: 1500,
  SLOW_MS: 8000,
  CONFIDENT_AFTER: 3,
});

/** The key under which the record's summaries and the draw know a chord. */
export const chordKey = (root, quality, inversion) => `${root}|${quality}|${inversion}`;

function slowness(medianMs) {
  if (medianMs === null || medianMs === undefined) return 1;
  const { FAST_MS, SLOW_MS } = WEAKNESS_WEIGHTS;
  return Math.min(1, Math.max(0, (medianMs - FAST_MS) / (SLOW_MS - FAST_MS)));
}

/** `stats`: { answers, correct, medianMs } of one chord, or undefined when never answered. */
export function weaknessScore(stats) {
  const { UNSEEN, BASE, WRONG, SLOW, CONFIDENT_AFTER } = WEAKNESS_WEIGHTS;
  if (!stats || stats.answers <= 0) return UNSEEN;
  const errorRate = 1 - stats.correct / stats.answers;
  const measured = BASE + WRONG * errorRate + SLOW * slowness(stats.medianMs);
  const trust = Math.min(1, stats.answers / CONFIDENT_AFTER);
  return trust * measured + (1 - trust) * UNSEEN;
}

/**
 * How well a chord is known, for the progress map: 0 (always wrong, slow) to 1 (always
 * right, fast), from the same measures and weights as the score without its base and its
 * lean towards unseen; null when never answered.
 */
export function knownness(stats) {
  const { WRONG, SLOW } = WEAKNESS_WEIGHTS;
  if (!stats || stats.answers <= 0) return null;
  const errorRate = 1 - stats.correct / stats.answers;
  return 1 - (WRONG * errorRate + SLOW * slowness(stats.medianMs)) / (WRONG + SLOW);
}

/**
 * A Map from chordKey to the summary row of one voicing type, from practice_summary's answer:
 * a chord known in close position may still be new as a rootless voicing.
 */
export function statsByChord(summary, voicing = DEFAULT_VOICING_TYPE) {
  return new Map(
    summary
      .filter((row) => voicingOf(row) === voicing)
      .map((row) => [chordKey(row.root, row.quality, row.inversion), row]),
  );
}
