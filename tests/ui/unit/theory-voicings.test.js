import { test } from 'node:test';
import assert from 'node:assert/strict';

import { NOTE_MAP, ROOTS_ARRAY, midiNoteToName } from '../../../ui/theory/notes.js';
import {
  CHORD_DEGREES,
  CHORD_INTERVALS,
  QUALITY_IDS,
  getBassRoot,
  getVoicing,
} from '../../../ui/theory/chords.js';
import {
  GUIDE_TONES,
  VOICING_TYPES,
  VOICING_TYPE_IDS,
  voicingCandidates,
  voicingFor,
} from '../../../ui/theory/voicings.js';
import { assertDeepFrozen } from './frozen.js';

const pitchClass = (note) => note % 12;
const names = (notes) => notes.map(midiNoteToName).join(' ');
const chordClasses = (root, quality) =>
  new Set(CHORD_INTERVALS[quality].map((i) => (NOTE_MAP[root] + i) % 12));

// The tones a voicing may not leave out, read from the degree table: the 3rd (4th or 2nd of
// the sus chords) and the 7th (6th of the 6 chords; add9, without either, its 9th).
function requiredIntervals(quality) {
  const degrees = CHORD_DEGREES[quality];
  const pick = (...wanted) => {
    const index = degrees.findIndex((d) => wanted.includes(d));
    return index < 0 ? null : CHORD_INTERVALS[quality][index];
  };
  return [pick(3, 4, 2), pick(7, 6) ?? pick(9)];
}
const tensionIntervals = (quality) =>
  CHORD_INTERVALS[quality].filter((_, i) => [9, 11, 13].includes(CHORD_DEGREES[quality][i]));

const everyVoicing = function* () {
  for (const type of VOICING_TYPE_IDS)
    for (const root of ROOTS_ARRAY)
      for (const quality of QUALITY_IDS)
        for (let variant = 0; variant < VOICING_TYPES[type][quality].variants; variant++)
          yield { type, root, quality, variant, voicing: voicingFor(type, root, quality, variant) };
};

function assertHandsAndRange(voicing, label) {
  const { left, right } = voicing;
  const notes = [...left, ...right];
  assert.ok(
    notes.every((n, i) => i === 0 || n > notes[i - 1]),
    `${label}: not ascending or doubled`,
  );
  assert.ok(left.every((n) => n < 60) && right.every((n) => n >= 60), `${label}: hands split`);
  // Between A0 and C8, and no further from the staves than today's voicings go: the top of
  // the treble at G♯6 (92), the bottom of the bass at D♭2 (37).
  assert.ok(notes[0] >= 37 && notes.at(-1) <= 92, `${label}: out of range ${names(notes)}`);
}

test('the types, their variants, fallbacks and guide tones form frozen tables', () => {
  assertDeepFrozen(VOICING_TYPE_IDS, 'VOICING_TYPE_IDS');
  assertDeepFrozen(VOICING_TYPES, 'VOICING_TYPES');
  assertDeepFrozen(GUIDE_TONES, 'GUIDE_TONES');
  assert.deepEqual(VOICING_TYPE_IDS, [
    'close',
    'shell',
    'rootlessA',
    'rootlessB',
    'drop2',
    'twoHanded',
  ]);
  const fallbacks = [];
  for (const type of VOICING_TYPE_IDS) {
    assert.deepEqual(new Set(Object.keys(VOICING_TYPES[type])), new Set(QUALITY_IDS), type);
    for (const quality of QUALITY_IDS) {
      const { type: used, variants } = VOICING_TYPES[type][quality];
      if (used !== type) fallbacks.push(`${type} ${quality} -> ${used}`);
      const expected = { close: 4, drop2: 4 }[used] ?? 2;
      assert.equal(variants, expected, `${type} ${quality}`);
    }
  }
  // Only add9, a triad with a 9th and no 7th, lacks what rootless and two-handed build on.
  assert.deepEqual(fallbacks, [
    'rootlessA add9 -> shell',
    'rootlessB add9 -> shell',
    'twoHanded add9 -> drop2',
  ]);
  // [quality, 3rd or its stand-in, 7th or its stand-in]
  const guides = [
    ['maj7', 4, 11],
    ['dim7', 3, 9],
    ['alt', 4, 10],
    ['sus4', 5, 10],
    ['sus2', 2, 10],
    ['maj6', 4, 9],
    ['m69', 3, 9],
    ['minmaj7', 3, 11],
    ['add9', 4, 14],
  ];
  for (const [quality, third, seventh] of guides)
    assert.deepEqual(GUIDE_TONES[quality], { third, seventh }, quality);
});

