import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ROOTS_ARRAY } from '../../../ui/theory/notes.js';
import { QUALITY_IDS, getBassRoot, getVoicing, noteCount } from '../../../ui/theory/chords.js';
import {
  KEY_SIG_NOTES,
  accidentalFor,
  buildChord,
  chordNoteSpeller,
  getKeySig,
  getRootNote,
  spellNoteInKey,
} from '../../../ui/theory/spelling.js';
import { CHORD_DEGREES, CHORD_INTERVALS } from '../../../ui/theory/chords.js';
import { chordDisplayName } from '../../../ui/theory/chord-spelling.js';
import { assertDeepFrozen } from './frozen.js';

// A spelled note as its key string with the drawn sign in brackets: "ab/5(b)".
const drawn = (note) => note.vexKey + (accidentalFor(note) ? `(${accidentalFor(note)})` : '');

test('chords in root position: signature, drawn voicing and bass root', () => {
  // [root, quality, signature, voicing, bass root]: every tone on the letter of its degree.
  const cases = [
    ['C', 'maj7', 'C', ['c/4', 'e/4', 'g/4', 'b/4'], 'c/3'],
    ['F', 'maj7', 'F', ['f/4', 'a/4', 'c/5', 'e/5'], 'f/3'],
    ['Bb', 'dom7', 'Bb', ['bb/4', 'd/5', 'f/5', 'ab/5(b)'], 'bb/3'],
    ['C', 'dom7', 'C', ['c/4', 'e/4', 'g/4', 'bb/4(b)'], 'c/3'],
    ['D', 'min7', 'F', ['d/4', 'f/4', 'a/4', 'c/5'], 'd/3'],
    ['E', 'min7', 'G', ['e/4', 'g/4', 'b/4', 'd/5'], 'e/3'],
    ['Db', 'min7', 'C', ['c#/4(#)', 'e/4', 'g#/4(#)', 'b/4'], 'c#/3(#)'],
    ['Gb', 'min7', 'C', ['f#/4(#)', 'a/4', 'c#/5(#)', 'e/5'], 'f#/3(#)'],
    ['A', 'min7b5', 'C', ['a/4', 'c/5', 'eb/5(b)', 'g/5'], 'a/3'],
    ['Gb', 'dom7', 'Gb', ['gb/4', 'bb/4', 'db/5', 'fb/5(b)'], 'gb/3'],
    ['B', 'dom7', 'B', ['b/4', 'd#/5', 'f#/5', 'a/5(n)'], 'b/3'],
    ['D', 'dom7s9', 'D', ['d/4', 'f#/4', 'a/4', 'c/5(n)', 'e#/5(#)'], 'd/3'],
    ['G', 'dom7b9', 'G', ['g/4', 'b/4', 'd/5', 'f/5(n)', 'ab/5(b)'], 'g/3'],
    ['C', 'alt', 'C', ['c/4', 'e/4', 'ab/4(b)', 'bb/4(b)', 'db/5(b)'], 'c/3'],
    ['C', 'minmaj7', 'Eb', ['c/4', 'eb/4', 'g/4', 'b/4(n)'], 'c/3'],
    ['C', 'm69', 'C', ['c/4', 'eb/4(b)', 'g/4', 'a/4', 'd/5'], 'c/3'],
    ['Bb', 'dim7', 'C', ['bb/4(b)', 'db/5(b)', 'fb/5(b)', 'g/5'], 'bb/3(b)'],
    // A double sign on the third or fifth renames a black-key root; on any other tone the
    // tone moves to the neighbouring letter.
    ['Eb', 'dim7', 'C', ['d#/4(#)', 'f#/4(#)', 'a/4', 'c/5'], 'd#/3(#)'],
    ['C', 'dim7', 'C', ['c/4', 'eb/4(b)', 'gb/4(b)', 'a/4'], 'c/3'],
    ['E', 'dom7s9', 'E', ['e/4', 'g#/4', 'b/4', 'd/5(n)', 'g/5(n)'], 'e/3'],
    ['Db', 'dom7b9', 'Db', ['db/4', 'f/4', 'ab/4', 'cb/5(b)', 'd/5(n)'], 'db/3'],
    ['B', 'aug7', 'C', ['b/4', 'd#/5(#)', 'g/5', 'a/5'], 'b/3'],
  ];
  for (const [root, quality, keySig, voicing, bass] of cases) {
    const label = `${root} ${quality}`;
    assert.equal(getKeySig(root, quality), keySig, label);
    assert.deepEqual(buildChord(root, quality, 0).map(drawn), voicing, label);
    assert.equal(drawn(getRootNote(root, quality)), bass, label);
  }
});

