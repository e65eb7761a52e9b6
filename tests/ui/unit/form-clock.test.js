import { test } from 'node:test';
import assert from 'node:assert/strict';

import { formBars } from '../../../ui/theory/forms.js';
import { FormClock } from '../../../ui/session/form-clock.js';
import { firstBarOf, leadSheetBars } from '../../../ui/session/lead-sheet.js';
import { TapTempo } from '../../../ui/session/tap-tempo.js';
import { groupIntoBars, passBarCount, timedSteps } from '../../../ui/session/timed-steps.js';
import { assertDeepFrozen } from './frozen.js';

const labelled = (bars) =>
  bars.map((bar) => bar.map((chord) => ({ ...chord, label: chord.numeral })));

test('a form as steps: two-chord bars split at beat 3, a chord held over the bar line is one step', () => {
  const blues = timedSteps(labelled(formBars('jazzBlues', 'F')));
  assert.equal(blues.length, 15);
  assert.deepEqual(
    blues.slice(2, 5).map(({ label, beats, bar, start }) => [label, beats, bar, start]),
    [
      ['I7', 4, 2, 8],
      ['v-7', 2, 3, 12],
      ['I7', 2, 3, 14],
    ],
  );
  assert.equal(passBarCount(blues), 12);
  assertDeepFrozen(blues, 'steps');

  const rhythm = timedSteps(labelled(formBars('rhythmChanges', 'Bb')));
  const bridge = rhythm.filter(({ bar }) => bar >= 16 && bar < 24);
  assert.deepEqual(
    bridge.map(({ root, beats, bar }) => [root, beats, bar]),
    [
      ['D', 8, 16],
      ['G', 8, 18],
      ['C', 8, 20],
      ['F', 8, 22],
    ],
  );
  assert.equal(passBarCount(rhythm), 32);
  // The cycle's tonic held two bars is one chord of eight beats.
  assert.deepEqual(
    timedSteps(labelled(formBars('iiVICycle', 'C'))).map(({ beats }) => beats),
    [4, 4, 8],
  );
  assert.deepEqual(groupIntoBars(['a', 'b', 'c', 'd', 'e'], [2, 1, 2]), [
    ['a', 'b'],
    ['c'],
    ['d', 'e'],
  ]);
});

// Clicks from a start, each as what the clock answered, for `count` clicks.
function run(clock, count, firstBeat = 0) {
  const heard = [];
  for (let n = 0; n < count; n += 1) heard.push(clock.click((firstBeat + n) % 4));
  return heard;
}

test('the clock counts in one bar, then steps the form bar by bar and wraps', () => {
  const steps = timedSteps(labelled(formBars('jazzBlues', 'C')));
  const clock = new FormClock();
  clock.start(steps, 1);
  const heard = run(clock, 4 + 48 + 1);
  assert.deepEqual(
    heard.slice(0, 4).map(({ countIn }) => countIn),
    [3, 2, 1, 0],
  );
  // The first chord is on screen already: its downbeat counts, nothing advances.
  assert.deepEqual(heard[4], {
    position: 0,
    bar: 0,
    step: 0,
    starts: true,
    wrap: false,
    advance: false,
  });
  const advances = heard
    .map((answer, click) => (answer.advance ? [click - 4, answer.step] : null))
    .filter(Boolean);
  // Bar 4 (clicks 12 to 15 of the pass) changes chord on its third beat; the pass wraps at 48.
  assert.deepEqual(advances.slice(0, 4), [
    [4, 1],
    [8, 2],
    [12, 3],
    [14, 4],
  ]);
  assert.equal(advances.length, 15);
  assert.deepEqual(heard.at(-1), {
    position: 0,
    bar: 0,
    step: 0,
    starts: true,
    wrap: true,
    advance: true,
  });
  assert.deepEqual(
    heard.slice(4 + 5, 4 + 8).map(({ bar, step, starts }) => [bar, step, starts]),
    [
      [1, 1, false],
      [1, 1, false],
      [1, 1, false],
    ],
  );
});

