import assert from 'node:assert/strict';
import { test } from 'node:test';
import { targetStaffShown } from '../../../ui/session/reveal.js';
import {
  nextDownbeat,
  offsetMs,
  offsetText,
  pageTimeOnAudioClock,
} from '../../../ui/session/timing.js';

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
    assert.equal(
      targetStaffShown({ symbolOnly, verdictGiven, revealKeyHeld }),
      shown,
      `${symbolOnly} ${verdictGiven} ${revealKeyHeld}`,
    );
  }
});

test('the offset texts around the ±30 ms boundary', () => {
  const texts = { onTheBeat: 'on the beat', late: 'late {ms} ms', early: 'early {ms} ms' };
  const cases = [
    [0, 'on the beat'],
    [30, 'on the beat'],
    [-30, 'on the beat'],
    [31, 'late 31 ms'],
    [-31, 'early 31 ms'],
    [120, 'late 120 ms'],
    [-40, 'early 40 ms'],
  ];
  for (const [ms, text] of cases) assert.equal(offsetText(ms, texts), text, `${ms} ms`);
});

test('the downbeat a chord shown between downbeats belongs to: the next one, scheduled or due', () => {
  // 120 BPM: a bar is 2 s; downbeats scheduled at 10 and 12.
  const downbeats = [10, 12];
  const cases = [
    [-Infinity, 10], // nothing heard yet: the first
    [9.5, 10],
    [10, 12], // heard at 10: the one after
    [11.99, 12],
    [12, 14], // not yet scheduled: a bar after the last
    [15.5, 16], // a stalled page: downbeats go on a bar apart
  ];
  for (const [time, downbeat] of cases)
    assert.equal(nextDownbeat(time, downbeats, 2), downbeat, `after ${time}`);
  assert.equal(nextDownbeat(12, [], 2), null);
  assert.equal(offsetMs(12.12, 12), 120);
  assert.equal(offsetMs(11.96, 12), -40);
});

test('a page-clock moment on the audio clock: the current time less the time since', () => {
  assert.equal(pageTimeOnAudioClock(5250, 5250, 9), 9);
  assert.equal(pageTimeOnAudioClock(5000, 5250, 9), 8.75);
});
