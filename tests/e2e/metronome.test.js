// The metronome in the real engine: its audio context is made before the first press, and
// the press (a real click) lets its clock run.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { profileFor } from './harness.js';

test('the play button starts a metronome whose context was made before the press', async (t) => {
  const profile = await profileFor(t);
  const app = await profile.launch();
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  // The page makes its context once idle after the first chord; from here on, count any made.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await app.execute(`
    window.__made = 0;
    window.__beats = [];
    window.AudioContext = new Proxy(AudioContext, {
      construct(target, args) { window.__made += 1; return Reflect.construct(target, args); },
    });
    new MutationObserver(() => {
      const lit = document.querySelector('.beat-dot.active');
      if (lit) window.__beats.push(lit.id);
    }).observe(document.querySelector('.beat-bar'), { subtree: true, attributes: true });`);
  await app.clickElement(await app.findElement('#playBtn'));
  // Beats after the first come only while the audio clock runs.
  const beats = await app.waitFor(
    () => app.execute('return window.__beats'),
    (seen) => seen?.includes('beat2'),
    15000,
  );
  assert.deepEqual(beats.slice(0, 3), ['beat0', 'beat1', 'beat2']);
  assert.equal(await app.execute('return window.__made'), 0, 'no context made at the press');
  await app.clickElement(await app.findElement('#playBtn'));
});
