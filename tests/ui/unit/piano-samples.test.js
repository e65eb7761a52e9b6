import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  SAMPLE_NOTES,
  UPPER_NOTES_AFTER_S,
  nearestSample,
  sampleUrl,
  voicingPlan,
} from '../../../ui/session/piano-samples.js';

// The package's files, by name: A0, then C, D#, F# and A of octaves 1 to 7, then C8.
const NAMED = { C: 0, 'D#': 3, 'F#': 6, A: 9 };
const PACKAGE_FILES = [
  'A0',
  ...[1, 2, 3, 4, 5, 6, 7].flatMap((o) => ['C', 'D#', 'F#', 'A'].map((n) => `${n}${o}`)),
  'C8',
];

test('the samples are the thirty recorded notes, A0 to C8', () => {
  const fromNames = PACKAGE_FILES.map((name) => {
    const [, letter, octave] = name.match(/^([A-G]#?)(\d)$/);
    return 12 * (Number(octave) + 1) + NAMED[letter];
  });
  assert.deepEqual(
    [...SAMPLE_NOTES],
    fromNames.sort((a, b) => a - b),
  );
  assert.ok(Object.isFrozen(SAMPLE_NOTES));
  assert.equal(sampleUrl(60), '/vendor/piano/60.ogg');
});

test('every piano key 21-108 plays its nearest sample, at most 1.5 semitones away, at the right rate', () => {
  for (let note = 21; note <= 108; note += 1) {
    const { sample, rate } = nearestSample(note);
    assert.ok(SAMPLE_NOTES.includes(sample), `${note}: ${sample} is a sample`);
    const distance = Math.abs(note - sample);
    assert.ok(distance <= 1.5, `${note} is ${distance} from ${sample}`);
    // No other sample is nearer.
    assert.ok(
      SAMPLE_NOTES.every((other) => Math.abs(note - other) >= distance),
      `${note}: nearest`,
    );
    assert.ok(Math.abs(rate - 2 ** ((note - sample) / 12)) < 1e-12, `${note}: rate`);
  }
  assert.deepEqual(nearestSample(60), { sample: 60, rate: 1 });
  assert.equal(nearestSample(61).sample, 60);
  assert.equal(nearestSample(62).sample, 63);
  assert.ok(Math.abs(nearestSample(62).rate - 0.9438743126816935) < 1e-12, 'a semitone down');
});

test('notes beyond the recorded range stretch the end samples', () => {
  assert.equal(nearestSample(20).sample, 21);
  assert.ok(Math.abs(nearestSample(20).rate - 2 ** (-1 / 12)) < 1e-12);
  assert.equal(nearestSample(110).sample, 108);
});

test('a voicing plays its bass first and the upper notes together after it', () => {
  // CMaj7 in root position as the quiz expects it, given in any order.
  const plan = voicingPlan(new Set([55, 36, 48, 59, 52]), 2);
  assert.deepEqual(
    plan.map((p) => p.note),
    [36, 48, 52, 55, 59],
  );
  assert.deepEqual(
    plan.map((p) => p.sample),
    [36, 48, 51, 54, 60],
  );
  assert.deepEqual(
    plan.map((p) => p.time),
    [
      2,
      2 + UPPER_NOTES_AFTER_S,
      2 + UPPER_NOTES_AFTER_S,
      2 + UPPER_NOTES_AFTER_S,
      2 + UPPER_NOTES_AFTER_S,
    ],
  );
  assert.deepEqual(voicingPlan([], 1), []);
});
