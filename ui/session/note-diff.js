// What was wrong with the keys held, against the notes the chord asks for.

/**
 * `missing`: expected notes not held; `extra`: held notes not expected, both ascending.
 * `displaced`: an extra note with the pitch class of a missing one, paired with it as
 * { held, expected } (the nearest such missing note); the right key in the wrong octave.
 */
export function diffHeld(expected, held) {
  const missing = [...expected].filter((note) => !held.has(note)).sort((a, b) => a - b);
  const extra = [...held].filter((note) => !expected.has(note)).sort((a, b) => a - b);
  const unpaired = [...missing];
  const displaced = [];
  for (const note of extra) {
    const candidates = unpaired.filter((m) => (m - note) % 12 === 0);
    if (!candidates.length) continue;
    const nearest = candidates.reduce((a, b) => (Math.abs(b - note) < Math.abs(a - note) ? b : a));
    unpaired.splice(unpaired.indexOf(nearest), 1);
    displaced.push({ held: note, expected: nearest });
  }
  return { missing, extra, displaced };
}
