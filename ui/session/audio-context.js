// The page's one audio context, shared by the metronome and the piano so both run on
// one clock (a chord's timing is measured against the clicks).

import { pageTimeOnAudioClock } from './timing.js';

let audioContext = null;

/**
 * Creates the context at the first use, from a user's press: an engine lets a context run
 * only when it is created from a user gesture. A suspended one is resumed.
 */
export function openAudio() {
  if (!audioContext) audioContext = new AudioContext();
  if (audioContext.state === 'suspended') audioContext.resume();
  return audioContext;
}

/** The context if one has been opened, else null. */
export function existingAudio() {
  return audioContext;
}

/**
 * A moment of the page's clock (performance.now() milliseconds, such as a MIDI message's
 * arrival) on the audio clock: the current time less the time since.
 */
export function pageTimeToAudio(pageMs) {
  return pageTimeOnAudioClock(pageMs, performance.now(), audioContext.currentTime);
}

/** The audio clock, in seconds. */
export function audioTime() {
  return audioContext.currentTime;
}
