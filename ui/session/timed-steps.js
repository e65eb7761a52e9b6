// A progression in its own rhythm: the chords of its bars as steps, each with its length in
// beats and where it starts. A chord that goes on over the bar line (the bridge's two bars of
// III7) is one step: it is played once and held.

import { BEATS_PER_BAR } from '../theory/forms.js';

/**
 * `bars`: lists of one or two chords ({ root, quality, label, beats? }; a chord without beats
 * shares its bar evenly). Answers frozen steps { root, quality, label, beats, bar, start }:
 * `bar` is the bar it starts in, `start` the beat of the pass it starts on.
 */
export function timedSteps(bars) {
  const steps = [];
  bars.forEach((bar, barIndex) => {
    let start = barIndex * BEATS_PER_BAR;
    for (const chord of bar) {
      const beats = chord.beats ?? BEATS_PER_BAR / bar.length;
      const last = steps.at(-1);
      if (last && last.root === chord.root && last.quality === chord.quality) last.beats += beats;
      else
        steps.push({
          root: chord.root,
          quality: chord.quality,
          label: chord.label,
          beats,
          bar: barIndex,
          start,
        });
      start += beats;
    }
  });
  return Object.freeze(steps.map((step) => Object.freeze(step)));
}

/** `chords` (in order) grouped into bars of the sizes `barSizes` gives. */
export function groupIntoBars(chords, barSizes) {
  let next = 0;
  return barSizes.map((size) => {
    const bar = chords.slice(next, next + size);
    next += size;
    return bar;
  });
}

/** How many bars a pass of `steps` lasts. */
export function passBarCount(steps) {
  const last = steps.at(-1);
  return last ? (last.start + last.beats) / BEATS_PER_BAR : 0;
}
