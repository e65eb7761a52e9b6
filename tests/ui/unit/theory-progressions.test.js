import { test } from 'node:test';
import assert from 'node:assert/strict';

import { CHORD_INTERVALS } from '../../../ui/theory/chords.js';
import { chordDisplayName } from '../../../ui/theory/chord-spelling.js';
import { ROOTS_ARRAY as NOTE_ROOTS } from '../../../ui/theory/notes.js';
import {
  DEGREE_DEFS,
  PROGRESSIONS,
  PROGRESSION_MENU,
  ROOTS_ARRAY,
  getProgressionChords,
} from '../../../ui/theory/progressions.js';
import { assertDeepFrozen } from './frozen.js';

test('progression chords in a key, as display names and labels', () => {
  const cases = [
    ['C', '251', ['Dmin7 ii', 'G7 V', 'CMaj7 I']],
    ['A', '1625', ['AMaj7 I', 'F♯min7 VI', 'Bmin7 ii', 'E7 V']],
    ['D', '36251', ['F♯min7 iii', 'Bmin7 VI', 'Emin7 ii', 'A7 V', 'DMaj7 I']],
    ['F', 'blues', ['FMaj7 I', 'B♭7 IV7', 'FMaj7 I', 'C7 V', 'B♭7 IV7', 'FMaj7 I']],
    ['E', 'tritone', ['F♯min7 ii', 'FMaj7 ♭II', 'EMaj7 I']],
    ['G', 'backdoor', ['Cmin7 iv', 'F7 ♭VII', 'GMaj7 I']],
    ['B', 'minor251', ['C♯min7 ii', 'G♭7 V', 'Bmin7 i']],
    ['Db', 'giantsteps', ['D♭Maj7 I', 'EMaj7 ♭III', 'A♭7 V', 'D♭Maj7 I']],
    [
      'Bb',
      'autumn',
      ['Cmin7 ii', 'F7 V', 'B♭Maj7 I', 'E♭Maj7 IV', 'Am7♭5 vii', 'D7 III7', 'Gmin7 vi'],
    ],
    ['Ab', 'citypop', ['D♭Maj7 IVmaj7', 'C7 III7', 'Fmin7 vi', 'B♭min7 ii', 'E♭7 V']],
    ['C', 'random', []],
    ['C', 'constructor', []],
  ];
  for (const [key, progType, steps] of cases) {
    const chords = getProgressionChords(key, progType);
    const shown = chords.map(
      ({ root, quality, label }) => `${chordDisplayName(root, quality)} ${label}`,
    );
    assert.deepEqual(shown, steps, `${key} ${progType}`);
  }
  assert.deepEqual(getProgressionChords('C', '251'), [
    { root: 'D', quality: 'min7', label: 'ii' },
    { root: 'G', quality: 'dom7', label: 'V' },
    { root: 'C', quality: 'maj7', label: 'I' },
  ]);
});

test('tables are frozen and every template resolves to known degrees and qualities', () => {
  assert.equal(ROOTS_ARRAY, NOTE_ROOTS);
  assertDeepFrozen(DEGREE_DEFS, 'DEGREE_DEFS');
  assertDeepFrozen(PROGRESSIONS, 'PROGRESSIONS');
  assertDeepFrozen(PROGRESSION_MENU, 'PROGRESSION_MENU');

  for (const [id, { semi, quality }] of Object.entries(DEGREE_DEFS)) {
    assert.ok(Number.isInteger(semi) && semi >= 0 && semi <= 11, id);
    assert.ok(Object.hasOwn(CHORD_INTERVALS, quality), `${id}: ${quality}`);
  }
  for (const [id, degrees] of Object.entries(PROGRESSIONS)) {
    assert.ok(degrees.length >= 3 && degrees.length <= 8, id);
    for (const degree of degrees) assert.ok(Object.hasOwn(DEGREE_DEFS, degree), `${id}: ${degree}`);
  }
});

test('the selector menu lists each template once, in its groups', () => {
  assert.deepEqual(
    PROGRESSION_MENU.map(({ label, options }) => [label, options.map(({ id }) => id)]),
    [
      [
        'Classic Jazz',
        ['251', '2516', '1625', '36251', 'blues', 'rhythm', 'backdoor', 'tritone', 'minor251'],
      ],
      ['Popular / Neo-soul', ['citypop', 'neosoul1', 'lofi', 'gospel', '236']],
      ['Advanced', ['autumn', 'bossa', 'giantsteps', 'chromatic']],
    ],
  );
  const ids = PROGRESSION_MENU.flatMap(({ options }) => options.map(({ id }) => id));
  assert.deepEqual(new Set(ids), new Set(Object.keys(PROGRESSIONS)));
  assert.equal(new Set(ids).size, ids.length);
});

test('arrow labels spell out the leading degrees of their template', () => {
  const arrowOptions = PROGRESSION_MENU.flatMap(({ options }) => options).filter(({ label }) =>
    label.includes('→'),
  );
  assert.deepEqual(
    arrowOptions.map(({ id }) => id),
    ['251', '2516', '1625', '36251', 'citypop', 'neosoul1', 'lofi', '236'],
  );
  for (const { id, label } of arrowOptions) {
    const [arrows, suffix] = label.split(' (');
    const steps = arrows.split(' → ');
    const degreeLabels = PROGRESSIONS[id]
      .slice(0, steps.length)
      .map((degree) => DEGREE_DEFS[degree].label);
    assert.deepEqual(steps, degreeLabels, id);
    assert.ok(suffix === undefined || /^[\w -]+\)$/.test(suffix), `${id}: ${label}`);
  }
  const labelOf = (id) =>
    PROGRESSION_MENU.flatMap(({ options }) => options).find((option) => option.id === id).label;
  assert.equal(labelOf('citypop'), 'IVmaj7 → III7 → vi (City Pop)');
  assert.equal(labelOf('lofi'), 'ii → V → I → vi (Lo-fi)');
  assert.equal(labelOf('minor251'), 'Minor ii-V-i');
});
