import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { createAnswerTiming } from '../../../ui/session/answer-timing.js';
import { sessionRecord } from '../../../ui/session/record-backends.js';
import { dayLabels, summarise, summariseDays } from '../../../ui/session/practice-summary.js';
import {
  chordKey,
  knownness,
  weaknessScore,
  WEAKNESS_WEIGHTS,
} from '../../../ui/session/weakness.js';
import { candidateChords, drawWeighted } from '../../../ui/session/weighted-draw.js';
import { assertDeepFrozen } from './frozen.js';

const ACTIVE = { keys: ['C', 'F'], qualities: ['maj7', 'min7'], inversions: ['0', '2'] };

test('weakness: wrong and slow chords before unseen ones, and unseen before well-known ones', () => {
  assertDeepFrozen(WEAKNESS_WEIGHTS, 'WEAKNESS_WEIGHTS');
  const ranked = [
    ['always wrong', { answers: 10, correct: 0, medianMs: null }],
    ['half wrong, slow', { answers: 10, correct: 5, medianMs: 9000 }],
    ['once, wrong', { answers: 1, correct: 0, medianMs: null }],
    ['right but slow', { answers: 10, correct: 10, medianMs: 8000 }],
    ['half wrong, quick', { answers: 10, correct: 5, medianMs: 1000 }],
    ['never answered', undefined],
    ['right, middling', { answers: 10, correct: 10, medianMs: 4000 }],
    ['right and quick', { answers: 10, correct: 10, medianMs: 900 }],
  ];
  const scores = ranked.map(([name, stats]) => [name, weaknessScore(stats)]);
  for (let i = 1; i < scores.length; i += 1) {
    assert.ok(
      scores[i - 1][1] > scores[i][1],
      `${scores[i - 1][0]} (${scores[i - 1][1]}) before ${scores[i][0]} (${scores[i][1]})`,
    );
  }
  assert.equal(weaknessScore(undefined), WEAKNESS_WEIGHTS.UNSEEN);
  assert.equal(weaknessScore({ answers: 0, correct: 0, medianMs: null }), WEAKNESS_WEIGHTS.UNSEEN);
  // Known chords keep a base weight, so they still come now and then.
  assert.equal(weaknessScore({ answers: 50, correct: 50, medianMs: 200 }), WEAKNESS_WEIGHTS.BASE);
  // One quick right answer says less than ten.
  assert.ok(
    weaknessScore({ answers: 1, correct: 1, medianMs: 900 }) >
      weaknessScore({ answers: 10, correct: 10, medianMs: 900 }),
  );
  assert.deepEqual(
    [
      undefined,
      { answers: 4, correct: 0, medianMs: null },
      { answers: 4, correct: 4, medianMs: 1000 },
    ].map(knownness),
    [null, 0, 1],
  );
});

