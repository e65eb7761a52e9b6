import assert from 'node:assert/strict';
import { test } from 'node:test';

import { QUALITY_IDS, getExpectedMidiNotes } from '../../../ui/theory/chords.js';
import { NOTE_MAP, ROOTS_ARRAY } from '../../../ui/theory/notes.js';
import { VOICING_TYPES, VOICING_TYPE_IDS, voicingFor } from '../../../ui/theory/voicings.js';
import {
  createSettleJudge,
  judgeAnyVoicing,
  judgeExact,
} from '../../../ui/session/voicing-judge.js';

// Rootless A voicings, semitones above the root: 3-5-7-9, the named tension in place of the
// 5th where the chord has one (3-13-7-9 for 13 chords), as pianists play them.
const ROOTLESS_A = {
  maj7: [4, 7, 11, 14],
  min7: [3, 7, 10, 14],
  dom7: [4, 7, 10, 14],
  dim7: [3, 6, 9, 14],
  min7b5: [3, 6, 10, 14],
  maj9: [4, 7, 11, 14],
  min9: [3, 7, 10, 14],
  dom9: [4, 7, 10, 14],
  dom11: [4, 10, 14, 17],
  min11: [3, 10, 14, 17],
  dom13: [4, 9, 10, 14],
  min13: [3, 9, 10, 14],
  alt: [4, 8, 10, 13],
  sus4: [5, 7, 10, 14],
  aug7: [4, 8, 10, 14],
  maj6: [4, 7, 9, 14],
  min6: [3, 7, 9, 14],
  minmaj7: [3, 7, 11, 14],
  dom7b9: [4, 7, 10, 13],
  dom7s9: [4, 7, 10, 15],
  dom7s11: [4, 6, 10, 14],
  maj7s11: [4, 6, 11, 14],
  69: [4, 7, 9, 14],
  m69: [3, 7, 9, 14],
  sus2: [2, 7, 10, 14],
  add9: [4, 7, 14],
};

// The B form of an A voicing: its top two tones (7-9) below, its bottom two (3-5) above.
const rootlessB = (a) => [...a.slice(2), ...a.slice(0, 2).map((interval) => interval + 12)];

// MIDI notes of intervals above the root in the octave from C3.
const over = (root, intervals) => intervals.map((interval) => 48 + NOTE_MAP[root] + interval);

test('rootless A and B voicings of every chord: right when rootless is allowed, else not', () => {
  assert.deepEqual(new Set(Object.keys(ROOTLESS_A)), new Set(QUALITY_IDS));
  for (const root of ROOTS_ARRAY) {
    for (const quality of QUALITY_IDS) {
      for (const [form, intervals] of [
        ['A', ROOTLESS_A[quality]],
        ['B', rootlessB(ROOTLESS_A[quality])],
      ]) {
        const held = over(root, intervals);
        const label = `${root} ${quality} rootless ${form}`;
        assert.deepEqual(
          judgeAnyVoicing(held, root, quality, { rootlessAllowed: true }),
          { verdict: 'correct', missing: [], extra: [], lowestOk: true },
          label,
        );
        assert.deepEqual(
          judgeAnyVoicing(held, root, quality),
          { verdict: 'wrong', missing: [], extra: [], lowestOk: false },
          label,
        );
        // Today's rule wants the bass root and the close voicing.
        assert.equal(
          judgeExact(held, getExpectedMidiNotes(root, quality, 0)).verdict,
          'wrong',
          label,
        );
      }
    }
  }
});

