// Where the metronome is in a form played in its own rhythm: which beat of the pass each click
// is, when a chord is due, and the count-in before the first. Free of the page and the audio
// clock: it is told each click's beat in the bar (0 to 3) and answers what happens on it.

import { BEATS_PER_BAR } from '../theory/forms.js';

export class FormClock {
  constructor() {
    this.steps = [];
    this.length = 0;
    // Beat of the pass of the last click; -1 before the first chord's downbeat.
    this.position = -1;
    this.countInLeft = 0;
    // A step shown by hand while running: its first beat is awaited on the click that
    // falls on its place in the bar.
    this.awaitedStep = null;
  }

  /** From the top of the form, after `countInBars` bars of clicks. */
  start(steps, countInBars = 0) {
    this.steps = steps;
    const last = steps.at(-1);
    this.length = last ? last.start + last.beats : 0;
    this.position = -1;
    this.countInLeft = countInBars * BEATS_PER_BAR;
    this.awaitedStep = null;
  }

  /** New steps for the pass running (a key change at the wrap): the position stays. */
  replaceSteps(steps) {
    this.steps = steps;
  }

  /** A step was shown by hand: the clock goes on from its first beat. */
  shownByHand(stepIndex) {
    this.countInLeft = 0;
    this.awaitedStep = stepIndex;
  }

  /**
   * A click on `beatInBar`. Answers { countIn } (clicks of the count-in left after this one),
   * { waiting: true }, or { position, bar, step, starts, wrap }: `starts` when the click is
   * the first beat of step `step`, `wrap` when it begins a new pass, and `advance` when the
   * step must be shown now (it is not yet on screen).
   */
  click(beatInBar) {
    if (!this.length) return { waiting: true };
    if (this.countInLeft > 0) {
      this.countInLeft -= 1;
      return { countIn: this.countInLeft };
    }
    if (this.awaitedStep !== null) {
      const step = this.steps[this.awaitedStep];
      if (beatInBar !== step.start % BEATS_PER_BAR) return { waiting: true };
      this.position = step.start;
      const index = this.awaitedStep;
      this.awaitedStep = null;
      return this.#at(index, true, false, false);
    }
    this.position += 1;
    let wrap = false;
    if (this.position >= this.length) {
      this.position = 0;
      wrap = true;
    }
    const index = this.steps.findIndex(({ start }) => start === this.position);
    if (index < 0) return this.#at(this.#stepAt(this.position), false, false, false);
    // The first chord of the first pass is on screen before its downbeat.
    return this.#at(index, true, wrap, index > 0 || wrap);
  }

  /**
   * Beats from the last click to the next chord's downbeat (the first chord's after the
   * count-in; the top of the form after its last chord), or null when it is not known.
   */
  beatsToNextChord() {
    if (!this.length || this.awaitedStep !== null) return null;
    if (this.countInLeft > 0) return this.countInLeft + 1;
    if (this.position < 0) return 1;
    const next = this.steps.find(({ start }) => start > this.position)?.start ?? this.length;
    return next - this.position;
  }

  #stepAt(position) {
    return this.steps.findLastIndex(({ start }) => start <= position);
  }

  #at(step, starts, wrap, advance) {
    return {
      position: this.position,
      bar: Math.floor(this.position / BEATS_PER_BAR),
      step,
      starts,
      wrap,
      advance,
    };
  }
}
