import assert from 'node:assert/strict';
import { test } from 'node:test';
import { targetStaffShown } from '../../../ui/session/reveal.js';
import { offsetFromDownbeat, offsetText, pageTimeOnAudioClock } from '../../../ui/session/timing.js';

test('with symbol only the target staff shows after a verdict or while the reveal key is held', () => {
  const cases = [
    [false, false, false, true],
    [true, false, false, false],
    [true, true, false, true],
    [true, false, true, true],
    [true, true, true, true],
    [false, true, true, true],
  ];
  for (const [symbolOnly, verdictGiven, revealKeyHeld, shown] of cases) {
    assert.equal(targetStaffShown({ symbolOnly, verdictGiven, revealKeyHeld }), shown, `${symbolOnly} ${verdictGiven} ${revealKeyHeld}`);
  }
});

test('the offset texts around the ±30 ms boundary', () => {
  const cases = [
    [0, 'on the beat'],
    [30, 'on the beat'],
    [-30, 'on the beat'],
    [31, '+31 ms'],
    [-31, '\u221231 ms'],
    [120, '+120 ms'],
    [-40, '\u221240 ms'],
  ];
  for (const [ms, text] of cases) assert.equal(offsetText(ms, 'on the beat'), text, `${ms} ms`);
  assert.equal(offsetText(-40, 'x'), '−40 ms', 'U+2212, not a hyphen');
});

test('the offset is taken from the nearest downbeat, scheduled or due a bar after the last', () => {
  // 120 BPM: a bar is 2 s; downbeats scheduled at 10 and 12.
  const downbeats = [10, 12];
  const cases = [
    [12.12, 120],
    [11.96, -40],
    [12.0304, 30],
    [12.0306, 31],
    [10.9999, 1000],
    [11.0, 1000], // halfway: late for the earlier one
    [13.9, -100], // nearer the downbeat not yet scheduled, at 14
    [9.99, -10],
    [9.0, -1000], // half a bar before the first downbeat still counts
    [17.9, -100], // a stalled page: downbeats go on a bar apart
    [19.0, 1000],
  ];
  for (const [time, ms] of cases) assert.equal(offsetFromDownbeat(time, downbeats, 2), ms, `at ${time}`);
  assert.equal(offsetFromDownbeat(12, [], 2), null);
  assert.equal(offsetFromDownbeat(8.99, downbeats, 2), null, 'before the run');
});

test('a page-clock moment on the audio clock: the current time less the time since', () => {
  assert.equal(pageTimeOnAudioClock(5250, 5250, 9), 9);
  assert.equal(pageTimeOnAudioClock(5000, 5250, 9), 8.75);
});