test('every voicing of every chord: its own tones, the guide tones, range and hands', () => {
  let count = 0;
  for (const { type, root, quality, variant, voicing } of everyVoicing()) {
    count++;
    const label = `${type} ${root} ${quality} ${variant}`;
    const notes = [...voicing.left, ...voicing.right];
    const classes = new Set(notes.map(pitchClass));
    const own = chordClasses(root, quality);
    const used = VOICING_TYPES[type][quality].type;
    // A rootless voicing sounds the natural 9 where the chord names none.
    const allowed = used.startsWith('rootless')
      ? new Set([...own, (NOTE_MAP[root] + 2) % 12])
      : own;
    assertHandsAndRange(voicing, label);
    assert.ok(
      [...classes].every((pc) => allowed.has(pc)),
      `${label}: tone outside the chord in ${names(notes)}`,
    );
    for (const interval of requiredIntervals(quality))
      assert.ok(
        classes.has((NOTE_MAP[root] + interval) % 12),
        `${label}: lacks interval ${interval} in ${names(notes)}`,
      );

    assert.equal(voicing.fellBackFrom, used === type ? null : type, label);
    assert.equal(voicing.variant, variant, label);
    const rootClass = NOTE_MAP[root];
    if (used === 'close') {
      assert.deepEqual(voicing.left, [getBassRoot(root)], label);
      assert.deepEqual(voicing.right, getVoicing(root, quality, variant), label);
    } else if (used === 'shell') {
      assert.equal(voicing.type, 'shell', label);
      assert.deepEqual(voicing.left, [getBassRoot(root)], label);
      assert.equal(voicing.right.length, 2, label);
    } else if (used.startsWith('rootless')) {
      const form = variant === 0 ? used.at(-1) : { A: 'B', B: 'A' }[used.at(-1)];
      assert.equal(voicing.type, `rootless${form}`, label);
      assert.ok(!classes.has(rootClass), `${label}: holds its root`);
      assert.equal(voicing.right.length, quality === 'sus2' ? 3 : 4, label);
      // The tensions that name the chord replace the root and the 5th.
      for (const interval of tensionIntervals(quality))
        assert.ok(classes.has((rootClass + interval) % 12), `${label}: lacks ${interval}`);
    } else if (used === 'drop2') {
      // The close voicing's tones, one voice an octave lower.
      assert.equal(notes.length, getVoicing(root, quality, variant).length + 1, label);
      assert.deepEqual(classes, own, label);
    } else {
      assert.equal(voicing.type, 'twoHanded', label);
      assert.equal(pitchClass(voicing.left[0]), rootClass, `${label}: left hand not on the root`);
      assert.equal(voicing.left.length, variant === 0 ? 2 : 3, label);
      assert.ok(voicing.right.length >= 3, label);
      for (const interval of tensionIntervals(quality))
        assert.ok(
          voicing.right.some((n) => pitchClass(n - rootClass - interval) === 0),
          `${label}: right hand lacks ${interval}`,
        );
    }
  }
  // Close and drop 2 with four inversions, the rest with two; two-handed add9 takes drop 2's four.
  assert.equal(count, 12 * (2 * 26 * 4 + 4 * 26 * 2 + 2));
});

