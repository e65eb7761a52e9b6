import assert from 'node:assert/strict';
import { test } from 'node:test';

import { QUALITY_IDS, QUALITY_LABELS } from '../../../ui/theory/chords.js';
import { chordDisplayName } from '../../../ui/theory/chord-spelling.js';
import {
  MAX_CHORDS,
  QUALITY_HINT,
  QUALITY_SHORTHANDS,
  parseNumerals,
} from '../../../ui/theory/numerals.js';
import {
  PROGRESSIONS,
  ROOTS_ARRAY,
  getProgressionChords,
} from '../../../ui/theory/progressions.js';
import { translate } from '../../../ui/view/i18n.js';
import { errorTextKey, fillIn } from '../../../ui/view/my-progression-texts.js';
import { assertDeepFrozen } from './frozen.js';

const steps = (text) => {
  const parsed = parseNumerals(text);
  assert.ok(parsed.ok, `${text}: ${JSON.stringify(parsed.error)}`);
  return parsed.steps.map(({ semi, quality, label }) => `${label} ${semi} ${quality}`);
};

test('every quality is read by its page label, by its id and by its label with plain b and #', () => {
  for (const id of QUALITY_IDS) {
    const label = QUALITY_LABELS[id];
    const plain = label.replaceAll('♭', 'b').replaceAll('♯', '#');
    assert.deepEqual(
      steps(`I${label} V${id} ii${plain}`),
      [`I 0 ${id}`, `V 7 ${id}`, `ii 2 ${id}`],
      id,
    );
  }
  // A label of one quality that is the id of another would fail above: the later entry wins.
});

test('the shorthand jazz players write reads as the quality it means, and no spelling means two', () => {
  const cases = [
    ['iim7 V7 IΔ7', ['ii 2 min7', 'V 7 dom7', 'I 0 maj7']],
    [
      'ii-7 V7alt I^7 IM7 Imaj7 IMaj7',
      ['ii 2 min7', 'V 7 alt', 'I 0 maj7', 'I 0 maj7', 'I 0 maj7', 'I 0 maj7'],
    ],
    [
      'iiø7 iim7b5 V7b9 i-6 imi7',
      ['ii 2 min7b5', 'ii 2 min7b5', 'V 7 dom7b9', 'i 0 min6', 'i 0 min7'],
    ],
    ['♯IV°7 ♯IVo7 viidim7', ['♯IV 6 dim7', '♯IV 6 dim7', 'vii 11 dim7']],
    ['I-Δ7 I7sus IΔ7#11 I-6/9', ['I 0 minmaj7', 'I 0 sus4', 'I 0 maj7s11', 'I 0 m69']],
  ];
  for (const [text, expected] of cases) assert.deepEqual(steps(text), expected, text);
  const meanings = new Map();
  for (const id of QUALITY_IDS) {
    const label = QUALITY_LABELS[id];
    for (const written of new Set([
      id,
      label,
      label.replaceAll('♭', 'b').replaceAll('♯', '#'),
      ...QUALITY_SHORTHANDS[id],
    ])) {
      assert.ok(!meanings.has(written), `${written} means ${meanings.get(written)} and ${id}`);
      meanings.set(written, id);
    }
  }
  // The editor's hint names every quality with the shorthands it reads.
  assert.equal(QUALITY_HINT.length, QUALITY_IDS.length);
  assert.equal(QUALITY_HINT[0], 'Maj7 (Δ7 Δ ^7 M7 ma7)');
});

