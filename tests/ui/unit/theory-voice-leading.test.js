import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ROOTS_ARRAY } from '../../../ui/theory/notes.js';
import { voicingFor } from '../../../ui/theory/voicings.js';
import {
  cheapestPairing,
  chordDegreeOf,
  describeMotion,
  motion,
  notesOf,
  smoothestVariant,
} from '../../../ui/theory/voice-leading.js';

test('motion: semitones under the cheapest pairing, for equal and different note counts', () => {
  // [from, to, semitones]
  const cases = [
    [[60, 64, 67], [60, 64, 67], 0],
    // Paired in pitch order whatever the order given.
    [[67, 60, 64], [59, 62, 67], 3],
    // As many notes on both sides: one to one, no voice splits (else 60 -> 61 and 62 for 2).
    [[60, 70], [61, 62], 9],
    // A voice splits: 67 goes on to 67 and up to 72.
    [[60, 64, 67], [60, 64, 67, 72], 5],
    // Voices meet: 60 and 67 are left over and go to their nearest, 64.
    [[48, 60, 64, 67, 71], [64, 71], 16 + 4 + 3],
    [[60, 60, 64], [60, 64], 0],
    [[], [60, 64], 0],
    [[60, 64], [], 0],
    [[], [], 0],
    [{ left: [48], right: [64, 71] }, { left: [55], right: [65, 71] }, 8],
  ];
  for (const [from, to, semitones] of cases)
    assert.equal(motion(from, to), semitones, `${JSON.stringify(from)} -> ${JSON.stringify(to)}`);

  assert.deepEqual(cheapestPairing([60, 64, 67], [60, 64, 67, 72]), {
    semitones: 5,
    pairs: [
      [60, 60],
      [64, 64],
      [67, 67],
      [67, 72],
    ],
  });
  // Pairs keep their direction when the chord before has more notes.
  assert.deepEqual(cheapestPairing([60, 64, 67, 72], [60, 64, 67]).pairs, [
    [60, 60],
    [64, 64],
    [67, 67],
    [72, 67],
  ]);
  assert.deepEqual(notesOf({ left: [50], right: [72, 60, 72] }), [50, 60, 72]);
});

const stepUp = (key, semitones) => ROOTS_ARRAY[(ROOTS_ARRAY.indexOf(key) + semitones) % 12];

// The ii–V–I of a key, each chord voiced from the one before, starting with variant 0.
function twoFiveOne(type, key, qualities) {
  const chords = [
    [stepUp(key, 2), qualities[0]],
    [stepUp(key, 7), qualities[1]],
    [key, qualities[2]],
  ];
  const voicings = [voicingFor(type, ...chords[0])];
  for (const chord of chords.slice(1))
    voicings.push(smoothestVariant(type, voicings.at(-1), ...chord));
  return voicings;
}

test('ii–V–I in every key: rootless A and B alternate and each voice moves at most 2', () => {
  for (const [start, forms] of [
    ['rootlessA', ['rootlessA', 'rootlessB', 'rootlessA']],
    ['rootlessB', ['rootlessB', 'rootlessA', 'rootlessB']],
  ]) {
    for (const key of ROOTS_ARRAY) {
      const label = `${start} in ${key}`;
      const voicings = twoFiveOne(start, key, ['min9', 'dom13', 'maj9']);
      assert.deepEqual(
        voicings.map((v) => v.type),
        forms,
        label,
      );
      for (let i = 1; i < voicings.length; i++) {
        const { semitones, pairs } = cheapestPairing(voicings[i - 1], voicings[i]);
        assert.equal(voicings[i].motion, semitones, label);
        assert.equal(pairs.length, 4, label);
        for (const [from, to] of pairs)
          assert.ok(Math.abs(to - from) <= 2, `${label}: ${from} -> ${to}`);
      }
    }
  }
  // In C: F A C E, F A B E (the 7th falls to the 3rd), E G B D.
  assert.deepEqual(
    twoFiveOne('rootlessA', 'C', ['min9', 'dom13', 'maj9']).map((v) => [
      notesOf(v),
      v.motion ?? null,
    ]),
    [
      [[65, 69, 72, 76], null],
      [[65, 69, 71, 76], 1],
      [[64, 67, 71, 74], 5],
    ],
  );
  // Shells in C: 3-7, 7-3, 3-7 over the roots.
  assert.deepEqual(
    twoFiveOne('shell', 'C', ['min7', 'dom7', 'maj7']).map((v) => [v.variant, v.left, v.right]),
    [
      [0, [50], [65, 72]],
      [1, [55], [65, 71]],
      [0, [48], [64, 71]],
    ],
  );
});