test('known voicings', () => {
  // [type, root, quality, variant, type drawn, left, right]
  const cases = [
    ['close', 'C', 'maj7', 0, 'close', [48], [60, 64, 67, 71]],
    ['close', 'B', 'dom13', 3, 'close', [59], [81, 83, 85, 87, 90, 92]],
    ['shell', 'C', 'maj7', 0, 'shell', [48], [64, 71]],
    ['shell', 'C', 'maj7', 1, 'shell', [48], [71, 76]],
    ['shell', 'C', 'maj6', 0, 'shell', [48], [64, 69]],
    ['shell', 'C', 'sus4', 0, 'shell', [48], [65, 70]],
    ['shell', 'C', 'add9', 1, 'shell', [48], [62, 64]],
    // F A C E, the min7 as the min9: the 9 sounds in place of the root.
    ['rootlessA', 'D', 'min9', 0, 'rootlessA', [], [65, 69, 72, 76]],
    ['rootlessA', 'D', 'min7', 0, 'rootlessA', [], [65, 69, 72, 76]],
    ['rootlessB', 'G', 'dom7', 0, 'rootlessB', [], [65, 69, 71, 74]],
    // 7sus2's 2nd is its 9: F C E over no root.
    ['rootlessA', 'D', 'sus2', 0, 'rootlessA', [], [64, 69, 72]],
    // F A B E: the 13th in place of the 5th.
    ['rootlessB', 'G', 'dom13', 0, 'rootlessB', [], [65, 69, 71, 76]],
    ['rootlessA', 'G', 'dom13', 1, 'rootlessB', [], [65, 69, 71, 76]],
    ['rootlessA', 'C', 'alt', 0, 'rootlessA', [], [64, 68, 70, 73]],
    ['rootlessA', 'C', 'dom7s11', 0, 'rootlessA', [], [64, 66, 70, 74]],
    ['rootlessB', 'C', '69', 0, 'rootlessB', [], [69, 74, 76, 79]],
    ['rootlessA', 'C', 'add9', 0, 'shell', [48], [64, 74]],
    // C E G B with G an octave down, into the left hand.
    ['drop2', 'C', 'maj7', 0, 'drop2', [48, 55], [60, 64, 71]],
    ['drop2', 'D', 'min7', 1, 'drop2', [50], [60, 65, 69, 74]],
    ['twoHanded', 'C', 'dom13', 0, 'twoHanded', [48, 58], [64, 69, 74]],
    ['twoHanded', 'C', 'maj7', 1, 'twoHanded', [48, 52, 59], [67, 71, 76]],
    ['twoHanded', 'D', 'min9', 0, 'twoHanded', [38, 48], [65, 69, 76]],
    ['twoHanded', 'C', 'add9', 0, 'drop2', [48, 55], [60, 64, 74]],
  ];
  for (const [type, root, quality, variant, drawn, left, right] of cases) {
    const label = `${type} ${root} ${quality} ${variant}`;
    const voicing = voicingFor(type, root, quality, variant);
    assert.deepEqual(
      { type: voicing.type, left: voicing.left, right: voicing.right },
      { type: drawn, left, right },
      label,
    );
  }
  assert.equal(voicingFor('rootlessB', 'C', 'add9').fellBackFrom, 'rootlessB');
});

test('variants clamp like inversions; unknown ids and bad variants are refused', () => {
  assert.deepEqual(voicingFor('close', 'C', 'maj7', 9), voicingFor('close', 'C', 'maj7', 3));
  assert.deepEqual(voicingFor('shell', 'C', 'maj7', 5), voicingFor('shell', 'C', 'maj7', 1));
  assert.equal(voicingFor('drop2', 'C', 'maj7', 7).variant, 3);
  const refused = [
    [['quartal', 'C', 'maj7', 0], 'Unknown voicing type: quartal'],
    [['shell', 'H', 'maj7', 0], 'Unknown root: H'],
    [['shell', 'C', 'maj8', 0], 'Unknown chord quality: maj8'],
    [['shell', 'C', 'maj7', -1], 'Variant must be a whole number from 0: -1'],
    [['shell', 'C', 'maj7', 1.5], 'Variant must be a whole number from 0: 1.5'],
  ];
  for (const [args, message] of refused) {
    assert.throws(() => voicingFor(...args), { name: 'RangeError', message }, args.join(' '));
    if (args[3] === 0)
      assert.throws(() => voicingCandidates(...args.slice(0, 3)), { message }, args.join(' '));
  }
});

test('placements for voice leading stay readable and keep close and drop 2 where they are', () => {
  for (const type of VOICING_TYPE_IDS) {
    for (const root of ROOTS_ARRAY) {
      for (const quality of QUALITY_IDS) {
        const candidates = voicingCandidates(type, root, quality);
        const used = VOICING_TYPES[type][quality].type;
        const shifts = new Set(candidates.map((c) => c.shift));
        if (used === 'close' || used === 'drop2') assert.deepEqual(shifts, new Set([0]));
        for (const candidate of candidates) {
          const label = `${type} ${root} ${quality} ${candidate.variant} ${candidate.shift}`;
          assertHandsAndRange(candidate, label);
          if (candidate.shift === 0) {
            const { shift, ...voicing } = candidate;
            assert.deepEqual(voicing, voicingFor(type, root, quality, candidate.variant), label);
            assert.equal(shift, 0);
          }
        }
        // Every variant is offered at least where voicingFor puts it.
        assert.equal(
          candidates.filter((c) => c.shift === 0).length,
          VOICING_TYPES[type][quality].variants,
        );
      }
    }
  }
  // D minor 9, rootless: A and B each at home, an octave down and an octave up.
  assert.deepEqual(
    voicingCandidates('rootlessA', 'D', 'min9').map((c) => [c.type, c.shift, c.right[0]]),
    [
      ['rootlessA', 0, 65],
      ['rootlessA', -12, 60],
      ['rootlessA', 12, 77],
      ['rootlessB', 0, 60],
      ['rootlessB', 12, 72],
    ],
  );
});
