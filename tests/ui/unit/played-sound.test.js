import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SAMPLE_NOTES } from '../../../ui/session/piano-samples.js';
import {
  MAX_VOICES,
  NOTE_RELEASE_S,
  PEAK_GAIN,
  QUICK_FADE_S,
  PlayedVoices,
  velocityGain,
} from '../../../ui/session/played-sound.js';

const close = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual}, expected ${expected}`);

/**
 * An audio context that records every source (buffer, rate, start, stop), the gain node it
 * plays through (its value and every automation call) and where that node leads. Its clock is
 * set by the test. Only the samples in `decoded` have buffers.
 */
function recordingVoices({ decoded = [60, 63, 66, 69, 72, 48, 51, 36, 21, 108] } = {}) {
  const sources = [];
  const output = { name: 'piano volume' };
  const context = {
    currentTime: 5,
    createBufferSource() {
      const source = {
        playbackRate: { value: 1 },
        connect(to) {
          this.to = to;
        },
        start(time) {
          this.startTime = time;
          sources.push(this);
        },
        stop(time) {
          this.stopTime = time;
        },
      };
      return source;
    },
    createGain() {
      const events = [];
      const record =
        (name) =>
        (...args) =>
          events.push([name, ...args]);
      return {
        gain: {
          value: 1,
          events,
          cancelScheduledValues: record('cancel'),
          setValueAtTime: record('set'),
          linearRampToValueAtTime: record('ramp'),
        },
        connect(to) {
          this.to = to;
        },
      };
    },
  };
  const voices = new PlayedVoices({
    context,
    output,
    bufferOf: (sample) => (decoded.includes(sample) ? { sample } : undefined),
  });
  return { voices, context, sources, output };
}

// What happened to a source's level after it started: its fade as [from, start, end], or null.
function fadeOf(source) {
  const events = source.to.gain.events;
  if (!events.length) return null;
  const set = events.find((e) => e[0] === 'set');
  const ramp = events.find((e) => e[0] === 'ramp');
  assert.deepEqual(events[0], ['cancel', set[2]], 'earlier automation cancelled first');
  assert.equal(ramp[1], 0, 'fades to silence');
  assert.equal(source.stopTime, ramp[2], 'stops when silent, never before');
  return [set[1], set[2], ramp[2]];
}

test('velocity sets the gain evenly in decibels, 30 dB from the hardest to the softest key', () => {
  const db = (velocity) => 20 * Math.log10(velocityGain(velocity) / PEAK_GAIN);
  close(velocityGain(127), PEAK_GAIN, '127');
  close(db(1), -30, '1');
  close(db(64), -15, '64');
  close(db(100) - db(90), db(40) - db(30), 'even steps');
  // Out of range values are clamped, not extrapolated.
  assert.equal(velocityGain(0), velocityGain(1));
  assert.equal(velocityGain(200), velocityGain(127));
});

test('a key starts its nearest sample at once, at its rate and velocity, into the piano output', () => {
  const { voices, sources, output } = recordingVoices();
  const cases = [
    // note, sample, semitones from it
    [60, 60, 0],
    [61, 60, 1],
    [62, 63, -1],
    [20, 21, -1],
    [109, 108, 1],
  ];
  cases.forEach(([note], i) => assert.equal(voices.noteOn(note, 40 + i * 20), true));
  assert.equal(sources.length, cases.length);
  cases.forEach(([note, sample, semitones], i) => {
    const source = sources[i];
    assert.equal(source.buffer.sample, sample, `${note}'s sample`);
    close(source.playbackRate.value, 2 ** (semitones / 12), `${note}'s rate`);
    assert.equal(source.startTime, 5, `${note} starts now`);
    assert.equal(source.to.gain.value, velocityGain(40 + i * 20), `${note}'s gain`);
    assert.equal(source.to.to, output);
    assert.equal(fadeOf(source), null, `${note} rings while held`);
  });
});

test('a key whose sample is not decoded stays silent and says so', () => {
  const { voices, sources } = recordingVoices({ decoded: [60] });
  assert.equal(voices.noteOn(64, 100), false);
  assert.equal(sources.length, 0);
  voices.noteOff(64);
  assert.equal(voices.voices.length, 0);
});

