// What the live staff marks after "Try again", for either judging rule: the notes missing
// (drawn muted) and the held notes that should not be there (drawn red).

/**
 * Marks from a verdict of voicing-judge.js. Exact judging names notes; "Any voicing" names
 * missing pitch classes, each drawn where the voicing shown has it, else at its lowest
 * above the lowest key held (as near the hands as it can be written).
 * Returns { missing, extra, displaced }, sets of note numbers.
 */
export function marksOf(result, heldNotes, shownNotes) {
  if (result.displaced)
    return {
      missing: new Set(result.missing),
      extra: new Set(result.extra),
      displaced: new Set(result.displaced.map((d) => d.held)),
    };
  const lowest = Math.min(...heldNotes);
  const place = (pitchClass) =>
    [...shownNotes].find((note) => note % 12 === pitchClass) ??
    lowest + ((((pitchClass - lowest) % 12) + 12) % 12);
  return {
    missing: new Set(result.missing.map(place)),
    extra: new Set(result.extra),
    displaced: new Set(),
  };
}
