// How far from the metronome's downbeat a chord was completed, on the audio clock.

/** Within this many milliseconds either way a chord counts as on the beat. */
export const ON_THE_BEAT_MS = 30;

/**
 * Milliseconds from the nearest downbeat to `time` (seconds on the audio clock), rounded;
 * negative when early. `downbeats` are the downbeat times scheduled so far (ascending);
 * the next one, not yet scheduled, falls a bar after the last. Null without downbeats.
 */
export function offsetFromDownbeat(time, downbeats, barLengthS) {
  if (!downbeats.length) return null;
  const candidates = [...downbeats, downbeats.at(-1) + barLengthS];
  let nearest = candidates[0];
  for (const downbeat of candidates) {
    // Halfway between two downbeats counts as late for the earlier one.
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
 * A moment on the page's clock (`performance.now()` milliseconds) on the audio clock.
 * `outputTimestamp` (from getOutputTimestamp) pairs the two clocks at the speaker, so the
 * moment is placed against what the player hears; without a usable one the context's
 * current time stands in (`currentTime`, read when the message arrived).
 */
export function pageTimeOnAudioClock(pageMs, outputTimestamp, currentTime) {
  const { contextTime, performanceTime } = outputTimestamp ?? {};
  if (!(performanceTime > 0) || !Number.isFinite(contextTime)) return currentTime;
  return contextTime + (pageMs - performanceTime) / 1000;
}
