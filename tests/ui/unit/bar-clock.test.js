import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BarClock } from '../../../ui/session/bar-clock.js';

/**
 * Replays events on a clock and records, after each, the label and whether the chord
 * advanced. Events: 'start', 'down' (a counted downbeat), ['bars', n].
 */
function replay(barsPerChord, events) {
  const clock = new BarClock(barsPerChord);
  return events.map((event) => {
    let advanced = false;
    if (event === 'start') clock.restart();
    else if (event === 'down') advanced = clock.countDownbeat();
    else clock.choose(event[1]);
    return advanced ? `${clock.label}*` : clock.label;
  });
}

test('bar counting: labels after each event, * where the chord advances', () => {
  const cases = [
    // The first click already counts: Bar 2/2, and the start chord goes at the 2nd downbeat.
    [
      2,
      ['start', 'down', 'down', 'down', 'down'],
      ['Bar 1/2', 'Bar 2/2', 'Bar 1/2*', 'Bar 2/2', 'Bar 1/2*'],
    ],
    // One bar per chord: the chord changes at every downbeat, the first included.
    [1, ['start', 'down', 'down'], ['Bar 1/1', 'Bar 1/1*', 'Bar 1/1*']],
    // Choosing 4 while running: Bar 1/4 at once, replaced at the 4th downbeat after it.
    [
      2,
      ['start', 'down', ['bars', 4], 'down', 'down', 'down', 'down'],
      ['Bar 1/2', 'Bar 2/2', 'Bar 1/4', 'Bar 2/4', 'Bar 3/4', 'Bar 4/4', 'Bar 1/4*'],
    ],
    // A restart after some bars begins at Bar 1 again.
    [
      4,
      ['start', 'down', 'down', 'start', 'down'],
      ['Bar 1/4', 'Bar 2/4', 'Bar 3/4', 'Bar 1/4', 'Bar 2/4'],
    ],
  ];
  for (const [bars, events, expected] of cases) {
    assert.deepEqual(replay(bars, events), expected, JSON.stringify(events));
  }
});

test('bar dots: filled before the count, current at it', () => {
  const clock = new BarClock(8);
  for (let i = 0; i < 3; i += 1) clock.countDownbeat();
  assert.deepEqual(clock.dotStates(), ['filled', 'filled', 'filled', 'current', '', '', '', '']);
  clock.choose(1);
  assert.deepEqual(clock.dotStates(), ['current']);
});
