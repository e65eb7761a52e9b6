// The random draw, free of the page: tests pass their own source of numbers in [0, 1).

import { noteCount } from '../theory/chords.js';

function pick(list, random) {
  return list[Math.floor(random() * list.length)];
}

/**
 * One of the inversion values (strings or numbers) that the quality can take, drawn
 * uniformly; root position when none of them fits.
 */
export function pickInversion(values, quality, random = Math.random) {
  const highest = noteCount(quality) - 1;
  const allowed = values.map(Number).filter((inversion) => inversion <= highest);
  return allowed.length ? pick(allowed, random) : 0;
}

/**
 * A chord from the active filter values, or null when a group is empty (then nothing
 * is drawn at all). Root, quality and inversion are drawn independently.
 */
export function drawChord({ keys, qualities, inversions }, random = Math.random) {
  if (!keys.length || !qualities.length || !inversions.length) return null;
  const root = pick(keys, random);
  const quality = pick(qualities, random);
  return { root, quality, inversion: pickInversion(inversions, quality, random) };
}
