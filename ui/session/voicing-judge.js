// Whether the keys held are the chord on screen, by the two rules the player can choose,
// and when to judge them.
//
// Exact: the keys are the notes as written, each in its octave. Any voicing: the keys hold
// the chord's tones (required-tones.js) in any octaves, order and doubling, over the root
// unless rootless voicings are allowed.
//
// When: not at a count of keys, which would never judge a four-key rootless voicing of a
// five-note chord and would judge a seven-key two-handed one after its fifth key, but once the
// keys have been still for a moment, whatever is held then (createSettleJudge; quiz.js holds
// the page's one).

import { requiredTones } from '../theory/required-tones.js';
import { diffHeld } from './note-diff.js';

/** How long the keys must be still before they are judged: a chord's keys land within it. */
export const SETTLE_MS = 120;

const pitchClass = (note) => ((note % 12) + 12) % 12;

/**
 * The notes as written: right only if the keys held are exactly the expected notes. The
 * diff is note-diff.js's, so the marks after "Try again" stay as they are.
 * Returns { verdict: 'correct' | 'wrong', missing, extra, displaced } (see diffHeld).
 */
export function judgeExact(heldNotes, expectedNotes) {
  const { missing, extra, displaced } = diffHeld(new Set(expectedNotes), new Set(heldNotes));
  const verdict = missing.length === 0 && extra.length === 0 ? 'correct' : 'wrong';
  return { verdict, missing, extra, displaced };
}

/**
 * Any voicing of the chord: the held pitch classes are all its required tones and some of
 * its optional ones, and the lowest key is the root unless `rootlessAllowed`. The notes as
 * `written` on the staff are right too, whatever they leave out: a shell drawn for a 9 chord
 * is root, 3rd and 7th only.
 * Returns { verdict, missing, extra, lowestOk }: `missing` the pitch classes of required
 * tones not held, up from the root; `extra` the held notes (ascending) whose pitch class is
 * not in the chord; `lowestOk` whether the lowest key is allowed where it is.
 */
export function judgeAnyVoicing(
  heldNotes,
  root,
  quality,
  { rootlessAllowed = false, written = null } = {},
) {
  const { required, optional, root: rootPitchClass } = requiredTones(root, quality);
  const held = [...new Set(heldNotes)].sort((a, b) => a - b);
  if (written !== null && judgeExact(held, written).verdict === 'correct')
    return { verdict: 'correct', missing: [], extra: [], lowestOk: true };
  const heldClasses = new Set(held.map(pitchClass));
  const missing = [...required].filter((pc) => !heldClasses.has(pc));
  const extra = held.filter(
    (note) => !required.has(pitchClass(note)) && !optional.has(pitchClass(note)),
  );
  const lowestOk = rootlessAllowed || (held.length > 0 && pitchClass(held[0]) === rootPitchClass);
  const correct = held.length > 0 && missing.length === 0 && extra.length === 0 && lowestOk;
  return { verdict: correct ? 'correct' : 'wrong', missing, extra, lowestOk };
}

/**
 * Judges the held keys once they have been still for `settleMs`.
 *
 * Every key change restarts the wait. When it ends with keys held, `judge(notes)` runs once
 * for the keys then held and `onVerdict(result, { notes, changedAt })` gets its result,
 * `changedAt` being when the last change came (the moment the chord was complete).
 * Letting every key go ends the attempt: what comes next is judged afresh.
 *
 * After a verdict, lifting keys judges nothing (a hand coming off the keys is not an
 * answer). After "wrong" the next key struck starts a new wait; after "correct" nothing is
 * judged until every key has been let go, as a chord once right stays answered.
 *
 * Timers are injected: `schedule(fn, ms)` returns a handle for `cancel(handle)`, and `now()`
 * stamps a change that brings no time of its own.
 * Returns { keyDown(heldNotes, atMs?), keyUp(heldNotes, atMs?), holdBack(), reset() }, the
 * first two given the keys held after the change; holdBack() forgets what waited for a
 * verdict, as a chord still being built is no answer yet.
 */
export function createSettleJudge({
  settleMs = SETTLE_MS,
  now,
  schedule,
  cancel,
  judge,
  onVerdict,
}) {
  let timer = null;
  let notes = new Set();
  let changedAt = null;
  // A key has been struck since the last verdict: what is held is an answer still to judge.
  let awaitingVerdict = false;
  // Answered correctly: nothing more until every key is up.
  let answered = false;

  function stopTimer() {
    if (timer === null) return;
    cancel(timer);
    timer = null;
  }

  function restartTimer() {
    stopTimer();
    timer = schedule(settled, settleMs);
  }

  function settled() {
    timer = null;
    if (!awaitingVerdict || notes.size === 0) return;
    awaitingVerdict = false;
    const judged = new Set(notes);
    const result = judge(judged);
    if (result.verdict === 'correct') answered = true;
    onVerdict(result, { notes: judged, changedAt });
  }

  function reset() {
    stopTimer();
    notes = new Set();
    changedAt = null;
    awaitingVerdict = false;
    answered = false;
  }

  function keyDown(heldNotes, atMs = now()) {
    if (answered) return;
    notes = new Set(heldNotes);
    changedAt = atMs;
    awaitingVerdict = true;
    restartTimer();
  }

  function keyUp(heldNotes, atMs = now()) {
    const held = new Set(heldNotes);
    if (held.size === 0) {
      reset();
      return;
    }
    if (answered) return;
    notes = held;
    changedAt = atMs;
    // A slip let go before the wait ran out: the keys still held are the answer.
    if (awaitingVerdict) restartTimer();
  }

  function holdBack() {
    stopTimer();
    awaitingVerdict = false;
  }

  return { keyDown, keyUp, holdBack, reset };
}