test('numerals in either case, with ♭/♯ or b/# before them, as steps', () => {
  const cases = [
    ['iimin7 V7 IMaj7 VI7', ['ii 2 min7', 'V 7 dom7', 'I 0 maj7', 'VI 9 dom7']],
    ['iim7♭5 V7♭9 imin7', ['ii 2 min7b5', 'V 7 dom7b9', 'i 0 min7']],
    ['♭IIMaj7 I6/9', ['♭II 1 maj7', 'I 0 69']],
    [
      'bIIMaj7 bviimin7 #IVm7b5 ♯ivm7♭5',
      ['♭II 1 maj7', '♭vii 10 min7', '♯IV 6 min7b5', '♯iv 6 min7b5'],
    ],
    [
      'IMaj7 IIMaj7 IIIMaj7 IVMaj7 VMaj7 VIMaj7 VIIMaj7',
      ['I 0 maj7', 'II 2 maj7', 'III 4 maj7', 'IV 5 maj7', 'V 7 maj7', 'VI 9 maj7', 'VII 11 maj7'],
    ],
    [
      'imin7 iimin7 iiimin7 ivmin7 vmin7 vimin7 viimin7',
      ['i 0 min7', 'ii 2 min7', 'iii 4 min7', 'iv 5 min7', 'v 7 min7', 'vi 9 min7', 'vii 11 min7'],
    ],
    // Around the octave: ♭I is a semitone below the tonic, ♯VII the tonic again.
    ['♭I7 ♯VII7 bi7', ['♭I 11 dom7', '♯VII 0 dom7', '♭i 11 dom7']],
    // Mixed case and any white space between chords.
    ['  Vi7sus4\tiV9\n VIIadd9 ', ['Vi 9 sus4', 'iV 5 dom9', 'VII 11 add9']],
  ];
  for (const [text, expected] of cases) assert.deepEqual(steps(text), expected, text);
  const parsed = parseNumerals('iimin7 V7');
  assertDeepFrozen(parsed, 'parsed');
});

test('errors name the bad token and the chord it is in, counted from 1', () => {
  const cases = [
    [
      'iimin7 V7 Imaj13',
      { key: 'unknownQuality', token: 'maj13', chord: 3 },
      'Unknown quality "maj13" at chord 3',
    ],
    [
      'iimin7 V IMaj7',
      { key: 'missingQuality', token: 'V', chord: 2 },
      'Missing quality after "V" at chord 2',
    ],
    [
      'bII',
      { key: 'missingQuality', token: '♭II', chord: 1 },
      'Missing quality after "♭II" at chord 1',
    ],
    [
      'VIm7b13',
      { key: 'unknownQuality', token: 'm7b13', chord: 1 },
      'Unknown quality "m7b13" at chord 1',
    ],
    [
      'IMAJ7',
      { key: 'unknownQuality', token: 'MAJ7', chord: 1 },
      'Unknown quality "MAJ7" at chord 1',
    ],
    ['IIII7', { key: 'unknownQuality', token: 'I7', chord: 1 }, 'Unknown quality "I7" at chord 1'],
    [
      'ii7, V7',
      { key: 'unknownQuality', token: '7,', chord: 1 },
      'Unknown quality "7," at chord 1',
    ],
    [
      'iimin7 X7',
      { key: 'unknownNumeral', token: 'X7', chord: 2 },
      'Unknown numeral "X7" at chord 2',
    ],
    [
      'Dmin7',
      { key: 'unknownNumeral', token: 'Dmin7', chord: 1 },
      'Unknown numeral "Dmin7" at chord 1',
    ],
    [
      '♭♭II7',
      { key: 'unknownNumeral', token: '♭♭II7', chord: 1 },
      'Unknown numeral "♭♭II7" at chord 1',
    ],
    ['V7 b', { key: 'unknownNumeral', token: 'b', chord: 2 }, 'Unknown numeral "b" at chord 2'],
    ['', { key: 'noChords' }, 'Write at least one chord, e.g. iimin7 V7 IMaj7'],
    [' \n ', { key: 'noChords' }, 'Write at least one chord, e.g. iimin7 V7 IMaj7'],
    [
      Array(MAX_CHORDS + 1)
        .fill('I7')
        .join(' '),
      { key: 'tooManyChords', max: MAX_CHORDS },
      `Too many chords: at most ${MAX_CHORDS}`,
    ],
  ];
  for (const [text, error, message] of cases) {
    const parsed = parseNumerals(text);
    assert.deepEqual(parsed, { ok: false, error }, text);
    assert.equal(fillIn(translate('en', errorTextKey(error.key)), error), message, text);
  }
  assert.equal(parseNumerals(Array(MAX_CHORDS).fill('I7').join(' ')).ok, true);
});

