import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  ClickScheduler,
  LOOKAHEAD_S,
  TICK_INTERVAL_MS,
  clickSound,
  viewDelayMs,
} from '../../../ui/session/click-scheduler.js';

/** Runs the scheduler at every tick of a fake clock; tempo(t) gives the slider at time t. */
function run(start, seconds, tempo) {
  const scheduler = new ClickScheduler(start);
  const clicks = [];
  for (let now = start; now < start + seconds; now += TICK_INTERVAL_MS / 1000) {
    for (const click of scheduler.due(now, tempo(now))) clicks.push({ ...click, scheduledAt: now });
  }
  return clicks;
}

test('at a steady tempo clicks fall exactly 60/BPM apart, beats cycling from a downbeat', () => {
  for (const bpm of [120, 200]) {
    const clicks = run(10, 5, () => bpm);
    assert.equal(clicks[0].time, 10.05, 'first click 0.05 s after the start');
    clicks.forEach((click, n) => {
      assert.ok(Math.abs(click.time - (10.05 + (n * 60) / bpm)) < 1e-9, `${bpm} BPM click ${n}`);
      assert.equal(click.beat, n % 4);
      // Scheduled ahead, never more than the lookahead early.
      assert.ok(
        click.time >= click.scheduledAt - 1e-9 && click.time < click.scheduledAt + LOOKAHEAD_S,
      );
    });
    assert.equal(clicks.length, Math.ceil(((5 + 0.1 - 0.05) * bpm) / 60));
  }
});

test('a tempo change applies from the next beat interval scheduled', () => {
  // The slider moves from 120 to 60 BPM at 1.2 s. The click at 1.55 s was already 0.5 s
  // after its predecessor; it is scheduled under the new tempo, so the next gap is 1 s.
  const clicks = run(0, 3, (now) => (now < 1.2 ? 120 : 60));
  assert.deepEqual(
    clicks.map((c) => +c.time.toFixed(9)),
    [0.05, 0.55, 1.05, 1.55, 2.55],
  );
});

test('a stalled page gets every late click at its next tick, in order', () => {
  const scheduler = new ClickScheduler(0);
  assert.deepEqual(
    scheduler.due(0, 120).map((c) => c.time),
    [0.05],
  );
  const late = scheduler.due(2, 120);
  assert.deepEqual(
    late.map((c) => c.time),
    [0.55, 1.05, 1.55, 2.05],
  );
  assert.deepEqual(
    late.map((c) => c.beat),
    [1, 2, 3, 0],
  );
});

test('click sound and view delay', () => {
  assert.deepEqual(clickSound(true, 0.5), { frequency: 1000, gain: 0.15 });
  assert.deepEqual(clickSound(false, 0.5), { frequency: 700, gain: 0.075 });
  assert.deepEqual(clickSound(true, 0), { frequency: 1000, gain: 0 });
  assert.ok(Math.abs(viewDelayMs(1.5, 1.45) - 50) < 1e-9);
  assert.equal(viewDelayMs(1, 2), 0);
});