test('every voicing the page can draw is right under Any voicing; a shell as written', () => {
  for (const type of VOICING_TYPE_IDS)
    for (const root of ROOTS_ARRAY)
      for (const quality of QUALITY_IDS)
        for (let variant = 0; variant < VOICING_TYPES[type][quality].variants; variant++) {
          const { type: drawn, left, right } = voicingFor(type, root, quality, variant);
          const label = `${type} ${root} ${quality} ${variant}`;
          const held = [...left, ...right];
          const rootlessAllowed = left.length === 0;
          const byTones = judgeAnyVoicing(held, root, quality, { rootlessAllowed });
          // A shell is root, 3rd and 7th: the tones that name a 9 or a m7♭5 are not in it.
          if (drawn !== 'shell') assert.equal(byTones.verdict, 'correct', label);
          const asWritten = judgeAnyVoicing(held, root, quality, { written: new Set(held) });
          assert.equal(asWritten.verdict, 'correct', label);
        }
  // Moved an octave, the shell of C9 is no longer what is written, and lacks the 9.
  const shell = voicingFor('shell', 'C', 'dom9', 0);
  const written = new Set([...shell.left, ...shell.right]);
  assert.deepEqual(
    judgeAnyVoicing([...shell.left, ...shell.right.map((n) => n + 12)], 'C', 'dom9', { written }),
    { verdict: 'wrong', missing: [2], extra: [], lowestOk: true },
  );
});

test('the chord as written is right by both rules, over every root and inversion', () => {
  for (const root of ROOTS_ARRAY) {
    for (const quality of QUALITY_IDS) {
      for (const inversion of [0, 1, 2, 3]) {
        const written = getExpectedMidiNotes(root, quality, inversion);
        const label = `${root} ${quality} ${inversion}`;
        assert.equal(judgeExact(written, written).verdict, 'correct', label);
        assert.equal(judgeAnyVoicing(written, root, quality).verdict, 'correct', label);
      }
    }
  }
});

test('another chord as written passes only where it just adds the 9 a voicing may carry', () => {
  const passes = [];
  for (const shown of QUALITY_IDS) {
    for (const played of QUALITY_IDS) {
      if (played === shown) continue;
      const heard = ROOTS_ARRAY.filter(
        (root) =>
          judgeAnyVoicing(getExpectedMidiNotes(root, played, 0), root, shown).verdict === 'correct',
      );
      if (heard.length) passes.push(`${played} for ${shown} in ${heard.length} keys`);
    }
  }
  assert.deepEqual(passes.sort(), [
    '69 for maj6 in 12 keys',
    'dom9 for dom7 in 12 keys',
    'm69 for min6 in 12 keys',
    'maj9 for maj7 in 12 keys',
    'min9 for min7 in 12 keys',
  ]);
});

test('any voicing: shells, doublings and octaves pass; wrong and missing tones are named', () => {
  // [what is held, root, quality, rootless allowed, expected result]
  const cases = [
    // Shells: root below, 3-7 or 7-3 above.
    [[36, 52, 59], 'C', 'maj7', false, ['correct', [], [], true]],
    [[43, 65, 71], 'G', 'dom7', false, ['correct', [], [], true]],
    [[38, 53, 60], 'D', 'min7', false, ['correct', [], [], true]],
    [[41, 51, 58], 'F', 'sus4', false, ['correct', [], [], true]],
    [[33, 57, 61, 66], 'A', 'maj6', false, ['correct', [], [], true]],
    // A shell of a 9 chord lacks its 9.
    [[36, 52, 58], 'C', 'dom9', false, ['wrong', [2], [], true]],
    // Two-handed, seven keys: C2 B♭2 | E3 B♭3 D4 E4 A4, the 3rd and 7th doubled.
    [[36, 46, 52, 58, 62, 64, 69], 'C', 'dom13', false, ['correct', [], [], true]],
    // Spread over five octaves, in any order.
    [[95, 24, 64, 59, 88, 43], 'C', 'maj7', false, ['correct', [], [], true]],
    // A wrong tone is listed as the key held: B♭ in CMaj7, F in C7, G in C7alt.
    [[36, 52, 55, 58, 59], 'C', 'maj7', false, ['wrong', [], [58], true]],
    [[48, 52, 53, 58, 65], 'C', 'dom7', true, ['wrong', [], [53, 65], true]],
    [[52, 55, 56, 58, 61], 'C', 'alt', true, ['wrong', [], [55], true]],
    // The 7th missing; and G for G♭ in m7♭5, missing and wrong at once.
    [[36, 52, 55, 62], 'C', 'maj7', false, ['wrong', [11], [], true]],
    [[38, 53, 55, 60], 'D', 'min7b5', false, ['wrong', [8], [55], true]],
    // The root held, but above the lowest key.
    [[40, 48, 59], 'C', 'maj7', false, ['wrong', [], [], false]],
    [[40, 48, 59], 'C', 'maj7', true, ['correct', [], [], true]],
    // Nothing held.
    [[], 'Eb', 'min7', true, ['wrong', [6, 1], [], true]],
  ];
  for (const [held, root, quality, rootlessAllowed, [verdict, missing, extra, lowestOk]] of cases) {
    assert.deepEqual(
      judgeAnyVoicing(held, root, quality, { rootlessAllowed }),
      { verdict, missing, extra, lowestOk },
      `${held} as ${root} ${quality}`,
    );
  }
});

