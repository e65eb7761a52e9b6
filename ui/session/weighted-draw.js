// The draw that favours weak chords, free of the page: tests pass their own source of
// numbers in [0, 1) and their own weights.

import { noteCount } from '../theory/chords.js';

/**
 * Every chord the active values allow: each key with each quality, in each active
 * inversion the quality can take, or root position when it can take none of them.
 */
export function candidateChords({ keys, qualities, inversions }) {
  const chords = [];
  for (const quality of qualities) {
    const highest = noteCount(quality) - 1;
    const allowed = inversions.map(Number).filter((inversion) => inversion <= highest);
    for (const root of keys) {
      for (const inversion of allowed.length ? allowed : [0])
        chords.push({ root, quality, inversion });
    }
  }
  return chords;
}

/**
 * One chord of the active values, each with a chance in proportion to `weightOf(chord)`
 * (a positive number); null when a group is empty, so nothing changes, as in the plain draw.
 */
export function drawWeighted(active, weightOf, random = Math.random) {
  if (!active.keys.length || !active.qualities.length || !active.inversions.length) return null;
  const chords = candidateChords(active);
  const weights = chords.map(weightOf);
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  let target = random() * total;
  for (let i = 0; i < chords.length; i += 1) {
    target -= weights[i];
    if (target < 0) return chords[i];
  }
  // Rounding can leave a sliver past the last weight.
  return chords[chords.length - 1];
}
