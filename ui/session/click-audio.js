// The metronome's sound: one audio context for the document's life, and the synthesis of
// one click on its clock.

import { CLICK_LENGTH_S, clickSound } from './click-scheduler.js';

let audioContext = null;

/**
 * Creates the audio context at the first start, from the play button's press: an engine
 * lets a context run only when it is created from a user gesture.
 */
export function openAudio() {
  if (!audioContext) audioContext = new AudioContext();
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