test('the exact rule is as before: the notes as written, each in its octave', () => {
  // Bass C, then C E G B from middle C.
  const written = getExpectedMidiNotes('C', 'maj7', 0);
  const cases = [
    [[48, 60, 64, 67, 71], { verdict: 'correct', missing: [], extra: [], displaced: [] }],
    // The same tones, the seventh an octave up.
    [
      [48, 60, 64, 67, 83],
      { verdict: 'wrong', missing: [71], extra: [83], displaced: [{ held: 83, expected: 71 }] },
    ],
    [[48, 60, 64, 67], { verdict: 'wrong', missing: [71], extra: [], displaced: [] }],
    [[48, 60, 64, 67, 71, 74], { verdict: 'wrong', missing: [], extra: [74], displaced: [] }],
  ];
  for (const [held, result] of cases) {
    assert.deepEqual(judgeExact(held, written), result, `${held}`);
  }
});

// A clock whose timers run only when the test moves it on.
function fakeClock() {
  let time = 0;
  let nextId = 0;
  const timers = new Map();
  return {
    now: () => time,
    schedule(fn, ms) {
      timers.set(++nextId, { at: time + ms, fn });
      return nextId;
    },
    cancel: (id) => timers.delete(id),
    advanceTo(target) {
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= target).sort((a, b) => a[1].at - b[1].at);
        if (!due.length) break;
        const [id, { at, fn }] = due[0];
        timers.delete(id);
        time = at;
        fn();
      }
      time = target;
    },
  };
}

// Plays a timeline of [ms, '+' or '-', note] (or [ms, 'reset']) against CMaj7, rootless
// allowed, and returns the verdicts as [ms given, verdict, notes judged, ms of last change].
function playTimeline(events, endMs = 2000) {
  const clock = fakeClock();
  const verdicts = [];
  const settle = createSettleJudge({
    now: clock.now,
    schedule: clock.schedule,
    cancel: clock.cancel,
    judge: (notes) => judgeAnyVoicing(notes, 'C', 'maj7', { rootlessAllowed: true }),
    onVerdict: (result, { notes, changedAt }) =>
      verdicts.push([clock.now(), result.verdict, [...notes].sort((a, b) => a - b), changedAt]),
  });
  const held = new Set();
  for (const [ms, change, note] of events) {
    clock.advanceTo(ms);
    if (change === 'reset') {
      // As a new chord does: the keys held so far are no longer the attempt.
      held.clear();
      settle.reset();
    } else if (change === '+') settle.keyDown(held.add(note));
    else {
      held.delete(note);
      settle.keyUp(held);
    }
  }
  clock.advanceTo(endMs);
  return verdicts;
}

