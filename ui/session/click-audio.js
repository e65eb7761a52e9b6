// The metronome's sound: the synthesis of one click on the page's audio clock.

import { audioTime, existingAudio, openAudio, prepareAudio } from './audio-context.js';
import { CLICK_LENGTH_S, clickSound } from './click-scheduler.js';
import { view } from './view-hooks.js';

export { audioTime, openAudio, prepareAudio };

/** One click starting at `time`; the volume slider is read now, when it is scheduled. */
export function playClick(time, isDownbeat) {
  const volume = view.readClickVolume() / 100;
  const { frequency, gain } = clickSound(isDownbeat, volume);
  const audioContext = existingAudio();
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
