// The sampled piano: decodes the recorded notes on first use and plays voicings from them
// on an audio context. The context and the loading of a sample's bytes are handed in, so
// tests can record what it schedules.

import { SAMPLE_NOTES, sampleUrl, voicingPlan } from './piano-samples.js';

/** A note that makes way for the next chord fades over this long, so it never clicks. */
export const RELEASE_S = 0.1;
/** How long a chord rings before it fades by itself. */
export const RING_S = 2.5;
const BASS_GAIN = 0.5;
const UPPER_GAIN = 0.3;

export class Sampler {
  /**
   * `context`: an AudioContext (or a stand-in with the same methods); `loadBytes(url)`:
   * a promise of the file's bytes as an ArrayBuffer; `volume`: 0 to 1.
   */
  constructor({ context, loadBytes, volume = 1 }) {
    this.context = context;
    this.loadBytes = loadBytes;
    this.output = context.createGain();
    this.output.gain.value = volume;
    this.output.connect(context.destination);
    this.decoded = new Map();
    this.decoding = new Map();
    this.sounding = [];
  }

  setVolume(volume) {
    this.output.gain.value = volume;
  }

  /** The decoded sample of a sampled note, decoding it once. */
  buffer(sample) {
    if (!this.decoding.has(sample)) {
      const decoding = this.loadBytes(sampleUrl(sample))
        .then((bytes) => this.context.decodeAudioData(bytes))
        .then((buffer) => {
          this.decoded.set(sample, buffer);
          return buffer;
        });
      // A failed decode is tried again at the next use.
      decoding.catch(() => this.decoding.delete(sample));
      this.decoding.set(sample, decoding);
    }
    return this.decoding.get(sample);
  }

  /** Every sample decoded; resolves to the buffers by note. */
  async loadAll() {
    const buffers = await Promise.all(SAMPLE_NOTES.map((sample) => this.buffer(sample)));
    return new Map(SAMPLE_NOTES.map((sample, i) => [sample, buffers[i]]));
  }

  /**
   * Plays `notes` (MIDI numbers) as a voicing: at once when their samples are decoded,
   * else as soon as they are. Resolves to the plan played ({ note, sample, rate, time }).
   */
  async playVoicing(notes) {
    const wanted = [...notes];
    if (!wanted.length) return [];
    const samples = new Set(voicingPlan(wanted, 0).map((entry) => entry.sample));
    if (![...samples].every((sample) => this.decoded.has(sample))) {
      await Promise.all([...samples].map((sample) => this.buffer(sample)));
    }
    return this.schedule(voicingPlan(wanted, this.context.currentTime));
  }

  schedule(plan) {
    const start = plan[0].time;
    this.releaseAll(start);
    plan.forEach((entry, index) => {
      const source = this.context.createBufferSource();
      source.buffer = this.decoded.get(entry.sample);
      source.playbackRate.value = entry.rate;
      const level = this.context.createGain();
      level.gain.value = index === 0 ? BASS_GAIN : UPPER_GAIN;
      source.connect(level);
      level.connect(this.output);
      const voice = { source, level };
      source.start(entry.time);
      this.fade(voice, entry.time + RING_S);
      this.sounding.push(voice);
    });
    return plan;
  }

  /** Every note still sounding (or yet to start) fades from `time`. */
  releaseAll(time) {
    for (const voice of this.sounding) {
      voice.level.gain.cancelScheduledValues(time);
      this.fade(voice, time);
    }
    this.sounding = [];
  }

  fade(voice, time) {
    voice.level.gain.setTargetAtTime(0, time, RELEASE_S / 5);
    voice.source.stop(time + RELEASE_S);
  }
}
