// The timing of one answer, on the page's monotonic clock: from the chord being shown to
// the first key struck and to each verdict. Free of the page: the clock is handed in.

const DAY_MS = 86_400_000;
const MAX_WRONG_BEFORE = 10_000;

/** Milliseconds as the record keeps them: whole, never negative, at most a day. */
const wholeMs = (ms) => Math.min(DAY_MS, Math.max(0, Math.round(ms)));

export function createAnswerTiming(now = () => performance.now()) {
  let showing = null;

  return {
    /** The show-chord step: a new showing starts, with nothing struck and nothing judged. */
    chordShown(chord, mode) {
      showing = { chord, mode, shownAt: now(), firstKeyAt: null, wrongBefore: 0 };
    },

    /** A note-on; only the first of a showing counts. */
    keyStruck() {
      if (showing && showing.firstKeyAt === null) showing.firstKeyAt = now();
    },

    /**
     * A verdict: the answer as record_answer takes it, or null before the first chord.
     * Each wrong verdict counts towards the next answers of the same showing.
     */
    verdict(correct) {
      if (!showing) return null;
      const at = now();
      const verdictMs = wholeMs(at - showing.shownAt);
      const firstKeyMs = Math.min(verdictMs, wholeMs((showing.firstKeyAt ?? at) - showing.shownAt));
      const answer = {
        root: showing.chord.root,
        quality: showing.chord.quality,
        inversion: showing.chord.inversion,
        mode: showing.mode,
        firstKeyMs,
        verdictMs,
        correct,
        wrongBefore: Math.min(showing.wrongBefore, MAX_WRONG_BEFORE),
      };
      if (!correct) showing.wrongBefore += 1;
      return answer;
    },
  };
}