test('beats to the next chord: through the count-in, a two-chord bar and the turn to the top', () => {
  const steps = timedSteps(labelled(formBars('jazzBlues', 'C')));
  const clock = new FormClock();
  clock.start(steps, 1);
  const ahead = [];
  for (let n = 0; n < 4 + 48; n += 1) {
    clock.click(n % 4);
    ahead.push(clock.beatsToNextChord());
  }
  // Count-in: the first downbeat is the click after the fourth.
  assert.deepEqual(ahead.slice(0, 4), [4, 3, 2, 1]);
  // Bar 1 is one chord; bar 4 changes on its third beat; the pass's last beat leads to the top.
  assert.deepEqual(ahead.slice(4, 8), [4, 3, 2, 1]);
  assert.deepEqual(ahead.slice(4 + 12, 4 + 16), [2, 1, 2, 1]);
  assert.equal(ahead.at(-1), 1);
  clock.shownByHand(2);
  assert.equal(clock.beatsToNextChord(), null, 'unknown until the step shown by hand comes round');
});

test('without count-in the first click is the first downbeat; a step shown by hand waits for its place', () => {
  const steps = timedSteps(labelled(formBars('jazzBlues', 'C')));
  const clock = new FormClock();
  clock.start(steps, 0);
  assert.equal(clock.click(0).starts, true);
  clock.click(1);
  // Step 4 (the second half of bar 4) starts on beat 3 of a bar: the clicks before wait.
  clock.shownByHand(4);
  assert.deepEqual(clock.click(2), {
    position: 14,
    bar: 3,
    step: 4,
    starts: true,
    wrap: false,
    advance: false,
  });
  assert.equal(clock.click(3).advance, false);
  assert.deepEqual(clock.click(0), {
    position: 16,
    bar: 4,
    step: 5,
    starts: true,
    wrap: false,
    advance: true,
  });
  clock.shownByHand(1);
  assert.deepEqual(run(clock, 3, 1), [{ waiting: true }, { waiting: true }, { waiting: true }]);
  assert.equal(clock.click(0).position, 4);
});

test('tap tempo: the fourth tap in a row gives the tempo; a long pause starts over', () => {
  const taps = new TapTempo();
  assert.deepEqual(
    [0, 500, 1000].map((t) => taps.tap(t)),
    [null, null, null],
  );
  assert.equal(taps.tap(1500), 120);
  // The last four taps count: the tempo follows a player who speeds up.
  assert.equal(taps.tap(1900), 129);
  // Three seconds without a tap: the count begins again.
  assert.deepEqual(
    [4900, 5300, 5700].map((t) => taps.tap(t)),
    [null, null, null],
  );
  assert.equal(taps.tap(6100), 150);
  const fast = new TapTempo();
  assert.equal([0, 100, 200, 300].map((t) => fast.tap(t)).at(-1), 200);
  const slow = new TapTempo();
  assert.equal([0, 2400, 4800, 7200].map((t) => slow.tap(t)).at(-1), 25);
});

test('the lead sheet: bars per chord for plain progressions, a form’s own bars, held bars marked', () => {
  const text = (bars) =>
    bars
      .map((bar) => bar.map(({ label, held }) => (held ? `(${label})` : label)).join(' '))
      .join(' | ');
  const plain = [
    { root: 'D', quality: 'min7', label: 'ii' },
    { root: 'G', quality: 'dom7', label: 'V' },
  ];
  assert.equal(text(leadSheetBars(plain, 2)), 'ii | (ii) | V | (V)');
  assert.equal(text(leadSheetBars(plain, 1)), 'ii | V');
  assert.equal(firstBarOf(plain, 1, 4), 4);
  const cycle = timedSteps(labelled(formBars('iiVICycle', 'C')));
  // The form's rhythm, whatever the bars per chord.
  assert.equal(text(leadSheetBars(cycle, 8)), 'ii-7 | V7 | IΔ7 | (IΔ7)');
  assert.equal(firstBarOf(cycle, 2, 8), 2);
  const blues = timedSteps(labelled(formBars('jazzBlues', 'C')));
  assert.equal(text(leadSheetBars(blues, 2).slice(2, 5)), 'I7 | v-7 I7 | IV7');
});
