import { test } from 'node:test';
import assert from 'node:assert/strict';

import { chordDisplayName } from '../../../ui/theory/chord-spelling.js';
import { CHORD_INTERVALS } from '../../../ui/theory/chords.js';
import { FORM_DEGREES, FORM_MENU, FORMS, formBars } from '../../../ui/theory/forms.js';
import { getProgressionChords, PROGRESSIONS } from '../../../ui/theory/progressions.js';
import { assertDeepFrozen } from './frozen.js';

// A form as a lead sheet reads: bars split by "|", two chords in a bar by a space.
const shown = (formId, key) =>
  formBars(formId, key)
    .map((bar) => bar.map(({ root, quality }) => chordDisplayName(root, quality)).join(' '))
    .join(' | ');

const RHYTHM_C_A = 'CMaj7 A7 | Dmin7 G7 | CMaj7 A7 | Dmin7 G7 | Gmin7 C7 | FMaj7 F♯dim7';
const RHYTHM_BB_A = 'B♭Maj7 G7 | Cmin7 F7 | B♭Maj7 G7 | Cmin7 F7 | Fmin7 B♭7 | E♭Maj7 Edim7';

test('every form in C and in another key, bar by bar', () => {
  const cases = [
    [
      'jazzBlues',
      'C',
      'C7 | F7 | C7 | Gmin7 C7 | F7 | F♯dim7 | C7 | A7 | Dmin7 | G7 | C7 A7 | Dmin7 G7',
    ],
    [
      'jazzBlues',
      'F',
      'F7 | B♭7 | F7 | Cmin7 F7 | B♭7 | Bdim7 | F7 | D7 | Gmin7 | C7 | F7 D7 | Gmin7 C7',
    ],
    [
      'minorBlues',
      'C',
      'Cmin7 | Fmin7 | Cmin7 | Cmin7 | Fmin7 | Fmin7 | Cmin7 | Cmin7 | A♭7 | G7 | Cmin7 | Dm7♭5 G7',
    ],
    [
      'minorBlues',
      'F',
      'Fmin7 | B♭min7 | Fmin7 | Fmin7 | B♭min7 | B♭min7 | Fmin7 | Fmin7 | D♭7 | C7 | Fmin7 | Gm7♭5 C7',
    ],
    [
      'birdBlues',
      'C',
      'CMaj7 | Bm7♭5 E7 | Amin7 D7 | Gmin7 C7 | F7 | Fmin7 B♭7 | Emin7 A7 | E♭min7 A♭7 | Dmin7 | G7 | CMaj7 A7 | Dmin7 G7',
    ],
    [
      'birdBlues',
      'F',
      // A♭ minor is named from its sharp name everywhere in the program.
      'FMaj7 | Em7♭5 A7 | Dmin7 G7 | Cmin7 F7 | B♭7 | B♭min7 E♭7 | Amin7 D7 | G♯min7 D♭7 | Gmin7 | C7 | FMaj7 D7 | Gmin7 C7',
    ],
    [
      'rhythmChanges',
      'C',
      [
        `${RHYTHM_C_A} | CMaj7 A7 | Dmin7 G7`,
        `${RHYTHM_C_A} | Dmin7 G7 | CMaj7`,
        'E7 | E7 | A7 | A7 | D7 | D7 | G7 | G7',
        `${RHYTHM_C_A} | Dmin7 G7 | CMaj7`,
      ].join(' | '),
    ],
    [
      'rhythmChanges',
      'Bb',
      [
        `${RHYTHM_BB_A} | B♭Maj7 G7 | Cmin7 F7`,
        `${RHYTHM_BB_A} | Cmin7 F7 | B♭Maj7`,
        'D7 | D7 | G7 | G7 | C7 | C7 | F7 | F7',
        `${RHYTHM_BB_A} | Cmin7 F7 | B♭Maj7`,
      ].join(' | '),
    ],
    ['iiVICycle', 'C', 'Dmin7 | G7 | CMaj7 | CMaj7'],
    ['iiVICycle', 'Bb', 'Cmin7 | F7 | B♭Maj7 | B♭Maj7'],
  ];
  for (const [formId, key, expected] of cases) {
    assert.equal(shown(formId, key), expected, `${formId} in ${key}`);
  }
});

test('the jazz blues reads as written, bar counts hold and every bar has four beats', () => {
  const numerals = formBars('jazzBlues', 'G').flatMap((bar) => bar.map((chord) => chord.numeral));
  assert.equal(numerals.join(' '), 'I7 IV7 I7 v-7 I7 IV7 ♯iv°7 I7 VI7 ii-7 V7 I7 VI7 ii-7 V7');

  const barCounts = {
    jazzBlues: 12,
    minorBlues: 12,
    birdBlues: 12,
    rhythmChanges: 32,
    iiVICycle: 4,
  };
  assert.deepEqual(Object.keys(FORMS), Object.keys(barCounts));
  for (const [formId, count] of Object.entries(barCounts)) {
    const bars = formBars(formId, 'Eb');
    assert.equal(bars.length, count, formId);
    for (const bar of bars) {
      assert.ok(bar.length === 1 || bar.length === 2, formId);
      assert.deepEqual(
        bar.map(({ beats }) => beats),
        bar.length === 1 ? [4] : [2, 2],
        formId,
      );
    }
    assertDeepFrozen(bars, `formBars(${formId})`);
  }
  assert.deepEqual(formBars('251', 'C'), []);
  assert.deepEqual(formBars('constructor', 'C'), []);
});

test('form tables are frozen, known, and leave the eighteen progressions as they were', () => {
  assertDeepFrozen(FORMS, 'FORMS');
  assertDeepFrozen(FORM_DEGREES, 'FORM_DEGREES');
  assertDeepFrozen(FORM_MENU, 'FORM_MENU');
  for (const bars of Object.values(FORMS)) {
    for (const numeral of bars.flat()) assert.ok(Object.hasOwn(FORM_DEGREES, numeral), numeral);
  }
  for (const { quality } of Object.values(FORM_DEGREES))
    assert.ok(Object.hasOwn(CHORD_INTERVALS, quality));
  assert.equal(Object.keys(PROGRESSIONS).length, 18);
  for (const formId of Object.keys(FORMS)) assert.ok(!Object.hasOwn(PROGRESSIONS, formId));
  assert.deepEqual(
    getProgressionChords('F', 'blues').map(({ label }) => label),
    ['I', 'IV7', 'I', 'V', 'IV7', 'I'],
  );
});
