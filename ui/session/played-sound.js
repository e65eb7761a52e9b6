// The voices of the player's own playing on the sampled piano: each key struck starts its
// nearest sample at once, a key let go fades, the sustain pedal keeps released keys sounding
// until it lifts. The context, the output and the decoded samples are handed in, so tests can
// record what is scheduled.
//
// Velocity to gain: even steps in decibels, 30 dB from the hardest blow (127, at PEAK_GAIN)
// down to the softest (1). Heard loudness follows decibels, so a player's touch maps evenly
// onto it, as on an acoustic piano; a plain linear curve crowds all soft playing into
// near-silence and a square law spans over 80 dB.

import { nearestSample } from './piano-samples.js';

/** The level of a key struck as hard as MIDI allows: one note as loud as a chord's bass. */
export const PEAK_GAIN = 0.5;
/** How far the softest key lies below the hardest. */
export const VELOCITY_RANGE_DB = 30;
/** A key let go fades over this long, as a damper stops a string, without a click. */
export const NOTE_RELEASE_S = 0.15;
/** A voice that makes way (its key struck again, or the oldest stolen) fades this quickly. */
export const QUICK_FADE_S = 0.015;
/** Voices sounding at once; a further key takes the oldest one's place. */
export const MAX_VOICES = 32;
/** Controller 64, the sustain pedal: down from this value on. */
export const SUSTAIN_CONTROLLER = 64;
export const PEDAL_DOWN_FROM = 64;

/** The gain of a key struck with `velocity` (1–127; values outside are clamped). */
export function velocityGain(velocity) {
  const clamped = Math.min(127, Math.max(1, velocity));
  return PEAK_GAIN * 10 ** ((-VELOCITY_RANGE_DB * (127 - clamped)) / 126 / 20);
}

export class PlayedVoices {
  /**
   * `context`: an AudioContext (or a stand-in); `output`: the node every voice plays into
   * (the piano's volume); `bufferOf(sample)`: the decoded sample of a sampled note, or
   * undefined while it is not decoded.
   */
  constructor({ context, output, bufferOf }) {
    this.context = context;
    this.output = output;
    this.bufferOf = bufferOf;
    // Sounding voices, oldest first: { note, source, level, gain, keyDown }.
    this.voices = [];
    this.pedalDown = false;
  }

  /**
   * Starts `note` now. Answers false when its sample is not decoded yet (nothing sounds).
   * A note still ringing from an earlier strike makes way first.
   */
  noteOn(note, velocity) {
    const { sample, rate } = nearestSample(note);
    const buffer = this.bufferOf(sample);
    if (!buffer) return false;
    const now = this.context.currentTime;
    for (const voice of this.voices.filter((v) => v.note === note))
      this.end(voice, now, QUICK_FADE_S);
    while (this.voices.length >= MAX_VOICES) this.end(this.voices[0], now, QUICK_FADE_S);

    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.playbackRate.value = rate;
    const level = this.context.createGain();
    const gain = velocityGain(velocity);
    level.gain.value = gain;
    source.connect(level);
    level.connect(this.output);
    const voice = { note, source, level, gain, keyDown: true };
    // A sample that runs out by itself frees its voice.
    source.onended = () => this.forget(voice);
    source.start(now);
    this.voices.push(voice);
    return true;
  }

  /** The key of `note` comes up: its sound fades, unless the pedal holds it. */
  noteOff(note) {
    const now = this.context.currentTime;
    for (const voice of this.voices.filter((v) => v.note === note && v.keyDown)) {
      voice.keyDown = false;
      if (!this.pedalDown) this.end(voice, now, NOTE_RELEASE_S);
    }
  }

  /** A controller change; only the sustain pedal matters to the sound. */
  control(controller, value) {
    if (controller !== SUSTAIN_CONTROLLER) return;
    const down = value >= PEDAL_DOWN_FROM;
    if (down === this.pedalDown) return;
    this.pedalDown = down;
    if (down) return;
    const now = this.context.currentTime;
    for (const voice of this.voices.filter((v) => !v.keyDown)) this.end(voice, now, NOTE_RELEASE_S);
  }

  /** Every voice fades out; the pedal stays as it is. */
  releaseAll() {
    const now = this.context.currentTime;
    for (const voice of [...this.voices]) this.end(voice, now, NOTE_RELEASE_S);
  }

  /** Fades `voice` from `time` to silence over `seconds`, then stops it. */
  end(voice, time, seconds) {
    this.forget(voice);
    const { gain } = voice.level;
    gain.cancelScheduledValues(time);
    // A ramp runs from the last value set: pin it at the level the voice has now.
    gain.setValueAtTime(voice.gain, time);
    gain.linearRampToValueAtTime(0, time + seconds);
    voice.source.stop(time + seconds);
  }

  forget(voice) {
    const index = this.voices.indexOf(voice);
    if (index >= 0) this.voices.splice(index, 1);
  }
}
