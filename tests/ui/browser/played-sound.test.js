// "Sound for my playing": keys from a MIDI keyboard heard on the sampled piano, recorded by an
// audio stand-in.
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { velocityGain } from '../../../ui/session/played-sound.js';
import { recordingAudio } from './audio-stand-in.js';
import { blurFocus, setUpBrowser } from './harness.js';
import { webMidiStandIn } from './midi-stand-ins.js';

const PIANO_DIR = fileURLToPath(new URL('../../../build/vendor/piano/', import.meta.url));
const sampleBytes = (note) => statSync(path.join(PIANO_DIR, `${note}.ogg`)).size;
const RELEASE_S = 0.15;

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

async function open(storage, { suspended = false } = {}) {
  const page = await env.open({
    storage,
    // The stand-ins go in as text: init scripts run in the page, not here.
    initScript: ({ audio, midi, options }) => {
      new Function('options', `(${audio})(options)`)(options);
      new Function(`(${midi})({ names: ['Keys'] })`)();
    },
    initArg: {
      audio: recordingAudio.toString(),
      midi: webMidiStandIn.toString(),
      options: { suspended },
    },
  });
  await page.waitForFunction(() => midiDot.classList.contains('connected'));
  return page;
}

const send = (page, ...messages) =>
  page.evaluate((list) => list.forEach((bytes) => __webMidi.send(0, bytes)), messages);

// Every source started, with the gain it plays through and that gain's automation.
const sources = (page) =>
  page.evaluate(() =>
    __audio.sources.map((s) => ({
      bytes: s.buffer.bytes,
      rate: s.playbackRate.value,
      start: s.startTime,
      stop: s.stopTime,
      gain: s.to.gain.value,
      events: s.to.gain.events.map((e) => [...e]),
      volume: s.to.to.gain.value,
      heard: s.to.to.to === __audio.destination,
    })),
  );

// The engines' powers may differ in the last bit.
const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 1e-12, `${what}: ${actual}, expected ${expected}`);

const allDecoded = (page) => page.waitForFunction(() => __audio.decoded === 30);
const audioNow = (page) => page.evaluate(() => __audio.context.currentTime);

/** The fade of a source that ended: [level pinned, from, silent at], checked to stop there. */
function fade(source) {
  const [cancel, set, ramp] = source.events;
  assert.equal(cancel[0], 'cancel');
  assert.equal(set[0], 'set');
  assert.deepEqual([ramp[0], ramp[1]], ['ramp', 0], 'a ramp to silence');
  assert.equal(source.stop, ramp[2], 'stopped once silent');
  return [set[1], set[2], ramp[2]];
}

