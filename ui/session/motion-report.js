// What the line under a correct verdict says about voice leading: how far the player's
// hands moved from the chord before, the move that tells most (a guide tone resolving
// first), and the least the chosen voicing type could have moved.

import { describeMotion, smoothestVariant } from '../theory/voice-leading.js';
import { NOTE_MAP } from '../theory/notes.js';

// The interval of each degree unaltered; the 3rd and 7th are named plainly whatever their
// size (the 3rd of a minor chord is its 3rd), the others with the sign that alters them.
const PLAIN_INTERVALS = Object.freeze({ 1: 0, 2: 2, 4: 5, 5: 7, 6: 9, 9: 2, 11: 5, 13: 9 });
const SIGNS = Object.freeze({ '-1': '♭', 0: '', 1: '♯' });
// A tone the chord's own tones do not include (an optional 9th under "Any voicing"), named
// by its distance from the root.
const DEGREE_OF_INTERVAL = Object.freeze([
  [1, 0],
  [9, 1],
  [9, 2],
  [9, 3],
  [3, 4],
  [11, 5],
  [11, 6],
  [5, 7],
  [13, 8],
  [13, 9],
  [7, 10],
  [7, 11],
]);

/** { degree, sign } of a tone: degree 1 is the root, sign '♭', '♯' or ''. */
export function degreeName(degree, interval) {
  if (degree === 3 || degree === 7) return Object.freeze({ degree, sign: '' });
  const difference = ((((interval - PLAIN_INTERVALS[degree]) % 12) + 18) % 12) - 6;
  return Object.freeze({ degree, sign: SIGNS[difference] ?? '' });
}

function nameOf(note, degree, interval, root) {
  if (degree !== null) return degreeName(degree, interval);
  const [fallback, plain] = DEGREE_OF_INTERVAL[(((note - NOTE_MAP[root]) % 12) + 12) % 12];
  return degreeName(fallback, plain);
}

/**
 * The motion from `fromNotes` (the chord before, { root, quality } in `fromChord`) to the
 * notes played for `toChord`: { semitones, smallest, lead }, `smallest` the least motion of
 * the type's placements (or the player's own, where that was less), `lead` the notable move
 * as { from, to, falls } (from and to as degreeName gives them) or null when no voice moved.
 */
export function motionReport(type, fromNotes, playedNotes, fromChord, toChord) {
  const { semitones, notable } = describeMotion(fromNotes, playedNotes, fromChord, toChord);
  const typeBest = smoothestVariant(type, fromNotes, toChord.root, toChord.quality).motion;
  const move = notable[0];
  const lead = move
    ? Object.freeze({
        from: nameOf(move.from, move.fromDegree, move.fromInterval, fromChord.root),
        to: nameOf(move.to, move.toDegree, move.toInterval, toChord.root),
        falls: move.semitones < 0,
      })
    : null;
  return Object.freeze({ semitones, smallest: Math.min(typeBest, semitones), lead });
}
