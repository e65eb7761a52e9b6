import assert from 'node:assert/strict';
import { test } from 'node:test';
import { diffHeld } from '../../../ui/session/note-diff.js';

// CMaj7 in root position: bass C, then C E G B.
const CMAJ7 = [36, 48, 52, 55, 59];

test('missing, extra and displaced notes of what is held against CMaj7', () => {
  const cases = [
    { held: CMAJ7, missing: [], extra: [], displaced: [] },
    { held: [36, 48, 52, 55], missing: [59], extra: [], displaced: [] },
    { held: [36, 48, 52, 55, 59, 62], missing: [], extra: [62], displaced: [] },
    // B♭ for B: a wrong key, not an octave away.
    { held: [36, 48, 52, 55, 58], missing: [59], extra: [58], displaced: [] },
    // The bass root an octave too low, and the seventh an octave too high.
    {
      held: [24, 48, 52, 55, 71],
      missing: [36, 59],
      extra: [24, 71],
      displaced: [
        { held: 24, expected: 36 },
        { held: 71, expected: 59 },
      ],
    },
    // Two Cs in wrong octaves for the two missing Cs: each pairs with the nearest one.
    {
      held: [60, 24, 52, 55, 59],
      missing: [36, 48],
      extra: [24, 60],
      displaced: [
        { held: 24, expected: 36 },
        { held: 60, expected: 48 },
      ],
    },
    // One missing C, two Cs elsewhere: only one of them is displaced.
    {
      held: [36, 60, 72, 52, 55, 59],
      missing: [48],
      extra: [60, 72],
      displaced: [{ held: 60, expected: 48 }],
    },
    { held: [], missing: CMAJ7, extra: [], displaced: [] },
  ];
  for (const { held, missing, extra, displaced } of cases) {
    assert.deepEqual(
      diffHeld(new Set(CMAJ7), new Set(held)),
      { missing, extra, displaced },
      `held ${held}`,
    );
  }
});
