// The metronome's sound: one audio context for the document's life, and the synthesis of
// one click on its clock.

import { CLICK_LENGTH_S, clickSound } from './click-scheduler.js';

let audioContext = null;

/**
 * Creates the audio context ahead of the first start, in idle time after the first chord:
 * the engine sets up its audio output then, which blocks the page for a few hundred
 * milliseconds, too long to sit between the play button's press and the first click. A
 * context created outside a user gesture stays suspended until the press resumes it.
 */
export function prepareAudio() {
  if (!audioContext) audioContext = new AudioContext();
}

/**
 * From the play button's press, the user gesture an engine needs to let a context run: the
 * context prepared earlier resumes (or one is created now if the page never was idle). The
 * suspended context's clock stands still until it runs, so the first click, scheduled from
 * its time now, still comes its lead-in after the press.
 */
export function openAudio() {
  prepareAudio();
  if (audioContext.state === 'suspended') audioContext.resume();
}

/** The audio clock, in seconds. */
export function audioTime() {
  return audioContext.currentTime;
}

/** One click starting at `time`; the volume slider is read now, when it is scheduled. */
export function playClick(time, isDownbeat) {
  const volume = Number.parseInt(document.getElementById('volSlider').value, 10) / 100;
  const { frequency, gain } = clickSound(isDownbeat, volume);
  const oscillator = audioContext.createOscillator();
  const amplifier = audioContext.createGain();
  oscillator.connect(amplifier);
  amplifier.connect(audioContext.destination);
  oscillator.frequency.value = frequency;
  amplifier.gain.value = gain;
  amplifier.gain.exponentialRampToValueAtTime(0.001, time + CLICK_LENGTH_S);
  oscillator.start(time);
  oscillator.stop(time + CLICK_LENGTH_S);
}