describe('sound for my playing', () => {
  test('off at first: keys are shown but silent; turned on, every sample decodes at once, the choice is stored and keys sound', async () => {
    const page = await open();
    assert.equal(await page.evaluate(() => playSound.checked), false);
    await send(page, [0x90, 60, 100]);
    await page.waitForFunction(() => _midi.currentPressedNotes.has(60));
    await page.waitForTimeout(200);
    assert.deepEqual([await sources(page), await page.evaluate(() => __audio.decoded)], [[], 0]);
    await send(page, [0x80, 60, 0]);

    await page.click('#playSound');
    await blurFocus(page);
    await allDecoded(page);
    assert.equal(await page.evaluate(() => localStorage.getItem('kv-play-sound')), 'on');
    const before = await audioNow(page);
    await send(page, [0x90, 62, 100]);
    const [played] = await sources(page);
    const after = await audioNow(page);
    assert.equal(played.bytes, sampleBytes(63), "E♭4's sample");
    assert.ok(Math.abs(played.rate - 2 ** (-1 / 12)) < 1e-12, 'a semitone down');
    assert.ok(played.start >= before && played.start <= after, 'started at once');
    near(played.gain, velocityGain(100), 'velocity 100');
    assert.deepEqual([played.volume, played.heard], [0.8, true], 'through the piano volume');
    assert.deepEqual(played.events, [], 'rings while held');
  });

  test('stored on: velocities set the gains, a key let go fades, and the pedal holds only the sound', async () => {
    const page = await open({ 'kv-play-sound': 'on' });
    assert.equal(await page.evaluate(() => playSound.checked), true);
    await allDecoded(page);
    // Any channel; the second key at the softest velocity.
    await send(page, [0x90, 48, 127], [0x91, 64, 1], [0x90, 67, 64]);
    let played = await sources(page);
    assert.deepEqual(
      played.map((s) => s.bytes),
      [sampleBytes(48), sampleBytes(63), sampleBytes(66)],
    );
    [127, 1, 64].forEach((velocity, i) => near(played[i].gain, velocityGain(velocity), velocity));
    assert.ok(Math.abs(played[1].gain / played[0].gain - 10 ** (-30 / 20)) < 1e-12, '30 dB');

    // 67 let go without the pedal fades; then the pedal down holds 48 and 64 (a note on of
    // velocity 0 is a release too).
    await send(page, [0x80, 67, 64], [0xb0, 64, 127], [0x80, 48, 0], [0x90, 64, 0]);
    played = await sources(page);
    const [level, from, silent] = fade(played[2]);
    near(level, velocityGain(64), 'pinned at its level');
    assert.ok(Math.abs(silent - from - RELEASE_S) < 1e-9);
    assert.deepEqual([played[0].events, played[1].events], [[], []], 'held by the pedal');
    assert.deepEqual(await page.evaluate(() => [..._midi.currentPressedNotes]), [], 'keys up');
    assert.equal(await page.evaluate(() => liveOutput.querySelectorAll('.vf-notehead').length), 0);

    const pedalUp = await audioNow(page);
    await send(page, [0xb0, 64, 0]);
    played = await sources(page);
    for (const source of played.slice(0, 2)) {
      const [pinned, start, end] = fade(source);
      assert.equal(pinned, source.gain);
      assert.ok(start >= pedalUp && Math.abs(end - start - RELEASE_S) < 1e-9);
    }
  });

  test('the piano volume and the chord played with H share the output with the keys', async () => {
    const page = await open({ 'kv-play-sound': 'on', 'kv-piano-volume': '30' });
    await allDecoded(page);
    await send(page, [0x90, 60, 90]);
    await page.$eval('#pianoVolume', (slider) => {
      slider.value = '55';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.keyboard.press('h');
    await page.waitForFunction(() => __audio.sources.length === 6);
    const shared = await page.evaluate(() => {
      const outputs = new Set(__audio.sources.map((s) => s.to.to));
      return [outputs.size, [...outputs][0].gain.value];
    });
    assert.deepEqual(shared, [1, 0.55]);
    // The chord starting does not cut the key still held.
    assert.deepEqual((await sources(page))[0].events, []);
  });

  test('a key struck before its sample is decoded starts once it is, if still down', async () => {
    const page = await open();
    await page.evaluate(() => {
      __audio.holdDecoding = true;
    });
    await page.click('#playSound');
    await send(page, [0x90, 60, 90], [0x90, 72, 90], [0x80, 72, 0]);
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => __audio.sources.length), 0);
    await page.evaluate(() => __audio.finishDecoding());
    await allDecoded(page);
    await page.waitForFunction(() => __audio.sources.length > 0);
    await page.waitForTimeout(100);
    const played = await sources(page);
    assert.deepEqual(
      played.map((s) => [s.bytes, s.events]),
      [[sampleBytes(60), []]],
      'the key let go meanwhile stays silent',
    );
  });

  test('stored on from an earlier run, the audio waits for a press; a key while it cannot run is not kept for later', async () => {
    const page = await open({ 'kv-play-sound': 'on' }, { suspended: true });
    await allDecoded(page);
    assert.deepEqual(await page.evaluate(() => [__audio.context.state, __audio.resumes]), [
      'suspended',
      0,
    ]);
    // Any press will do, here one on the chord's name.
    await page.click('#chordName');
    assert.deepEqual(await page.evaluate(() => [__audio.context.state, __audio.resumes]), [
      'running',
      1,
    ]);
    await send(page, [0x90, 60, 90]);
    assert.equal((await sources(page)).length, 1);

    // The test's own calls count as presses to Chromium, so the first key opens the audio;
    // it is not scheduled on the clock that stood still, which would sound later in a burst.
    const other = await open({ 'kv-play-sound': 'on' }, { suspended: true });
    await allDecoded(other);
    await send(other, [0x90, 60, 90]);
    assert.deepEqual(await other.evaluate(() => [__audio.sources.length, __audio.resumes]), [0, 1]);
    await send(other, [0x90, 64, 90]);
    assert.equal((await sources(other)).length, 1);
  });

  test('turned off, what sounds fades and further keys are silent', async () => {
    const page = await open({ 'kv-play-sound': 'on' });
    await allDecoded(page);
    await send(page, [0x90, 60, 90], [0xb0, 64, 127], [0x90, 72, 90], [0x80, 72, 0]);
    await page.click('#playSound');
    let played = await sources(page);
    assert.equal(played.length, 2);
    for (const source of played) fade(source);
    await send(page, [0x90, 65, 90], [0xb0, 64, 0]);
    await page.waitForFunction(() => _midi.currentPressedNotes.has(65));
    await page.waitForTimeout(100);
    played = await sources(page);
    assert.equal(played.length, 2);
    assert.ok(
      played.every((s) => s.events.length === 3),
      'faded once',
    );
    assert.equal(await page.evaluate(() => localStorage.getItem('kv-play-sound')), 'off');
  });
});
