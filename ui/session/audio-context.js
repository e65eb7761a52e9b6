// The page's one audio context, shared by the metronome and the piano so both run on
// one clock (a chord's timing is measured against the clicks).

import { pageTimeOnAudioClock } from './timing.js';

let audioContext = null;
// Whether a press has opened the context: one prepared ahead stays suspended until then.
let opened = false;
// The resume asked for and not yet done: one press may open the context twice (button down,
// then its click), and the engine is asked once.
let resuming = null;

/**
 * Creates the context ahead of the first press, in idle time after the first chord: the
 * engine sets up its audio output then, which blocks the page for a few hundred
 * milliseconds, too long to sit between a press and its first sound. A context created
 * outside a user gesture stays suspended until a press resumes it.
 */
export function prepareAudio() {
  if (!audioContext) audioContext = new AudioContext();
  return audioContext;
}

/**
 * From a user's press (an engine lets a context run only from a user gesture): the context
 * prepared earlier resumes, or one is created now if the page never was idle. A suspended
 * context's clock stands still until it runs, so what is scheduled from its time now still
 * comes its lead-in after the press.
 */
export function openAudio() {
  prepareAudio();
  opened = true;
  if (audioContext.state === 'suspended' && !resuming) {
    resuming = Promise.resolve(audioContext.resume())
      .catch((error) => console.error('Audio output:', error))
      .finally(() => {
        resuming = null;
      });
  }
  return audioContext;
}

/** The context once a press has opened it, else null. */
export function existingAudio() {
  return opened ? audioContext : null;
}

/**
 * A moment of the page's clock (performance.now() milliseconds, such as a MIDI message's
 * arrival) on the audio clock: the current time less the time since.
 */
export function pageTimeToAudio(pageMs) {
  return pageTimeOnAudioClock(pageMs, performance.now(), audioContext.currentTime);
}

/** A moment of the audio clock (seconds) on the page's clock (ms): the inverse of the above. */
export function audioTimeToPage(seconds) {
  return performance.now() - (audioContext.currentTime - seconds) * 1000;
}

/** The audio clock, in seconds. */
export function audioTime() {
  return audioContext.currentTime;
}
