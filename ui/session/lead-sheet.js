// The lead sheet of the progression running, as bars of chord symbols for the strip over the
// staves: a form in its own rhythm, any other progression with each chord lasting the bars
// per chord chosen.

import { BEATS_PER_BAR } from '../theory/forms.js';

const cell = ({ root, quality, label }, step, held = false) =>
  Object.freeze({ root, quality, label, step, held });

/**
 * Bars of cells { root, quality, label, step, held }: `held` marks a bar the chord before goes
 * on through. `steps` are timed (with `start` and `beats`) or each lasts `barsPerChord`.
 */
export function leadSheetBars(steps, barsPerChord) {
  const bars = [];
  steps.forEach((step, index) => {
    const timed = step.start !== undefined;
    const first = timed ? Math.floor(step.start / BEATS_PER_BAR) : index * barsPerChord;
    const end = timed ? Math.ceil((step.start + step.beats) / BEATS_PER_BAR) : first + barsPerChord;
    (bars[first] ??= []).push(cell(step, index));
    for (let bar = first + 1; bar < end; bar += 1) bars[bar] ??= [cell(step, index, true)];
  });
  return Object.freeze(bars.map((bar) => Object.freeze(bar)));
}

/** The bar of the pass that step `step` begins in. */
export function firstBarOf(steps, step, barsPerChord) {
  const { start } = steps[step] ?? {};
  return start === undefined ? step * barsPerChord : Math.floor(start / BEATS_PER_BAR);
}
