import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ROOTS_ARRAY } from '../../../ui/theory/notes.js';
import { QUALITY_IDS, getBassRoot, getVoicing, noteCount } from '../../../ui/theory/chords.js';
import {
  KEY_SIG_NOTES, accidentalFor, buildChord, getKeySig, getRootNote, spellNoteInKey,
} from '../../../ui/theory/spelling.js';
import { assertDeepFrozen } from './frozen.js';

// A spelled note as its key string with the drawn sign in brackets: "ab/5(b)".
const drawn = (note) => note.vexKey + (accidentalFor(note) ? `(${accidentalFor(note)})` : '');

test('chords in root position: signature, drawn voicing and bass root', () => {
  // [root, quality, signature, voicing, bass root]
  const cases = [
    ['C', 'maj7', 'C', ['c/4', 'e/4', 'g/4', 'b/4'], 'c/3'],
    ['F', 'maj7', 'F', ['f/4', 'a/4', 'c/5', 'e/5'], 'f/3'],
    ['Bb', 'dom7', 'Bb', ['bb/4', 'd/5', 'f/5', 'ab/5(b)'], 'bb/3'],
    ['C', 'dom7', 'C', ['c/4', 'e/4', 'g/4', 'a#/4(#)'], 'c/3'],
    ['D', 'min7', 'F', ['d/4', 'f/4', 'a/4', 'c/5'], 'd/3'],
    ['E', 'min7', 'G', ['e/4', 'g/4', 'b/4', 'd/5'], 'e/3'],
    ['Db', 'min7', 'C', ['c#/4(#)', 'e/4', 'g#/4(#)', 'b/4'], 'c#/3(#)'],
    ['A', 'min7b5', 'C', ['a/4', 'c/5', 'd#/5(#)', 'g/5'], 'a/3'],
    ['Gb', 'dom7', 'Gb', ['gb/4', 'bb/4', 'db/5', 'e/5(n)'], 'gb/3'],
    ['B', 'dom7', 'B', ['b/4', 'd#/5', 'f#/5', 'a/5(n)'], 'b/3'],
    ['D', 'dom7s9', 'D', ['d/4', 'f#/4', 'a/4', 'c/5(n)', 'f/5(n)'], 'd/3'],
    ['G', 'dom7b9', 'G', ['g/4', 'b/4', 'd/5', 'f/5(n)', 'g#/5(#)'], 'g/3'],
    ['C', 'dim7', 'C', ['c/4', 'd#/4(#)', 'f#/4(#)', 'a/4'], 'c/3'],
    ['C', 'minmaj7', 'Eb', ['c/4', 'eb/4', 'g/4', 'b/4(n)'], 'c/3'],
    ['C', 'm69', 'C', ['c/4', 'd#/4(#)', 'g/4', 'a/4', 'd/5'], 'c/3'],
  ];
  for (const [root, quality, keySig, voicing, bass] of cases) {
    const label = `${root} ${quality}`;
    assert.equal(getKeySig(root, quality), keySig, label);
    assert.deepEqual(buildChord(root, quality, 0).map(drawn), voicing, label);
    assert.equal(drawn(getRootNote(root, quality)), bass, label);
  }
});

test('key signatures of other chords', () => {
  const cases = [
    ['E', 'dom7', 'E'], ['Gb', 'maj7', 'Gb'], ['E', 'aug7', 'C'], ['Bb', 'dim7', 'C'],
    ['Ab', 'min9', 'C'], ['Gb', 'minmaj7', 'C'], ['Bb', 'min7', 'Db'], ['Eb', 'min6', 'Gb'],
    ['F', 'min13', 'Ab'], ['B', 'min11', 'D'], ['D', 'm69', 'D'], ['Db', 'm69', 'Db'],
  ];
  for (const [root, quality, keySig] of cases) assert.equal(getKeySig(root, quality), keySig, `${root} ${quality}`);
});

test('held notes and single note numbers', () => {
  // [note number, signature, drawn key]
  const cases = [
    [70, 'C', 'a#/5(#)'],
    [70, 'F', 'bb/5'],
    [60, 'C', 'c/5'],
    [47, 'F', 'b/3(n)'],
    [47, 'C', 'b/3'], // the white key "b" is not a flat
    [66, 'Gb', 'gb/5'],
    [66, 'F', 'gb/5(b)'],
    [66, 'D', 'f#/5'],
    [65, 'D', 'f/5(n)'],
    [70, 'H', 'a#/5(#)'], // unknown signature name: no signature
    [-1, 'C', 'b/-1'],
    [-11, 'F', 'db/-1(b)'],
  ];
  for (const [n, keySig, key] of cases) assert.equal(drawn(spellNoteInKey(n, keySig)), key, `${n} in ${keySig}`);
});

test('a spelled note has its fields in order; white keys leave inKeySig unset', () => {
  assert.deepEqual(Object.keys(spellNoteInKey(61, 'F')), ['vexKey', 'name', 'needsNatural', 'inKeySig']);
  assert.deepEqual(spellNoteInKey(61, 'Ab'), { vexKey: 'db/5', name: 'db', needsNatural: false, inKeySig: true });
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

test('every spelled chord writes exactly its voicing and bass root', () => {
  const pitchOf = ({ vexKey }) => {
    const [name, octave] = vexKey.split('/');
    const letter = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 }[name[0]];
    const shift = name.length === 2 ? (name[1] === '#' ? 1 : -1) : 0;
    return letter + shift + 12 * Number(octave);
  };
  for (const root of ROOTS_ARRAY) {
    for (const quality of QUALITY_IDS) {
      for (let inversion = 0; inversion <= Math.min(3, noteCount(quality) - 1); inversion++) {
        const label = `${root} ${quality} ${inversion}`;
        assert.deepEqual(buildChord(root, quality, inversion).map(pitchOf), getVoicing(root, quality, inversion), label);
      }
      assert.equal(pitchOf(getRootNote(root, quality)), getBassRoot(root), `${root} ${quality} bass`);
    }
  }
});
