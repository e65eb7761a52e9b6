// The voicing type in the practice record as the page keeps it: each answer carries the type
// it was played in, the session record summarises per type, the focused draw weighs chords by
// the answers in the type shown, the Progress map folds one type or all, and every type has
// its name in each language.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  initPractice,
  practiceAnswered,
  practiceChordShown,
  practiceRecord,
  setFocusWeak,
  weaknessOf,
} from '../../../ui/session/practice-log.js';
import { sessionRecord } from '../../../ui/session/record-backends.js';
import { connectView } from '../../../ui/session/view-hooks.js';
import { WEAKNESS_WEIGHTS, weaknessScore } from '../../../ui/session/weakness.js';
import { VOICING_TYPE_IDS } from '../../../ui/theory/voicings.js';
import { LANGS, LANGUAGE_CODES, TEXT_TABLES } from '../../../ui/view/languages.js';
import { ALL_VOICING_TYPES, foldInversions, rowsOfType } from '../../../ui/view/progress-map.js';
import { VOICING_TEXTS } from '../../../ui/view/voicing-texts.js';
import { assertDeepFrozen } from './frozen.js';

// The session runs without a page here: every view operation does nothing.
connectView(new Proxy({}, { get: () => () => {} }));

const answer = (root, quality, inversion, correct, verdictMs, voicing) => ({
  root,
  quality,
  inversion,
  mode: 'random',
  firstKeyMs: 0,
  verdictMs,
  correct,
  wrongBefore: 0,
  ...(voicing === undefined ? {} : { voicing }),
});

test('the session record keeps one row per chord and voicing type; an answer naming none was in close position', async () => {
  const record = sessionRecord(() => new Date(2026, 2, 10, 12).getTime());
  await record.record(answer('C', 'maj7', 0, true, 1000));
  await record.record(answer('C', 'maj7', 0, false, 700, 'close'));
  await record.record(answer('C', 'maj7', 0, true, 2000, 'rootlessA'));
  await record.record(answer('C', 'maj7', 1, true, 3000, 'rootlessA'));
  assert.deepEqual(
    record.answers.map((a) => a.voicing),
    ['close', 'close', 'rootlessA', 'rootlessA'],
  );
  assert.deepEqual(await record.summary(1), [
    {
      root: 'C',
      quality: 'maj7',
      inversion: 0,
      voicing: 'close',
      answers: 2,
      correct: 1,
      medianMs: 1000,
      p90Ms: 1000,
    },
    {
      root: 'C',
      quality: 'maj7',
      inversion: 0,
      voicing: 'rootlessA',
      answers: 1,
      correct: 1,
      medianMs: 2000,
      p90Ms: 2000,
    },
    {
      root: 'C',
      quality: 'maj7',
      inversion: 1,
      voicing: 'rootlessA',
      answers: 1,
      correct: 1,
      medianMs: 3000,
      p90Ms: 3000,
    },
  ]);
  // The days count every type together.
  assert.deepEqual(await record.days(1), [
    { day: '2026-03-10', answers: 4, correct: 3, medianMs: 2000 },
  ]);
});

test('the Progress map folds the rows of the type picked, or of every type', () => {
  const rows = [
    { root: 'C', quality: 'maj7', inversion: 0, answers: 2, correct: 2, medianMs: 1000 },
    {
      root: 'C',
      quality: 'maj7',
      inversion: 0,
      voicing: 'shell',
      answers: 1,
      correct: 1,
      medianMs: 4000,
    },
    {
      root: 'C',
      quality: 'maj7',
      inversion: 1,
      voicing: 'shell',
      answers: 3,
      correct: 0,
      medianMs: null,
    },
    {
      root: 'D',
      quality: 'min7',
      inversion: 0,
      voicing: 'drop2',
      answers: 1,
      correct: 0,
      medianMs: null,
    },
  ];
  const cells = (voicing) =>
    Object.fromEntries(
      [...foldInversions(rowsOfType(rows, voicing))].map(([key, c]) => [
        key,
        [c.answers, c.correct, c.medianMs],
      ]),
    );
  assert.deepEqual(cells(ALL_VOICING_TYPES), {
    'C|maj7': [6, 3, 2000],
    'D|min7': [1, 0, null],
  });
  assert.deepEqual(cells('close'), { 'C|maj7': [2, 2, 1000] });
  assert.deepEqual(cells('shell'), { 'C|maj7': [4, 1, 4000] });
  assert.deepEqual(cells('rootlessB'), {});
});

test('answers carry the voicing type shown at the verdict, and the focused draw weighs that type', async () => {
  let shownType = 'close';
  initPractice(undefined, () => shownType);
  const at = async (type, root, correct) => {
    shownType = type;
    practiceChordShown(root, 'dom7', 1);
    practiceAnswered(correct);
    await Promise.resolve();
  };
  await at('close', 'G', true);
  await at('close', 'G', true);
  await at('close', 'G', true);
  await at('twoHanded', 'G', false);
  await at('twoHanded', 'G', false);
  await at('twoHanded', 'G', false);
  // The type may change while a chord is shown: the verdict takes the one shown then.
  practiceChordShown('A', 'dom7', 1);
  shownType = 'shell';
  practiceAnswered(true);
  assert.deepEqual(
    practiceRecord.answers.map((a) => [a.root, a.voicing, a.correct]),
    [
      ['G', 'close', true],
      ['G', 'close', true],
      ['G', 'close', true],
      ['G', 'twoHanded', false],
      ['G', 'twoHanded', false],
      ['G', 'twoHanded', false],
      ['A', 'shell', true],
    ],
  );

  await setFocusWeak(true);
  const weakness = (type) => {
    shownType = type;
    return weaknessOf({ root: 'G', quality: 'dom7', inversion: 1 });
  };
  const [close, twoHanded, rootless] = ['close', 'twoHanded', 'rootlessA'].map(weakness);
  // Quick and right in close position, always wrong with two hands, never played rootless.
  assert.ok(close < WEAKNESS_WEIGHTS.UNSEEN, `close ${close}`);
  assert.ok(twoHanded > WEAKNESS_WEIGHTS.UNSEEN, `two-handed ${twoHanded}`);
  assert.equal(rootless, weaknessScore(undefined));
  assert.equal(weakness('close'), close, 'back to the first type');
  await setFocusWeak(false);
});

test('every voicing type is named in every language, under its id, and the texts reach the lookup unchanged', () => {
  assertDeepFrozen(VOICING_TEXTS, 'VOICING_TEXTS');
  assert.deepEqual(Object.keys(VOICING_TEXTS), LANGUAGE_CODES);
  for (const code of LANGUAGE_CODES) {
    for (const key of [...VOICING_TYPE_IDS, 'allTypes', 'voicingType']) {
      assert.ok(VOICING_TEXTS[code][key]?.trim(), `${code}.${key}`);
    }
  }
  // A key in two tables would leave one of its texts unseen.
  for (const texts of TEXT_TABLES) {
    for (const code of LANGUAGE_CODES) {
      for (const [key, text] of Object.entries(texts[code])) {
        assert.equal(LANGS[code][key], text, `${code}.${key}`);
      }
    }
  }
});
