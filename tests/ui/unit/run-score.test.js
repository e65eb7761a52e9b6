import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createRunScorer, runSummaryText } from '../../../ui/session/run-score.js';
import { LANGUAGE_CODES } from '../../../ui/view/languages.js';
import { RUN_TEXTS } from '../../../ui/view/run-texts.js';
import { assertDeepFrozen } from './frozen.js';

// A pass through twelve chords: [root, quality, verdicts], each verdict [correct, offsetMs].
// C7 comes five times (mean 40 ms late), G7 once, 200 ms late; Dm7 is played wrong only and
// A7 not at all: 10 of 12 right, 400 ms over ten right chords.
const BLUES_PASS = [
  ['C', 'dom7', [[true, 20]]],
  ['F', 'dom7', [[true, 10]]],
  ['C', 'dom7', [[true, 30]]],
  ['G', 'min7', [[true, 0]]],
  ['C', 'dom7', [[false], [true, 40]]],
  ['F', 'dom7', [[true, 30]]],
  ['Gb', 'dim7', [[true, -40]]],
  ['C', 'dom7', [[true, 50]]],
  ['A', 'dom7', []],
  ['D', 'min7', [[false], [false]]],
  ['G', 'dom7', [[true, 200]]],
  ['C', 'dom7', [[true, 60]]],
];

// Plays `chords` ([root, quality, verdicts]) through a fresh scorer as one pass.
function playPass(chords, { form = 'jazzBlues', key = 'C', startedAt = 1000, endedAt } = {}) {
  const scorer = createRunScorer();
  scorer.passStarted({ form, key, startedAt });
  chords.forEach(([root, quality, verdicts], index) => {
    scorer.chordShown(index, { root, quality, inversion: 0, voicing: 'close', downbeatAt: index });
    for (const [correct, offsetMs] of verdicts) scorer.verdict(index, { correct, offsetMs });
  });
  return scorer.passEnded({ endedAt });
}

test('a pass through a form: per chord, totals, mean offset and the slowest chord', () => {
  const run = playPass(BLUES_PASS, { startedAt: 5000, endedAt: 29_000 });
  assertDeepFrozen(run, 'run');
  assert.equal(run.form, 'jazzBlues');
  assert.equal(run.key, 'C');
  assert.equal(run.durationMs, 24_000);
  assert.equal(run.total, 12);
  assert.equal(run.correctCount, 10);
  assert.equal(run.meanOffsetMs, 40);
  assert.deepEqual(run.slowest, { root: 'G', quality: 'dom7', meanOffsetMs: 200 });
  assert.deepEqual(
    run.chords.map((c) => [c.root + c.quality, c.correct, c.offsetMs, c.wrongTries]),
    [
      ['Cdom7', true, 20, 0],
      ['Fdom7', true, 10, 0],
      ['Cdom7', true, 30, 0],
      ['Gmin7', true, 0, 0],
      ['Cdom7', true, 40, 1],
      ['Fdom7', true, 30, 0],
      ['Gbdim7', true, -40, 0],
      ['Cdom7', true, 50, 0],
      ['Adom7', false, null, 0],
      ['Dmin7', false, null, 2],
      ['Gdom7', true, 200, 0],
      ['Cdom7', true, 60, 0],
    ],
  );
  assert.equal(runSummaryText(run, RUN_TEXTS.en), '10 of 12 chords, mean 40 ms late; slowest: G7');
});

test('the slowest chord is the latest on average over every time it came, ties to the first', () => {
  const cases = [
    // One very late F7 among early ones does not make it slower than a steadily late Bb7.
    [
      [
        ['F', 'dom7', [[true, 150]]],
        ['Bb', 'dom7', [[true, 100]]],
        ['F', 'dom7', [[true, -50]]],
      ],
      { root: 'Bb', quality: 'dom7', meanOffsetMs: 100 },
    ],
    [
      [
        ['D', 'min7', [[true, -20]]],
        ['G', 'dom7', [[true, -20]]],
      ],
      { root: 'D', quality: 'min7', meanOffsetMs: -20 },
    ],
    // An unanswered chord has no offset to be slow with.
    [
      [
        ['D', 'min7', [[true, 10]]],
        ['G', 'dom7', [[false]]],
      ],
      { root: 'D', quality: 'min7', meanOffsetMs: 10 },
    ],
    [[['C', 'maj7', [[false]]]], null],
  ];
  for (const [chords, slowest] of cases) {
    assert.deepEqual(playPass(chords).slowest, slowest, JSON.stringify(chords));
  }
});