test('a key let go fades out over the release; other keys ring on', () => {
  const { voices, context, sources } = recordingVoices();
  voices.noteOn(60, 127);
  voices.noteOn(64, 64);
  context.currentTime = 6.5;
  voices.noteOff(64);
  assert.deepEqual(fadeOf(sources[1]), [velocityGain(64), 6.5, 6.5 + NOTE_RELEASE_S]);
  assert.equal(fadeOf(sources[0]), null);
  // A second note-off for the same key changes nothing.
  voices.noteOff(64);
  assert.equal(sources[1].to.gain.events.length, 3);
});

test('the sustain pedal holds the sound of keys let go until it lifts', () => {
  const { voices, context, sources } = recordingVoices();
  voices.noteOn(60, 100);
  voices.control(64, 127);
  voices.noteOn(64, 100);
  voices.noteOff(60);
  voices.noteOff(64);
  // Other controllers, and the pedal moving while down, change nothing.
  voices.control(1, 0);
  voices.control(64, 64);
  voices.noteOn(67, 100);
  assert.deepEqual(sources.map(fadeOf), [null, null, null], 'held by the pedal');

  context.currentTime = 7;
  voices.control(64, 63);
  assert.deepEqual(fadeOf(sources[0]), [velocityGain(100), 7, 7 + NOTE_RELEASE_S]);
  assert.deepEqual(fadeOf(sources[1]), [velocityGain(100), 7, 7 + NOTE_RELEASE_S]);
  assert.equal(fadeOf(sources[2]), null, 'a key still down rings on');
  voices.noteOff(67);
  assert.deepEqual(fadeOf(sources[2]), [velocityGain(100), 7, 7 + NOTE_RELEASE_S]);
  assert.equal(voices.voices.length, 0);
});

test('a key struck again while it rings restarts: the old sound fades quickly as the new one starts', () => {
  const { voices, context, sources } = recordingVoices();
  voices.control(64, 127);
  voices.noteOn(60, 50);
  voices.noteOff(60);
  context.currentTime = 6;
  voices.noteOn(60, 110);
  assert.equal(sources.length, 2);
  assert.deepEqual(fadeOf(sources[0]), [velocityGain(50), 6, 6 + QUICK_FADE_S]);
  assert.equal(sources[1].startTime, 6);
  assert.equal(sources[1].to.gain.value, velocityGain(110));
  // The key let go now, the pedal lifted: only the new sound fades.
  voices.noteOff(60);
  voices.control(64, 0);
  assert.equal(sources[0].to.gain.events.length, 3, 'faded once only');
  assert.deepEqual(fadeOf(sources[1]), [velocityGain(110), 6, 6 + NOTE_RELEASE_S]);
});

test(`beyond ${MAX_VOICES} voices the oldest makes way with a quick fade`, () => {
  // Every key let go under the pedal still sounds, so each counts.
  const fresh = recordingVoices({ decoded: SAMPLE_NOTES });
  fresh.voices.control(64, 100);
  for (let note = 21; note < 21 + MAX_VOICES; note += 1) {
    fresh.voices.noteOn(note, 80);
    fresh.voices.noteOff(note);
  }
  fresh.context.currentTime = 9;
  fresh.voices.noteOn(60, 80);
  fresh.voices.noteOn(61, 80);
  assert.equal(fresh.voices.voices.length, MAX_VOICES);
  assert.deepEqual(fadeOf(fresh.sources[0]), [velocityGain(80), 9, 9 + QUICK_FADE_S], 'oldest');
  assert.deepEqual(fadeOf(fresh.sources[1]), [velocityGain(80), 9, 9 + QUICK_FADE_S], 'next');
  assert.ok(fresh.sources.slice(2).every((s) => fadeOf(s) === null));
});

test('a sample that runs out frees its voice; releasing all fades every voice and keeps the pedal', () => {
  const { voices, context, sources } = recordingVoices();
  voices.noteOn(60, 100);
  voices.noteOn(63, 100);
  sources[0].onended();
  assert.deepEqual(
    voices.voices.map((v) => v.note),
    [63],
  );
  voices.control(64, 127);
  voices.noteOn(66, 100);
  context.currentTime = 8;
  voices.releaseAll();
  assert.equal(fadeOf(sources[0]), null, 'ended by itself');
  assert.deepEqual(fadeOf(sources[1]), [velocityGain(100), 8, 8 + NOTE_RELEASE_S]);
  assert.deepEqual(fadeOf(sources[2]), [velocityGain(100), 8, 8 + NOTE_RELEASE_S]);
  assert.equal(voices.pedalDown, true);
});