test('a tone across a letter boundary is written in the octave of its letter', () => {
  // B♯ sounds as the C above it and C♭ as the B below: each keeps its own letter's octave.
  assert.deepEqual(buildChord('Ab', 'min7', 0).map(drawn), [
    'g#/4(#)',
    'b/4',
    'd#/5(#)',
    'f#/5(#)',
  ]);
  assert.deepEqual(buildChord('Gb', 'dom7', 3).map(drawn), ['fb/5(b)', 'gb/5', 'bb/5', 'db/6']);
  assert.deepEqual(buildChord('Db', 'minmaj7', 0).map(drawn), [
    'c#/4(#)',
    'e/4',
    'g#/4(#)',
    'b#/4(#)',
  ]);
});

test('key signatures of other chords', () => {
  const cases = [
    ['E', 'dom7', 'E'],
    ['Gb', 'maj7', 'Gb'],
    ['E', 'aug7', 'C'],
    ['Bb', 'dim7', 'C'],
    ['Ab', 'min9', 'C'],
    ['Gb', 'minmaj7', 'C'],
    ['Bb', 'min7', 'Db'],
    ['Eb', 'min6', 'Gb'],
    ['F', 'min13', 'Ab'],
    ['B', 'min11', 'D'],
    ['D', 'm69', 'D'],
    ['Db', 'm69', 'Db'],
  ];
  for (const [root, quality, keySig] of cases)
    assert.equal(getKeySig(root, quality), keySig, `${root} ${quality}`);
});

test('held notes and single note numbers', () => {
  // [note number, signature, drawn key]
  const cases = [
    [70, 'C', 'a#/4(#)'],
    [70, 'F', 'bb/4'],
    [60, 'C', 'c/4'], // middle C where it sounds
    [47, 'F', 'b/2(n)'],
    [47, 'C', 'b/2'], // the white key "b" is not a flat
    [66, 'Gb', 'gb/4'],
    [66, 'F', 'gb/4(b)'],
    [66, 'D', 'f#/4'],
    [65, 'D', 'f/4(n)'],
    [70, 'H', 'a#/4(#)'], // unknown signature name: no signature
    [-1, 'C', 'b/-2'],
    [-11, 'F', 'db/-2(b)'],
  ];
  for (const [n, keySig, key] of cases)
    assert.equal(drawn(spellNoteInKey(n, keySig)), key, `${n} in ${keySig}`);
});

test('a spelled note has its fields in order; white keys leave inKeySig unset', () => {
  assert.deepEqual(Object.keys(spellNoteInKey(61, 'F')), [
    'vexKey',
    'name',
    'needsNatural',
    'inKeySig',
  ]);
  assert.deepEqual(spellNoteInKey(61, 'Ab'), {
    vexKey: 'db/4',
    name: 'db',
    needsNatural: false,
    inKeySig: true,
  });
  assert.equal(spellNoteInKey(59, 'F').inKeySig, undefined);
});

test('signature tables are frozen, one per root, and each uses one sign', () => {
  assertDeepFrozen(KEY_SIG_NOTES, 'KEY_SIG_NOTES');
  assert.deepEqual(new Set(Object.keys(KEY_SIG_NOTES)), new Set(ROOTS_ARRAY));
  assert.deepEqual(KEY_SIG_NOTES.D, { f: '#', c: '#' });
  assert.deepEqual(KEY_SIG_NOTES.C, {});
  for (const [name, letters] of Object.entries(KEY_SIG_NOTES)) {
    assert.ok(new Set(Object.values(letters)).size <= 1, name);
  }
});