test('smoothest variant: ties go to the lower variant, then to the lower notes', () => {
  // [type, previous notes, root, quality, variant, shift, motion]
  const cases = [
    // B form at home and A form an octave down both move 10: A, variant 0, wins.
    ['rootlessA', [55, 65], 'D', 'min9', 0, -12, 10],
    // The A form at home and an octave down both move 17: the lower one.
    ['rootlessA', [55, 72], 'D', 'min9', 0, -12, 17],
    // 3-7 at home and 7-3 an octave down both move 10.
    ['shell', [48, 55, 70], 'C', 'maj7', 0, 0, 10],
    // Nothing before: variant 0 where voicingFor puts it.
    ['rootlessB', [], 'G', 'dom13', 0, 0, 0],
    // Close keeps today's inversions.
    ['close', [48, 64, 67, 71, 72], 'C', 'maj7', 1, 0, 0],
  ];
  for (const [type, previous, root, quality, variant, shift, moved] of cases) {
    const label = `${type} ${root} ${quality} from ${previous}`;
    const chosen = smoothestVariant(type, previous, root, quality);
    assert.deepEqual([chosen.variant, chosen.shift, chosen.motion], [variant, shift, moved], label);
  }
  const fallen = smoothestVariant('rootlessA', [64, 71], 'C', 'add9');
  assert.deepEqual([fallen.type, fallen.fellBackFrom], ['shell', 'rootlessA']);
});

test('describeMotion names each voice by its degree and puts the guide tones first', () => {
  const dm9 = { root: 'D', quality: 'min9' };
  const g13 = { root: 'G', quality: 'dom13' };
  const cmaj9 = { root: 'C', quality: 'maj9' };
  const brief = (moves) => moves.map((m) => [m.from, m.to, m.semitones, m.fromDegree, m.toDegree]);

  const toG13 = describeMotion([65, 69, 72, 76], [65, 69, 71, 76], dm9, g13);
  assert.equal(toG13.semitones, 1);
  assert.deepEqual(brief(toG13.moves), [
    [65, 65, 0, 3, 7],
    [69, 69, 0, 5, 9],
    [72, 71, -1, 7, 3],
    [76, 76, 0, 9, 13],
  ]);
  assert.deepEqual(brief(toG13.notable), [[72, 71, -1, 7, 3]]);

  const toC = describeMotion(
    voicingFor('rootlessB', 'G', 'dom13'),
    voicingFor('rootlessA', 'C', 'maj9'),
    g13,
    cmaj9,
  );
  assert.equal(toC.semitones, 5);
  // The 7th fell to the 3rd; then the larger moves, the higher voice first.
  assert.deepEqual(brief(toC.notable), [
    [65, 64, -1, 7, 3],
    [76, 74, -2, 13, 9],
    [69, 67, -2, 9, 5],
  ]);

  // A guide tone that lands on a guide tone comes before a larger move that leaves one.
  const g7 = { root: 'G', quality: 'dom7' };
  assert.deepEqual(
    brief(describeMotion([60, 65], [59, 62], { root: 'D', quality: 'min7' }, g7).notable),
    [
      [60, 59, -1, 7, 3],
      [65, 62, -3, 3, 5],
    ],
  );

  // A held key the chord does not have has no degree; the intervals tell ♭9 from 9.
  const alt = { root: 'G', quality: 'alt' };
  const played = describeMotion([65, 69, 72, 76], [65, 68, 71, 75], dm9, alt);
  assert.deepEqual(
    played.moves.map((m) => [m.to, m.toDegree, m.toInterval]),
    [
      [65, 7, 10],
      [68, 9, 13],
      [71, 3, 4],
      [75, 13, 8],
    ],
  );
  assert.equal(describeMotion([60], [61], cmaj9, cmaj9).moves[0].toDegree, null);
  assert.deepEqual(chordDegreeOf(70, 'C', 'dom7s9'), { degree: 7, interval: 10 });
  assert.equal(chordDegreeOf(61, 'C', 'dom7s9'), null);
  // The 9 a rootless voicing adds to a chord that names none; not on one that alters it.
  assert.deepEqual(chordDegreeOf(45, 'G', 'dom7'), { degree: 9, interval: 14 });
  assert.equal(chordDegreeOf(62, 'C', 'dom7s9'), null);
});
