// "Sound for my playing" in the real window: keys from a keyboard on a real MIDI system (the
// JACK server and the project's JACK sender) start the piano's samples on the real audio
// output, and the sustain pedal holds them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { profileFor } from './harness.js';
import {
  deliver,
  deliverChord,
  launchWithKeyboard,
  recordMidiMessages,
  startMidiSystem,
} from './midi-system.js';

// Every sample source the page starts, with its rate, start and stop times and the audio
// clock when it was started.
const PROBE_STARTS = `
  window.__started = [];
  const { start, stop } = AudioBufferSourceNode.prototype;
  AudioBufferSourceNode.prototype.start = function (time, ...rest) {
    this.__entry = { rate: this.playbackRate.value, time, now: this.context.currentTime,
      frames: this.buffer?.length ?? 0, state: this.context.state, stop: null };
    __started.push(this.__entry);
    return start.call(this, time, ...rest);
  };
  AudioBufferSourceNode.prototype.stop = function (time, ...rest) {
    if (this.__entry) this.__entry.stop = time;
    return stop.call(this, time, ...rest);
  };`;

let system;
let app;
let keyboard;

before(async () => {
  system = await launchWithKeyboard('sound-keys');
  ({ app, keyboard } = system);
  await app.execute(PROBE_STARTS);
});

after(() => system?.stop());

const started = () => app.execute('return __started');
const decodedSamples = (on = app) =>
  on.executeAsync(`
    const done = arguments[arguments.length - 1];
    import('/session/piano.js').then((m) => done(m.preparedSampler().decoded.size));`);

test('turned on with a click, every key sent starts its sample at once on the running audio clock; the pedal holds them', async () => {
  // Silent while off: the keys are shown only.
  await deliverChord(app, keyboard, 0x90, [60], 100);
  await deliverChord(app, keyboard, 0x80, [60], 0);
  assert.deepEqual(await started(), []);

  await app.clickElement(await app.findElement('#playSound'));
  assert.equal(await app.waitFor(decodedSamples, (n) => n === 30, 30000), 30, 'all decoded');

  // C4, E4 and G4: E and G play the samples of D♯4 and F♯4 a semitone up.
  await deliverChord(app, keyboard, 0x90, [60, 64, 67], 100);
  const played = await app.waitFor(started, (list) => list?.length === 3, 5000);
  const up = 2 ** (1 / 12);
  assert.deepEqual(
    played.map((p) => p.rate.toFixed(6)).sort(),
    [1, up, up].map((r) => r.toFixed(6)).sort(),
  );
  for (const entry of played) {
    assert.equal(entry.state, 'running');
    // The clock may move on between the page's reading and this one.
    assert.ok(entry.now - entry.time >= 0 && entry.now - entry.time < 0.05, 'at once');
    assert.ok(entry.frames > 48000, 'a decoded sample of the real piano');
    assert.equal(entry.stop, null, 'sounding while held');
  }

  // Pedal down, keys up: the sounds go on while the held notes follow the keys.
  await deliver(app, keyboard, 0xb0, 64, 127);
  await deliverChord(app, keyboard, 0x80, [60, 64, 67], 0);
  assert.equal(await app.execute('return _midi.currentPressedNotes.size'), 0);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(
    (await started()).map((entry) => entry.stop),
    [null, null, null],
    'held by the pedal',
  );
  // Pedal up: each fades out and stops shortly after.
  await deliver(app, keyboard, 0xb0, 64, 0);
  const ended = await app.waitFor(started, (list) => list?.every((entry) => entry.stop !== null));
  for (const entry of ended) {
    assert.ok(entry.stop > entry.time && entry.stop - entry.time < 5, 'a short fade, no cut');
  }

  // A chord of every octave: each key starts a buffer.
  const wide = [36, 43, 50, 57, 71, 78, 85, 92];
  await deliverChord(app, keyboard, 0x90, wide, 80);
  const all = await app.waitFor(started, (list) => list?.length === 3 + wide.length, 5000);
  assert.equal(all.length, 3 + wide.length);
  await deliverChord(app, keyboard, 0x80, wide, 0);
});

test('stored on from an earlier run, keys are silent until the first click lets the audio run', async (t) => {
  // One program at a time: the first test's is done with.
  await system?.stop();
  system = undefined;
  const midi = await startMidiSystem(t);
  const profile = await profileFor(t);
  Object.assign(profile.env, midi.env);
  const chordDrawn = (on) =>
    on.waitFor(() => on.execute('return !!document.querySelector("#output svg")'), Boolean);
  let again = await profile.launch();
  await chordDrawn(again);
  await again.execute('localStorage.setItem("kv-play-sound", "on")');
  await again.quit();

  again = await profile.launch();
  await chordDrawn(again);
  const keys = await midi.sender('sound-again');
  await again.waitFor(
    () => again.execute('return midiDot.classList.contains("connected")'),
    Boolean,
    15000,
  );
  assert.equal(await recordMidiMessages(again), true);
  await again.execute(PROBE_STARTS);
  assert.equal(await again.execute('return playSound.checked'), true);
  assert.equal(
    await again.waitFor(
      () => decodedSamples(again),
      (n) => n === 30,
      30000,
    ),
    30,
  );

  await deliverChord(again, keys, 0x90, [60], 100);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await again.execute('return __started'), [], 'no audio before a press');

  await again.clickElement(await again.findElement('#chordName'));
  await deliverChord(again, keys, 0x90, [64], 100);
  const played = await again.waitFor(
    () => again.execute('return __started'),
    (list) => list?.length === 1,
    5000,
  );
  assert.equal(played.length, 1);
  assert.equal(played[0].state, 'running');
});