const LETTERS = 'cdefgab';
const LETTER_PITCH = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 };
const SIGN = { '': 0, '#': 1, b: -1 };
// The note number a key string sounds: "b#/3" is 60, "cb/4" is 59.
const pitchOf = ({ vexKey }) => {
  const [name, octave] = vexKey.split('/');
  return LETTER_PITCH[name[0]] + SIGN[name.slice(1)] + 12 * (Number(octave) + 1);
};

test('every spelled chord writes exactly its voicing and bass root, with one sign at most', () => {
  for (const root of ROOTS_ARRAY) {
    for (const quality of QUALITY_IDS) {
      for (let inversion = 0; inversion <= Math.min(3, noteCount(quality) - 1); inversion++) {
        const label = `${root} ${quality} ${inversion}`;
        const notes = buildChord(root, quality, inversion);
        assert.deepEqual(notes.map(pitchOf), getVoicing(root, quality, inversion), label);
        for (const { name } of notes) assert.match(name, /^[a-g][#b]?$/, label);
      }
      assert.equal(
        pitchOf(getRootNote(root, quality)),
        getBassRoot(root),
        `${root} ${quality} bass`,
      );
    }
  }
});

test('every tone stands on the letter of its degree, and the name, the bass and the notes agree', () => {
  // A tone leaves its degree's letter only for the neighbouring one, and only where its own
  // letter would need two signs.
  const signsNeeded = (letter, pitchClass) => {
    const alter = (((pitchClass - LETTER_PITCH[letter]) % 12) + 12) % 12;
    return Math.min(alter, 12 - alter);
  };
  for (const root of ROOTS_ARRAY) {
    for (const quality of QUALITY_IDS) {
      const label = `${root} ${quality}`;
      const name = chordDisplayName(root, quality);
      const written = name[0].toLowerCase() + ({ '\u266F': '#', '\u266D': 'b' }[name[1]] ?? '');
      const bass = getRootNote(root, quality);
      assert.equal(bass.name, written, `${label}: bass ${bass.name} under ${name}`);
      const rootLetter = LETTERS.indexOf(written[0]);
      const byPitchClass = new Map(
        buildChord(root, quality, 0).map((note) => [pitchOf(note) % 12, note.name]),
      );
      CHORD_INTERVALS[quality].forEach((interval, index) => {
        const pitchClass = (getBassRoot(root) + interval) % 12;
        const letter = byPitchClass.get(pitchClass)[0];
        const degreeLetter = LETTERS[(rootLetter + CHORD_DEGREES[quality][index] - 1) % 7];
        if (letter === degreeLetter) return;
        const step = (LETTERS.indexOf(letter) - LETTERS.indexOf(degreeLetter) + 7) % 7;
        assert.ok(
          step === 1 || step === 6,
          `${label}: ${letter} is no neighbour of ${degreeLetter}`,
        );
        assert.ok(
          signsNeeded(degreeLetter, pitchClass) > 1,
          `${label}: ${letter} for ${degreeLetter}`,
        );
      });
    }
  }
});

test('held keys: tones of the chord shown as the chord writes them, others plainly', () => {
  // [chord, note numbers, drawn]
  const cases = [
    [
      ['C', 'min7'],
      [48, 63, 67, 70],
      ['c/3', 'eb/4', 'g/4', 'bb/4'],
    ],
    [
      ['C', 'dom7'],
      [70, 61, 66],
      ['bb/4(b)', 'c#/4(#)', 'f#/4(#)'],
    ],
    [
      ['Gb', 'min7'],
      [54, 69, 73, 76, 70],
      ['f#/3(#)', 'a/4', 'c#/5(#)', 'e/5', 'a#/4(#)'],
    ],
    [
      ['Eb', 'dim7'],
      [72, 71],
      ['c/5', 'b/4'],
    ],
    [['Db', 'minmaj7'], [72], ['b#/4(#)']],
  ];
  for (const [[root, quality], notes, keys] of cases) {
    const spell = chordNoteSpeller(root, quality);
    assert.deepEqual(
      notes.map((n) => drawn(spell(n))),
      keys,
      `${root} ${quality}`,
    );
  }
});