test('a chord counts by its first right verdict; stray events change nothing', () => {
  const scorer = createRunScorer();
  // Outside a pass nothing is kept.
  scorer.chordShown(0, { root: 'C', quality: 'maj7', inversion: 0, voicing: 'close' });
  scorer.verdict(0, { correct: true, offsetMs: 5 });
  assert.equal(scorer.passEnded({ endedAt: 10 }), null);

  scorer.passStarted({ form: 'iiVICycle', key: 'F', startedAt: 0 });
  scorer.verdict(0, { correct: true, offsetMs: 5 }); // before its chord is shown
  scorer.chordShown(0, { root: 'G', quality: 'min7', inversion: 1, voicing: 'shell' });
  scorer.verdict(0, { correct: true, offsetMs: 70.4 });
  scorer.verdict(0, { correct: false }); // struck again once right: stays right
  scorer.verdict(0, { correct: true, offsetMs: 400 });
  scorer.verdict(3, { correct: true, offsetMs: 1 }); // never shown
  scorer.chordShown(1, { root: 'C', quality: 'dom7', inversion: 0, voicing: 'shell' });
  scorer.verdict(1, { correct: true, offsetMs: null }); // right, metronome gave no offset
  const run = scorer.passEnded({ endedAt: 4000 });
  assert.deepEqual(
    run.chords.map((c) => [c.root, c.inversion, c.voicing, c.correct, c.offsetMs, c.wrongTries]),
    [
      ['G', 1, 'shell', true, 70, 0],
      ['C', 0, 'shell', true, null, 0],
    ],
  );
  assert.equal(run.correctCount, 2);
  assert.equal(run.meanOffsetMs, 70);
  // The pass is over: a late verdict has no pass to go to, and the next pass starts empty.
  scorer.verdict(1, { correct: false });
  assert.equal(scorer.passEnded(), null);
  scorer.passStarted({ form: 'iiVICycle', key: 'Bb', startedAt: 4000 });
  assert.equal(scorer.passEnded({ endedAt: 4000 }).total, 0);
});

test('the summary says early, late or on the beat, and plainly when nothing was right', () => {
  const cases = [
    [[['G', 'dom7', [[true, -45]]]], '1 of 1 chords, mean 45 ms early; slowest: G7'],
    [[['Bb', 'min7b5', [[true, 31]]]], '1 of 1 chords, mean 31 ms late; slowest: B♭m7♭5'],
    [
      [
        ['E', 'dom7', [[true, 30]]],
        ['A', 'min7', [[true, -30]]],
        ['D', 'dom7', [[false]]],
      ],
      '2 of 3 chords, mean on the beat; slowest: E7',
    ],
    // Right but untimed (no metronome): no mean and no slowest chord to tell.
    [[['C', 'maj7', [[true, null]]]], '1 of 1 chords'],
    [
      [
        ['C', 'maj7', [[false]]],
        ['A', 'dom7', []],
      ],
      'None of the 2 chords was played right',
    ],
  ];
  for (const [chords, text] of cases) {
    assert.equal(runSummaryText(playPass(chords), RUN_TEXTS.en), text);
  }
});

test('the summary reads whole in every language', () => {
  assertDeepFrozen(RUN_TEXTS, 'RUN_TEXTS');
  assert.deepEqual(Object.keys(RUN_TEXTS), LANGUAGE_CODES);
  const runs = [
    playPass(BLUES_PASS),
    playPass([['D', 'min7', [[true, -80]]]]),
    playPass([['D', 'min7', [[true, 0]]]]),
    playPass([['D', 'min7', [[false]]]]),
  ];
  for (const code of LANGUAGE_CODES) {
    for (const run of runs) {
      const text = runSummaryText(run, RUN_TEXTS[code]);
      assert.doesNotMatch(text, /[{}]|undefined/, `${code}: ${text}`);
      assert.match(text, new RegExp(String(run.total)), `${code}: ${text}`);
    }
    const blues = runSummaryText(runs[0], RUN_TEXTS[code]);
    for (const part of ['10', '12', '40', 'G7'])
      assert.ok(blues.includes(part), `${code}: ${blues}`);
  }
});