test('every error text exists in every language and names its token and chord', () => {
  const error = { key: 'unknownQuality', token: 'maj13', chord: 3 };
  for (const lang of ['en', 'ko', 'ja', 'zh']) {
    const text = fillIn(translate(lang, errorTextKey(error.key)), error);
    assert.match(text, /maj13/, lang);
    assert.match(text, /3/, lang);
    assert.doesNotMatch(text, /[{}]/, lang);
  }
});

test('a written progression steps like the built-in template in every key', () => {
  const written = {
    251: 'iimin7 V7 IMaj7',
    tritone: 'iimin7 ♭IIMaj7 IMaj7',
    autumn: 'iimin7 V7 IMaj7 IVMaj7 viim7♭5 III7 vimin7',
    backdoor: 'ivmin7 ♭VII7 IMaj7',
  };
  for (const [template, text] of Object.entries(written)) {
    const own = { 'my-1': parseNumerals(text).steps };
    for (const key of ROOTS_ARRAY) {
      const shown = (chords) => chords.map(({ root, quality }) => chordDisplayName(root, quality));
      assert.deepEqual(
        shown(getProgressionChords(key, 'my-1', own)),
        shown(getProgressionChords(key, template)),
        `${template} in ${key}`,
      );
    }
    assert.ok(Object.hasOwn(PROGRESSIONS, template));
  }
  const own = { 'my-1': parseNumerals('iimin7 V7 IMaj7').steps };
  assert.deepEqual(getProgressionChords('Eb', 'my-1', own), [
    { root: 'F', quality: 'min7', label: 'ii' },
    { root: 'Bb', quality: 'dom7', label: 'V' },
    { root: 'Eb', quality: 'maj7', label: 'I' },
  ]);
  assert.deepEqual(getProgressionChords('C', 'my-2', own), []);
  // A built-in id wins over an own template of the same id.
  assert.equal(getProgressionChords('C', '251', { 251: own['my-1'].slice(0, 1) }).length, 3);
});

test('bar lines group the chords into bars of one or two; without them nothing changes', () => {
  const bars = (text) => {
    const parsed = parseNumerals(text);
    assert.ok(parsed.ok, `${text}: ${JSON.stringify(parsed.error)}`);
    return parsed.bars.map((bar) => bar.map(({ label }) => label).join(' ')).join(' | ');
  };
  const cases = [
    ['| iimin7 V7 | IMaj7 |', 'ii V | I'],
    ['iimin7|V7|IMaj7 VI7', 'ii | V | I VI'],
    ['  I7 |\n IV7 | I7 |  vmin7 I7 ', 'I | IV | I | v I'],
    ['| I7 |', 'I'],
  ];
  for (const [text, expected] of cases) assert.equal(bars(text), expected, text);
  // The steps are the same chords, in order, as written without bar lines.
  assert.deepEqual(steps('| iimin7 V7 | IMaj7 |'), steps('iimin7 V7 IMaj7'));
  const plain = parseNumerals('iimin7 V7 IMaj7');
  assert.equal(plain.bars, null);
  assertDeepFrozen(parseNumerals('| ii-7 V7 | IΔ7 |'), 'parsed with bars');
});

test('a bar that is empty or holds three chords is refused with its number', () => {
  const cases = [
    ['ii-7 || V7', { key: 'emptyBar', bar: 2 }, 'Bar 2 is empty'],
    ['| ii-7 | V7 | |', { key: 'emptyBar', bar: 3 }, 'Bar 3 is empty'],
    ['IΔ7 | ii-7 V7 I7', { key: 'barTooFull', bar: 2, max: 2 }, 'Bar 2 holds more than 2 chords'],
    // Chords are still counted across bars.
    ['ii-7 | V7 Imaj13', { key: 'unknownQuality', token: 'maj13', chord: 3 }, null],
    ['|', { key: 'noChords' }, null],
  ];
  for (const [text, error, message] of cases) {
    assert.deepEqual(parseNumerals(text), { ok: false, error }, text);
    if (message) assert.equal(fillIn(translate('en', errorTextKey(error.key)), error), message);
    for (const lang of ['ko', 'ja', 'zh']) {
      const text = fillIn(translate(lang, errorTextKey(error.key)), error);
      assert.doesNotMatch(text, /[{}]|myProgErr/, lang);
      if (error.bar) assert.match(text, new RegExp(String(error.bar)), lang);
    }
  }
});