// E G B D over no root: CMaj7 rootless A. Struck G D E B, its first three lack the 7th.
const ROOTLESS = [52, 55, 59, 62];
const STRUCK = [55, 62, 52, 59];
const landing = (startMs, gapMs, notes) => notes.map((note, i) => [startMs + gapMs * i, '+', note]);

test('the settle judge: one verdict once the keys have been still for 120 ms', () => {
  const cases = [
    {
      name: 'four keys 30 ms apart: judged once, 120 ms after the last',
      events: landing(0, 30, STRUCK),
      verdicts: [[210, 'correct', ROOTLESS, 90]],
    },
    {
      name: 'a seven-key two-handed voicing is judged like a four-key one',
      events: landing(0, 20, [36, 47, 52, 55, 59, 62, 64]),
      verdicts: [[240, 'correct', [36, 47, 52, 55, 59, 62, 64], 120]],
    },
    {
      name: 'a key 110 ms after the others restarts the wait',
      events: [...landing(0, 30, STRUCK.slice(0, 3)), [170, '+', 59]],
      verdicts: [[290, 'correct', ROOTLESS, 170]],
    },
    {
      name: 'keys still too long are judged, and the key struck after "wrong" is judged again',
      events: [...landing(0, 30, STRUCK.slice(0, 3)), [300, '+', 59]],
      verdicts: [
        [180, 'wrong', [52, 55, 62], 60],
        [420, 'correct', ROOTLESS, 300],
      ],
    },
    {
      name: 'a slip let go within the wait: the keys left are the answer',
      events: [...landing(0, 10, [...ROOTLESS, 61]), [60, '-', 61]],
      verdicts: [[180, 'correct', ROOTLESS, 60]],
    },
    {
      name: 'after "wrong", letting the wrong key go judges nothing; striking again does',
      events: [...landing(0, 10, [...ROOTLESS, 61]), [400, '-', 61], [600, '+', 71]],
      verdicts: [
        [160, 'wrong', [52, 55, 59, 61, 62], 40],
        [720, 'correct', [...ROOTLESS, 71], 600],
      ],
    },
    {
      name: 'after "correct", lifting and adding keys judge nothing until all are up',
      events: [
        ...landing(0, 10, ROOTLESS),
        [400, '-', 62],
        [600, '+', 61],
        [800, '-', 52],
        [810, '-', 55],
        [820, '-', 59],
        [830, '-', 61],
        ...landing(1000, 10, ROOTLESS),
      ],
      verdicts: [
        [150, 'correct', ROOTLESS, 30],
        [1150, 'correct', ROOTLESS, 1030],
      ],
    },
    {
      name: 'every key let go before the wait ends: no verdict',
      events: [...landing(0, 30, ROOTLESS.slice(0, 2)), [80, '-', 52], [100, '-', 55]],
      verdicts: [],
    },
    {
      name: 'a reset (a new chord) drops the wait; keys struck after it are judged',
      events: [...landing(0, 30, STRUCK), [150, 'reset'], ...landing(500, 10, STRUCK)],
      verdicts: [[650, 'correct', ROOTLESS, 530]],
    },
  ];
  for (const { name, events, verdicts } of cases) {
    assert.deepEqual(playTimeline(events), verdicts, name);
  }
});

test('the settle judge waits settleMs and keeps the time its caller gives a change', () => {
  const clock = fakeClock();
  const verdicts = [];
  const settle = createSettleJudge({
    settleMs: 50,
    now: clock.now,
    schedule: clock.schedule,
    cancel: clock.cancel,
    judge: () => ({ verdict: 'wrong' }),
    onVerdict: (result, { changedAt }) => verdicts.push([clock.now(), changedAt]),
  });
  settle.keyDown([60], 7.5);
  clock.advanceTo(49);
  assert.deepEqual(verdicts, []);
  clock.advanceTo(50);
  assert.deepEqual(verdicts, [[50, 7.5]]);
});