// A seeded source of numbers in [0, 1) (mulberry32), so a simulation draws the same every run.
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test('focus on weak chords: among 100 active chords one answered wrong three times comes up far more often', () => {
  const active = {
    keys: ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A'],
    qualities: ['maj7', 'min7', 'dom7', 'dim7', 'min7b5', 'maj9', 'min9', 'dom9', 'sus4', 'maj6'],
    inversions: ['0'],
  };
  const chords = candidateChords(active);
  assert.equal(chords.length, 100);
  const weakKey = chordKey('D', 'dom7', 0);
  const wrongThrice = { answers: 3, correct: 0, medianMs: null };
  const knownWell = { answers: 12, correct: 12, medianMs: 1200 };
  // Nothing else played yet; half the rest known well.
  const records = {
    'a new record': new Map([[weakKey, wrongThrice]]),
    'a record half known': new Map([
      [weakKey, wrongThrice],
      ...chords
        .map((c) => chordKey(c.root, c.quality, c.inversion))
        .filter((key) => key !== weakKey)
        .slice(0, 50)
        .map((key) => [key, knownWell]),
    ]),
  };
  const draws = 50_000;
  for (const [name, stats] of Object.entries(records)) {
    // Scores read once: the draw asks for every candidate's weight at every draw.
    const byKey = new Map([...stats].map(([key, row]) => [key, weaknessScore(row)]));
    const weight = (c) =>
      byKey.get(chordKey(c.root, c.quality, c.inversion)) ?? weaknessScore(undefined);
    const counts = new Map();
    const random = seeded(18);
    for (let i = 0; i < draws; i += 1) {
      const c = drawWeighted(active, weight, random);
      const key = chordKey(c.root, c.quality, c.inversion);
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    const ratio = counts.get(weakKey) / (draws / chords.length);
    assert.ok(ratio >= 3, `${name}: the weak chord came ${ratio.toFixed(2)}× the mean`);
    // Never-played chords still come up, each of them.
    const unseen = chords.filter((c) => !stats.has(chordKey(c.root, c.quality, c.inversion)));
    for (const c of unseen)
      assert.ok(
        counts.get(chordKey(c.root, c.quality, c.inversion)) > 0,
        `${name}: ${c.root} ${c.quality}`,
      );
  }
});

test('the candidates: every key with every quality in each active inversion it can take', () => {
  assert.equal(candidateChords(ACTIVE).length, 8);
  assert.deepEqual(
    candidateChords({ keys: ['D'], qualities: ['maj7', 'dom13'], inversions: ['3', '5'] }),
    [
      { root: 'D', quality: 'maj7', inversion: 3 },
      { root: 'D', quality: 'dom13', inversion: 3 },
      { root: 'D', quality: 'dom13', inversion: 5 },
    ],
  );
  // An inversion no active quality can take falls back to root position.
  assert.deepEqual(candidateChords({ keys: ['E'], qualities: ['maj7'], inversions: ['5'] }), [
    { root: 'E', quality: 'maj7', inversion: 0 },
  ]);
});

test('the weighted draw: equal weights draw uniformly, and only chords of the active chips', () => {
  const counts = new Map();
  const steps = 800;
  for (let i = 0; i < steps; i += 1) {
    const chord = drawWeighted(
      ACTIVE,
      () => 0.37,
      () => (i + 0.5) / steps,
    );
    const key = chordKey(chord.root, chord.quality, chord.inversion);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  assert.deepEqual(
    [...counts.keys()].sort(),
    candidateChords(ACTIVE)
      .map((c) => chordKey(c.root, c.quality, c.inversion))
      .sort(),
  );
  assert.deepEqual(new Set(counts.values()), new Set([100]));
  for (const empty of ['keys', 'qualities', 'inversions']) {
    assert.equal(
      drawWeighted(
        { ...ACTIVE, [empty]: [] },
        () => 1,
        () => assert.fail('drew'),
      ),
      null,
      empty,
    );
  }
});

test('the weighted draw with scores: the weak chord most, never-seen ones next, known ones rarely', () => {
  const stats = new Map([
    [chordKey('C', 'maj7', 0), { answers: 20, correct: 20, medianMs: 900 }],
    [chordKey('C', 'maj7', 2), { answers: 20, correct: 20, medianMs: 900 }],
    [chordKey('F', 'maj7', 0), { answers: 20, correct: 20, medianMs: 900 }],
    [chordKey('F', 'maj7', 2), { answers: 20, correct: 4, medianMs: 7000 }],
  ]);
  const weight = (c) => weaknessScore(stats.get(chordKey(c.root, c.quality, c.inversion)));
  const counts = { unseen: 0, weak: 0, known: 0 };
  const steps = 1000;
  for (let i = 0; i < steps; i += 1) {
    const chord = drawWeighted(ACTIVE, weight, () => i / steps);
    if (chord.quality === 'min7') counts.unseen += 1;
    else if (chord.root === 'F' && chord.inversion === 2) counts.weak += 1;
    else counts.known += 1;
  }
  // Four unseen chords at 0.25, one weak at 0.1 + 0.5 × 0.8 + 0.3 × 5500 / 6500 = 0.754,
  // three known at 0.1: shares of 1, 0.754 and 0.3 in 2.054.
  assert.deepEqual(counts, { unseen: 486, weak: 367, known: 147 });
  // The first number of the range lands on the first candidate, in page order.
  assert.deepEqual(
    drawWeighted({ ...ACTIVE, qualities: ['min7', 'maj7'] }, weight, () => 0),
    {
      root: 'C',
      quality: 'min7',
      inversion: 0,
    },
  );
});

test('answer timing: shown → first key → verdicts on the injected clock; wrong verdicts count', () => {
  let clock = 1000;
  const timing = createAnswerTiming(() => clock);
  assert.equal(timing.verdict(true), null, 'nothing shown yet');
  timing.chordShown({ root: 'Eb', quality: 'min7b5', inversion: 1 }, 'random');
  clock = 1420.4;
  timing.keyStruck();
  clock = 1700;
  timing.keyStruck(); // only the first key counts
  clock = 2100;
  assert.deepEqual(timing.verdict(false), {
    root: 'Eb',
    quality: 'min7b5',
    inversion: 1,
    mode: 'random',
    firstKeyMs: 420,
    verdictMs: 1100,
    correct: false,
    wrongBefore: 0,
  });
  clock = 3000;
  assert.deepEqual(
    [timing.verdict(false).wrongBefore, timing.verdict(true)],
    [
      1,
      {
        root: 'Eb',
        quality: 'min7b5',
        inversion: 1,
        mode: 'random',
        firstKeyMs: 420,
        verdictMs: 2000,
        correct: true,
        wrongBefore: 2,
      },
    ],
  );
  // A new showing starts afresh; a verdict with no key struck (keys held over) has both times equal.
  timing.chordShown({ root: 'C', quality: 'maj7', inversion: 0 }, '251');
  clock = 3500;
  assert.deepEqual(timing.verdict(true), {
    root: 'C',
    quality: 'maj7',
    inversion: 0,
    mode: '251',
    firstKeyMs: 500,
    verdictMs: 500,
    correct: true,
    wrongBefore: 0,
  });
});

// The host's record is held to the same file (tests/host/practice_store_test.cpp).
const FIXTURE = JSON.parse(
  readFileSync(new URL('../../fixtures/practice-summary.json', import.meta.url), 'utf8'),
);

// Runs `body` with the page's clock in another time zone.
function inTimeZone(zone, body) {
  const saved = process.env.TZ;
  process.env.TZ = zone;
  try {
    return body();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

// The page keeps rows in the order chords were first answered; only the host sorts them.
const byChord = (rows) =>
  [...rows].sort((a, b) => {
    const key = (row) => `${row.root}|${row.quality}|${row.inversion}|${row.voicing}`;
    return key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0;
  });

test('session summaries match the host: the shared answers give the shared summaries', () => {
  inTimeZone(FIXTURE.timeZone, () => {
    for (const window of FIXTURE.windows) {
      const message = `${window.days} days`;
      assert.deepEqual(
        byChord(summarise(FIXTURE.answers, window.days, FIXTURE.now)),
        byChord(window.summary),
        message,
      );
      assert.deepEqual(
        summariseDays(FIXTURE.answers, window.days, FIXTURE.now),
        window.perDay,
        message,
      );
    }
  });
});

test('the session record keeps answers on the wall clock and labels the days of its window', async () => {
  const noon = new Date(2026, 2, 10, 12).getTime();
  const day = 86_400_000;
  const labels = dayLabels(30, noon);
  assert.deepEqual([labels.length, labels[0], labels[29]], [30, '2026-02-09', '2026-03-10']);

  // The session record keeps answers with the wall clock's time and summarises them.
  let now = noon;
  const record = sessionRecord(() => now);
  assert.deepEqual(
    await record.record({
      root: 'G',
      quality: 'dom7',
      inversion: 2,
      verdictMs: 1500,
      correct: true,
    }),
    {
      recording: true,
      problem: null,
    },
  );
  now += day;
  assert.deepEqual(await record.days(2), [
    { day: '2026-03-10', answers: 1, correct: 1, medianMs: 1500 },
  ]);
  assert.deepEqual(await record.days(1), []);
  assert.equal(record.lasting, false);
});
