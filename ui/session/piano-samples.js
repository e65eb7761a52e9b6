// Which recorded piano note plays a MIDI note, and how fast. The recording has a sample
// every minor third from A0 (21) to C8 (108), so no note is more than a semitone from one.

export const LOWEST_SAMPLE = 21;
export const HIGHEST_SAMPLE = 108;
export const SAMPLE_SPACING = 3;

/** The sampled MIDI notes, ascending. */
export const SAMPLE_NOTES = Object.freeze(
  Array.from(
    { length: (HIGHEST_SAMPLE - LOWEST_SAMPLE) / SAMPLE_SPACING + 1 },
    (_, i) => LOWEST_SAMPLE + i * SAMPLE_SPACING,
  ),
);

/** Where the sample of `note` is served. */
export function sampleUrl(note) {
  return `/vendor/piano/${note}.ogg`;
}

/**
 * The sample to play for `note` and its playback rate. Notes beyond the recorded range
 * take the end sample, stretched further.
 */
export function nearestSample(note) {
  const clamped = Math.min(HIGHEST_SAMPLE, Math.max(LOWEST_SAMPLE, note));
  const steps = Math.round((clamped - LOWEST_SAMPLE) / SAMPLE_SPACING);
  const sample = LOWEST_SAMPLE + steps * SAMPLE_SPACING;
  return { sample, rate: 2 ** ((note - sample) / 12) };
}

/** The bass sounds first, the upper notes together this long after it. */
export const UPPER_NOTES_AFTER_S = 0.35;

/**
 * The notes of a voicing as they are played from `start` on the audio clock: the lowest
 * note first, then all the others at once. Each entry: { note, sample, rate, time }.
 */
export function voicingPlan(notes, start) {
  const ascending = [...notes].sort((a, b) => a - b);
  return ascending.map((note, index) => ({
    note,
    ...nearestSample(note),
    time: index === 0 ? start : start + UPPER_NOTES_AFTER_S,
  }));
}
