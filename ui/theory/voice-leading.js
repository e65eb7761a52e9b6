// How far the hands move from one chord to the next, and which voicing moves least.
//
// Motion between two sets of notes is the sum of the semitones each voice moves under the
// cheapest pairing of the notes:
// - With as many notes on both sides, every note is paired with exactly one of the other
//   side (voices keep their identity); the cheapest such pairing is the one in pitch order.
// - With more notes on one side, each note of the smaller side is paired with a different
//   note of the larger (those voices move on), and each note of the larger side left over
//   is paired with its nearest note of the smaller (a voice that splits in two, or two
//   voices that meet on one note); the pairing taken is the cheapest of all such choices.
// - Where one side has no notes there is nothing to lead: motion 0, no pairs.
// Notes count as given: a note held twice is one note.

import { CHORD_DEGREES, CHORD_INTERVALS } from './chords.js';
import { NOTE_MAP } from './notes.js';
import { GUIDE_TONES, NATURAL_NINTH, voicingCandidates, voicingFor } from './voicings.js';

/** The notes of a voicing ({ left, right }) or of a list of note numbers, once, ascending. */
export function notesOf(voicing) {
  const notes = Array.isArray(voicing) ? voicing : [...voicing.left, ...voicing.right];
  return [...new Set(notes)].sort((a, b) => a - b);
}

// Index sets of `size` out of `count`, in lexicographic order.
function* choices(count, size, start = 0, chosen = []) {
  if (chosen.length === size) {
    yield chosen;
    return;
  }
  for (let index = start; index <= count - (size - chosen.length); index++)
    yield* choices(count, size, index + 1, [...chosen, index]);
}

function nearest(note, notes) {
  return notes.reduce((best, n) => (Math.abs(n - note) < Math.abs(best - note) ? n : best));
}

// The cheapest pairing of `small` (the side with fewer notes) into `large`, as [small, large].
function pairInto(small, large) {
  let best = null;
  for (const chosen of choices(large.length, small.length)) {
    const taken = new Set(chosen);
    const pairs = small.map((note, i) => [note, large[chosen[i]]]);
    for (const [index, note] of large.entries())
      if (!taken.has(index)) pairs.push([nearest(note, small), note]);
    const cost = pairs.reduce((sum, [a, b]) => sum + Math.abs(a - b), 0);
    if (best === null || cost < best.cost) best = { cost, pairs };
  }
  return best;
}

/**
 * The cheapest pairing from one chord's notes to the next's: { semitones, pairs }, each pair
 * [from note, to note], ordered by the note they come from and then go to.
 */
export function cheapestPairing(fromNotes, toNotes) {
  const from = notesOf(fromNotes);
  const to = notesOf(toNotes);
  if (from.length === 0 || to.length === 0) return { semitones: 0, pairs: [] };
  const fromIsSmaller = from.length <= to.length;
  const { cost, pairs } = fromIsSmaller ? pairInto(from, to) : pairInto(to, from);
  const directed = fromIsSmaller ? pairs : pairs.map(([a, b]) => [b, a]);
  directed.sort((p, q) => p[0] - q[0] || p[1] - q[1]);
  return { semitones: cost, pairs: directed };
}

/** Sum of the semitones the voices move from `fromNotes` to `toNotes` (see the top). */
export function motion(fromNotes, toNotes) {
  return cheapestPairing(fromNotes, toNotes).semitones;
}

// Lower notes first, comparing from the bottom up.
function compareNotes(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); i++) if (a[i] !== b[i]) return a[i] - b[i];
  return a.length - b.length;
}

/**
 * The placement of a voicing type for the chord that moves least from `previousNotes`
 * (a voicing or a list of note numbers): a voicing as voicingFor gives it, plus `shift`
 * (the octave its upper structure moved) and `motion`. Ties go to the lower variant, then
 * to the lower notes. With nothing before it, the chord takes variant 0 where voicingFor
 * puts it.
 */
export function smoothestVariant(type, previousNotes, root, quality) {
  const previous = notesOf(previousNotes);
  if (previous.length === 0)
    return Object.freeze({ ...voicingFor(type, root, quality, 0), shift: 0, motion: 0 });
  let best = null;
  for (const candidate of voicingCandidates(type, root, quality)) {
    const notes = notesOf(candidate);
    const moved = motion(previous, notes);
    if (
      best === null ||
      moved < best.motion ||
      (moved === best.motion &&
        (candidate.variant < best.candidate.variant ||
          (candidate.variant === best.candidate.variant && compareNotes(notes, best.notes) < 0)))
    )
      best = { candidate, notes, motion: moved };
  }
  return Object.freeze({ ...best.candidate, motion: best.motion });
}

/** { degree, interval } of a note in a chord (degree as CHORD_DEGREES writes it), or null. */
export function chordDegreeOf(note, root, quality) {
  const index = CHORD_INTERVALS[quality].findIndex(
    (interval) => (NOTE_MAP[root] + interval - note) % 12 === 0,
  );
  if (index >= 0)
    return { degree: CHORD_DEGREES[quality][index], interval: CHORD_INTERVALS[quality][index] };
  // The natural 9 a rootless voicing sounds where the chord names no 9th.
  const isNinth = (((note - NOTE_MAP[root] - NATURAL_NINTH) % 12) + 12) % 12 === 0;
  return isNinth && !CHORD_DEGREES[quality].includes(9)
    ? { degree: 9, interval: NATURAL_NINTH }
    : null;
}

function isGuideTone(found, quality) {
  if (found === null) return false;
  const { third, seventh } = GUIDE_TONES[quality];
  return found.interval === third || found.interval === seventh;
}

/**
 * What the voices did between two chords, for the line under the verdict: { semitones,
 * moves, notable }. Each move is { from, to, semitones (signed), fromDegree, fromInterval,
 * toDegree, toInterval }, a degree and interval null for a note the chord does not have.
 * `notable` are the voices that moved: first a guide tone that became a guide tone (the
 * 7th falling to the 3rd), then the other moves of a guide tone, then the rest; the larger
 * move first, and the higher voice first within that.
 * `fromChord` and `toChord` are { root, quality }.
 */
export function describeMotion(fromNotes, toNotes, fromChord, toChord) {
  const { semitones, pairs } = cheapestPairing(fromNotes, toNotes);
  const moves = pairs.map(([from, to]) => {
    const was = chordDegreeOf(from, fromChord.root, fromChord.quality);
    const becomes = chordDegreeOf(to, toChord.root, toChord.quality);
    return Object.freeze({
      from,
      to,
      semitones: to - from,
      fromDegree: was?.degree ?? null,
      fromInterval: was?.interval ?? null,
      toDegree: becomes?.degree ?? null,
      toInterval: becomes?.interval ?? null,
      rank:
        2 -
        Number(isGuideTone(was, fromChord.quality)) -
        Number(isGuideTone(becomes, toChord.quality)),
    });
  });
  const notable = moves
    .filter((move) => move.semitones !== 0)
    .sort(
      (a, b) =>
        a.rank - b.rank ||
        Math.abs(b.semitones) - Math.abs(a.semitones) ||
        b.from - a.from ||
        b.to - a.to,
    );
  const withoutRank = ({ rank, ...move }) => Object.freeze(move);
  return Object.freeze({
    semitones,
    moves: Object.freeze(moves.map(withoutRank)),
    notable: Object.freeze(notable.map(withoutRank)),
  });
}
