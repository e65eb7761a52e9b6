import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  NOTE_MAP,
  NOTE_NAMES_DISPLAY,
  ROOT_DISPLAY,
  ROOTS_ARRAY,
  midiNoteToName,
} from '../../../ui/theory/notes.js';
import {
  CHORD_DEGREES,
  CHORD_INTERVALS,
  INVERSION_NAMES,
  QUALITY_IDS,
  QUALITY_LABELS,
  getBassRoot,
  getExpectedMidiNotes,
  getVoicing,
  noteCount,
} from '../../../ui/theory/chords.js';
import { chordDisplayName } from '../../../ui/theory/chord-spelling.js';
import { assertDeepFrozen } from './frozen.js';

test('roots and qualities form consistent, frozen tables', () => {
  const tables = {
    ROOTS_ARRAY,
    NOTE_MAP,
    ROOT_DISPLAY,
    NOTE_NAMES_DISPLAY,
    QUALITY_IDS,
    CHORD_INTERVALS,
    QUALITY_LABELS,
    CHORD_DEGREES,
    INVERSION_NAMES,
  };
  for (const [name, table] of Object.entries(tables)) assertDeepFrozen(table, name);

  assert.deepEqual(
    ROOTS_ARRAY.map((root) => NOTE_MAP[root]),
    [...Array(12).keys()],
  );
  assert.deepEqual(
    Object.values(ROOT_DISPLAY).filter((text) => /[b#♯]/.test(text)),
    [],
  );
  // The quality chips, in page order with their labels.
  assert.deepEqual(
    QUALITY_IDS.map((id) => [id, QUALITY_LABELS[id]]),
    [
      ['maj7', 'Maj7'],
      ['min7', 'min7'],
      ['dom7', '7'],
      ['dim7', 'dim7'],
      ['min7b5', 'm7♭5'],
      ['maj9', 'Maj9'],
      ['min9', 'min9'],
      ['dom9', '9'],
      ['dom11', '11'],
      ['min11', 'm11'],
      ['dom13', '13'],
      ['min13', 'm13'],
      ['alt', '7alt'],
      ['sus4', '7sus4'],
      ['aug7', '7♯5'],
      ['maj6', '6'],
      ['min6', 'm6'],
      ['minmaj7', 'mMaj7'],
      ['dom7b9', '7♭9'],
      ['dom7s9', '7♯9'],
      ['dom7s11', '7♯11'],
      ['maj7s11', 'Maj7♯11'],
      ['69', '6/9'],
      ['m69', 'm6/9'],
      ['sus2', '7sus2'],
      ['add9', 'add9'],
    ],
  );
  // Object keys such as "69" enumerate first, so compare as sets; QUALITY_IDS holds the order.
  assert.deepEqual(new Set(Object.keys(CHORD_INTERVALS)), new Set(QUALITY_IDS));
  assert.deepEqual(new Set(Object.keys(QUALITY_LABELS)), new Set(QUALITY_IDS));
  for (const quality of QUALITY_IDS) {
    const intervals = CHORD_INTERVALS[quality];
    assert.ok(noteCount(quality) >= 4 && noteCount(quality) <= 6, quality);
    assert.equal(intervals[0], 0, quality);
    assert.ok(
      intervals.every((i, n) => n === 0 || i > intervals[n - 1]),
      `${quality} not ascending`,
    );
    assert.equal(CHORD_DEGREES[quality].length, intervals.length, `${quality} degrees`);
  }
});

test('voicings, bass roots and expected notes of the chord cases', () => {
  // [root, quality, inversion, voicing, bass root, display name]
  const cases = [
    ['C', 'maj7', 0, [60, 64, 67, 71], 48, 'CMaj7'],
    ['C', 'maj7', 3, [71, 72, 76, 79], 48, 'CMaj7'],
    ['D', 'min7', 1, [65, 69, 72, 74], 50, 'Dmin7'],
    ['B', 'dom13', 0, [71, 75, 78, 81, 85, 92], 59, 'B13'],
    ['B', 'dom13', 3, [81, 83, 85, 87, 90, 92], 59, 'B13'],
    ['C', 'add9', 3, [72, 74, 76, 79], 48, 'Cadd9'],
    ['Eb', 'alt', 0, [63, 67, 71, 73, 76], 51, 'E♭7alt'],
    ['Bb', 'min7b5', 0, [70, 73, 76, 80], 58, 'B♭m7♭5'],
    // Inversions above note count - 1 are clamped.
    ['C', 'maj7', 4, [71, 72, 76, 79], 48, 'CMaj7'],
    ['C', 'maj7', 9, [71, 72, 76, 79], 48, 'CMaj7'],
  ];
  for (const [root, quality, inversion, voicing, bass, name] of cases) {
    const label = `${root} ${quality} ${inversion}`;
    assert.deepEqual(getVoicing(root, quality, inversion), voicing, label);
    assert.equal(getBassRoot(root), bass, label);
    assert.deepEqual(
      getExpectedMidiNotes(root, quality, inversion),
      new Set([bass, ...voicing]),
      label,
    );
    assert.equal(chordDisplayName(root, quality), name, label);
  }
});

test('display names join the written root and the label without a space', () => {
  const cases = [
    ['Db', 'dom7', 'D♭7'],
    ['B', 'min7b5', 'Bm7♭5'],
    ['Eb', 'min9', 'E♭min9'],
    ['Gb', 'maj7s11', 'G♭Maj7♯11'],
    ['A', '69', 'A6/9'],
    ['Ab', 'aug7', 'A♭7♯5'],
    ['E', 'm69', 'Em6/9'],
    ['F', 'dom7s9', 'F7♯9'],
    // Named from the root the notes are written from.
    ['Gb', 'min7', 'F♯min7'],
    ['Db', 'min9', 'C♯min9'],
    ['Ab', 'min7b5', 'G♯m7♭5'],
    ['Eb', 'dim7', 'D♯dim7'],
    ['Bb', 'dim7', 'B♭dim7'],
    ['Db', 'm69', 'D♭m6/9'],
    ['Gb', 'm69', 'F♯m6/9'],
  ];
  for (const [root, quality, name] of cases) assert.equal(chordDisplayName(root, quality), name);
});

test('every voicing in use has note-count distinct ascending notes in 60..92 above its bass root', () => {
  // Chord selection offers inversions 0 to 3, capped at note count - 1.
  for (const root of ROOTS_ARRAY) {
    for (const quality of QUALITY_IDS) {
      for (let inversion = 0; inversion <= Math.min(3, noteCount(quality) - 1); inversion++) {
        const label = `${root} ${quality} ${inversion}`;
        const voicing = getVoicing(root, quality, inversion);
        assert.equal(new Set(voicing).size, noteCount(quality), label);
        assert.ok(
          voicing.every((n, i) => i === 0 || n > voicing[i - 1]),
          `${label} not ascending`,
        );
        assert.ok(voicing[0] >= 60 && voicing.at(-1) <= 92, `${label} out of range: ${voicing}`);
        const expected = getExpectedMidiNotes(root, quality, inversion);
        assert.equal(expected.size, noteCount(quality) + 1, label);
        assert.ok(expected.has(getBassRoot(root)) && getBassRoot(root) <= voicing[0] - 12, label);
      }
    }
  }
});

test('midiNoteToName uses sharps and MIDI octave numbering', () => {
  const cases = [
    [60, 'C4'],
    [61, 'C#4'],
    [36, 'C2'],
    [21, 'A0'],
    [127, 'G9'],
    [0, 'C-1'],
    [11, 'B-1'],
    [70, 'A#4'],
  ];
  for (const [n, name] of cases) assert.equal(midiNoteToName(n), name, `note ${n}`);
});
