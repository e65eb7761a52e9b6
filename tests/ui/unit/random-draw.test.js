import assert from 'node:assert/strict';
import { test } from 'node:test';
import { drawChord, pickInversion } from '../../../ui/session/random-draw.js';

/** A random source that answers the given numbers in order. */
const sequence =
  (...numbers) =>
  () => {
    assert.ok(numbers.length, 'drew more numbers than expected');
    return numbers.shift();
  };

const FILTERS = {
  keys: ['C', 'Eb', 'G', 'Bb'],
  qualities: ['maj7', 'dom13', 'min9'],
  inversions: ['0', '1', '2', '3'],
};

test('each group is drawn uniformly by floor(r × length), root then quality then inversion', () => {
  const cases = [
    // [r for key, r for quality, r for inversion] -> chord
    [[0, 0, 0], { root: 'C', quality: 'maj7', inversion: 0 }],
    [[0.25, 0.34, 0.5], { root: 'Eb', quality: 'dom13', inversion: 2 }],
    [[0.999, 0.999, 0.999], { root: 'Bb', quality: 'min9', inversion: 3 }],
    [[0.5, 0.6667, 0.26], { root: 'G', quality: 'min9', inversion: 1 }],
  ];
  for (const [numbers, expected] of cases) {
    assert.deepEqual(drawChord(FILTERS, sequence(...numbers)), expected, String(numbers));
  }
});

test('an empty group stops the draw before any number is used', () => {
  for (const empty of ['keys', 'qualities', 'inversions']) {
    const filters = { ...FILTERS, [empty]: [] };
    assert.equal(drawChord(filters, sequence()), null, empty);
  }
});

test('inversions above the quality note count minus one are never drawn', () => {
  // A four-note chord cannot take inversion 4 or 5; the survivors are drawn uniformly.
  const cases = [
    [['2', '4', '5'], 'maj7', 0.9, 2],
    [['0', '3', '5'], 'maj7', 0.5, 3],
    [['4', '5'], 'maj7', 0.5, 0], // nothing left: root position
    [['4', '5'], 'dom13', 0.99, 5], // six notes take up to 5
    [[3, 1], 'sus2', 0.0, 3], // numbers as well as strings
  ];
  for (const [values, quality, r, expected] of cases) {
    assert.equal(
      pickInversion(values, quality, () => r),
      expected,
      `${values} ${quality}`,
    );
  }
});
