import assert from 'node:assert/strict';
import { test } from 'node:test';

import { CHORD_DEGREES, CHORD_INTERVALS, QUALITY_IDS } from '../../../ui/theory/chords.js';
import { REQUIRED_TONES, requiredTones } from '../../../ui/theory/required-tones.js';
import { assertDeepFrozen } from './frozen.js';

test('every quality has its tones, frozen, and the chord as written is one of its voicings', () => {
  assertDeepFrozen(REQUIRED_TONES, 'REQUIRED_TONES');
  assert.deepEqual(new Set(Object.keys(REQUIRED_TONES)), new Set(QUALITY_IDS));
  for (const quality of QUALITY_IDS) {
    const { required, optional } = REQUIRED_TONES[quality];
    const written = new Set(CHORD_INTERVALS[quality].map((interval) => interval % 12));
    assert.deepEqual(
      required.filter((tone) => optional.includes(tone)),
      [],
      `${quality}: required and optional overlap`,
    );
    // Every written tone may be held, and nothing required is missing from what is written.
    for (const tone of written) {
      assert.ok(required.includes(tone) || optional.includes(tone), `${quality}: ${tone}`);
    }
    for (const tone of required) assert.ok(written.has(tone), `${quality}: ${tone} not written`);
    // The 3rd (4th, 2nd) and the 7th (6th) are always required.
    CHORD_DEGREES[quality].forEach((degree, index) => {
      const tone = CHORD_INTERVALS[quality][index] % 12;
      if ([2, 3, 4, 6, 7].includes(degree)) {
        assert.ok(required.includes(tone), `${quality}: degree ${degree} not required`);
      }
    });
  }
});

test('the tones of a chord over its root, as pitch classes', () => {
  // [root, quality, required, optional], pitch classes with C = 0.
  const cases = [
    ['C', 'maj7', [4, 11], [0, 7, 2]],
    // The flat five names m7♭5; the plain fifth is not in it.
    ['D', 'min7b5', [5, 8, 0], [2, 4]],
    // B D F A♭: the ♭5 and the 𝄫7 are the chord.
    ['B', 'dim7', [2, 5, 8], [11, 1]],
    ['G', 'aug7', [11, 3, 5], [7, 9]],
    // 13 named, 9 optional, around the octave: B♭ D F A♭ C G.
    ['Bb', 'dom13', [2, 8, 7], [10, 5, 0]],
    ['Eb', 'min11', [6, 1, 8], [3, 10, 5]],
    // ♭9 and ♭13 required; ♯9 and ♯11 may join; no plain fifth or ninth.
    ['E', 'alt', [8, 2, 5, 0], [4, 7, 10]],
    ['A', 'dom7b9', [1, 7, 10], [9, 4]],
    ['F', 'maj7s11', [9, 4, 11], [5, 0, 7]],
    ['C', 'sus4', [5, 10], [0, 7, 2]],
    ['C', 'sus2', [2, 10], [0, 7]],
    ['Ab', 'maj6', [0, 5], [8, 3, 10]],
    ['Gb', 'm69', [9, 3, 8], [6, 1]],
    // No seventh in add9.
    ['C', 'add9', [4, 2], [0, 7]],
  ];
  for (const [root, quality, required, optional] of cases) {
    const tones = requiredTones(root, quality);
    assert.deepEqual(
      { required: tones.required, optional: tones.optional },
      { required: new Set(required), optional: new Set(optional) },
      `${root} ${quality}`,
    );
  }
  assert.equal(requiredTones('B', 'dim7').root, 11);
  assert.equal(requiredTones('Eb', 'min11').root, 3);
});

test('unknown ids are refused by name, and a caller cannot change the table', () => {
  assert.throws(() => requiredTones('H', 'maj7'), {
    name: 'RangeError',
    message: 'Unknown root: H',
  });
  assert.throws(() => requiredTones('C', 'maj13'), {
    name: 'RangeError',
    message: 'Unknown chord quality: maj13',
  });
  requiredTones('C', 'maj7').required.add(1);
  assert.deepEqual(requiredTones('C', 'maj7').required, new Set([4, 11]));
});
