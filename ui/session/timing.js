// How far from its downbeat a chord was completed, on the audio clock.

/** Within this many milliseconds either way a chord counts as on the beat. */
export const ON_THE_BEAT_MS = 30;

/**
 * The first downbeat after `time` (seconds on the audio clock): among `downbeats` (the
 * downbeats scheduled so far, ascending), else a whole number of bars after the last one.
 * Null without downbeats.
 */
export function nextDownbeat(time, downbeats, barLengthS) {
  if (!downbeats.length) return null;
  const scheduled = downbeats.find((downbeat) => downbeat > time);
  if (scheduled !== undefined) return scheduled;
  const last = downbeats.at(-1);
  return last + Math.floor((time - last) / barLengthS + 1) * barLengthS;
}

/** Milliseconds from `downbeat` to `time` (seconds on the audio clock), rounded; negative when early. */
export const offsetMs = (time, downbeat) => Math.round((time - downbeat) * 1000);

/**
 * The text shown for an offset: `texts.onTheBeat` within ±30 ms, else `texts.late` or
 * `texts.early` with {ms} replaced by the milliseconds ("late 120 ms", "early 40 ms").
 */
export function offsetText(offset, texts) {
  if (Math.abs(offset) <= ON_THE_BEAT_MS) return texts.onTheBeat;
  return (offset > 0 ? texts.late : texts.early).replace('{ms}', String(Math.abs(offset)));
}

/**
 * A moment on the page's clock (`pageMs`, performance.now() milliseconds, such as a MIDI
 * message's arrival) on the audio clock, from the context's current time read at `nowMs`.
 * The current time, not getOutputTimestamp: in WebKitGTK the output timestamp stays behind
 * by seconds and jumps (bench/piano.mjs), while the current time follows the page's clock
 * within a few render quanta.
 */
export function pageTimeOnAudioClock(pageMs, nowMs, currentTime) {
  return currentTime - (nowMs - pageMs) / 1000;
}
