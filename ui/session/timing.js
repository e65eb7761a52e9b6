// How far from the metronome's downbeat a chord was completed, on the audio clock.

/** Within this many milliseconds either way a chord counts as on the beat. */
export const ON_THE_BEAT_MS = 30;

/**
 * Milliseconds from the nearest downbeat to `time` (seconds on the audio clock), rounded;
 * negative when early. `downbeats` are the downbeat times scheduled so far (ascending);
 * those not yet scheduled follow a bar apart after the last. Halfway between two downbeats
 * counts as late for the earlier one. Null without downbeats, and more than half a bar
 * before the first one (no downbeat of this run is near).
 */
export function offsetFromDownbeat(time, downbeats, barLengthS) {
  if (!downbeats.length || time < downbeats[0] - barLengthS / 2) return null;
  const last = downbeats.at(-1);
  const barsAfterLast = Math.max(0, Math.ceil((time - last) / barLengthS - 0.5));
  const candidates = [...downbeats, last + barsAfterLast * barLengthS];
  let nearest = candidates[0];
  for (const downbeat of candidates) {
    if (Math.abs(time - downbeat) < Math.abs(time - nearest)) nearest = downbeat;
  }
  return Math.round((time - nearest) * 1000);
}

/** The text shown for an offset: `onTheBeat` within ±30 ms, else "+120 ms" or "−40 ms". */
export function offsetText(offsetMs, onTheBeat) {
  if (Math.abs(offsetMs) <= ON_THE_BEAT_MS) return onTheBeat;
  return offsetMs > 0 ? `+${offsetMs} ms` : `\u2212${-offsetMs} ms`;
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
