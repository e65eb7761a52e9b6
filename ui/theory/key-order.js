// The order in which a progression or form moves through the keys, one pass at a time.

import { ROOTS_ARRAY } from './notes.js';

// "random" is the order the page has always had: random keys while the starting key says
// "random", the picked key otherwise.
export const KEY_ORDER_IDS = Object.freeze([
  'random',
  'fixed',
  'fourths',
  'chromaticUp',
  'chromaticDown',
]);

// Semitones from one pass's key to the next in the orders that walk the keys.
const STEPS = Object.freeze({ fourths: 5, chromaticUp: 1, chromaticDown: 11 });

const isRoot = (key) => ROOTS_ARRAY.includes(key);
const drawKey = (random) => ROOTS_ARRAY[Math.floor(random() * ROOTS_ARRAY.length)];

/**
 * The key of the first pass: the starting key, or a uniformly drawn one when it says
 * "random". `random` returns a number in [0, 1).
 */
export function firstKey(startingKey, random = Math.random) {
  return isRoot(startingKey) ? startingKey : drawKey(random);
}

/**
 * The key of the pass after one in `key`. `fixedKey` is the starting key as picked now (a
 * root or "random"): a key picked while the progression runs holds from the next pass in the
 * random and fixed orders; the walking orders go on from `key`.
 */
export function keyAfterPass(order, key, { fixedKey = 'random', random = Math.random } = {}) {
  if (Object.hasOwn(STEPS, order))
    return ROOTS_ARRAY[(ROOTS_ARRAY.indexOf(key) + STEPS[order]) % 12];
  if (isRoot(fixedKey)) return fixedKey;
  return order === 'fixed' ? key : drawKey(random);
}
