// The voicing types a jazz pianist learns, as note numbers split between the hands.
//
// Hands: every note below middle C (60) is the left hand's, from 60 up the right hand's, for
// every type, so the bass staff draws the left hand and the treble staff the right.
//
// Registers, kept as readable as today's close voicing (right hand 60..92, bass root 48..59):
// - the bass root of close, shell and drop 2 is today's, root pitch class + 48;
// - the right hand's lowest note lies in the octave from middle C (60..71);
// - drop 2 starts from today's close voicing of each inversion and only lowers one voice, so
//   it stays within today's 48..92;
// - a rootless voicing leaves the bass to the bass player: it has no left hand unless voice
//   leading moves it an octave down;
// - the two-handed left hand (root-7 or root-3-7) sits as high as it can below middle C,
//   which puts its root between D♭2 (37) and D3 (50): at most one ledger line below the
//   bass staff, two only for C♯mMaj7 (written C♯2).
//
// Guide tones, the two a voicing must hold: the 3rd (the 4th of 7sus4, the 2nd of 7sus2)
// and the 7th (the 6th of 6, m6, 6/9 and m6/9). add9 has no 7th: its 9th, the tone that
// names it, stands in.
//
// Shell: bass root, right hand 3-7 (variant 0) or 7-3 (variant 1).
// Rootless A is 3-x-7-9, rootless B 7-9-3-x: x is the 5th, or the tension the quality is
// named by in its place (the 13th of 13 and m13, the ♭13 of 7alt, the 11th of 11 and m11,
// the ♯11 of 7♯11 and Maj7♯11), and the 9 is the quality's own 9th (♭9 of 7♭9 and 7alt, ♯9
// of 7♯9). A chord whose name has no 9th takes the natural 9, the tone a rootless voicing
// sounds in place of the root (Dm7 as F A C E); 7sus2, whose 2nd is that 9, stays 2-5-7 /
// 7-2-5. A and B are the two positions of
// one voicing: each type offers its own form as variant 0 and the other as variant 1, so
// smooth voice leading alternates them through a ii–V–I as the books teach; `type` names
// the form drawn. add9 has no 7th to build either form on and falls back to the shell.
// Drop 2: today's close voicing of inversion 0..3 with its second voice from the top an
// octave lower.
// Two-handed: left hand root-7 (variant 0) or root-3-7 (variant 1); the right hand holds the
// upper structure in close position: the 3rd (variant 0 only), the tensions and the 5th
// (left out where two tensions are there to sound), and doubles the 5th, 7th or 3rd where
// that leaves it fewer than three notes. add9 has no 7th for the left hand and falls back
// to drop 2.

import {
  CHORD_DEGREES,
  CHORD_INTERVALS,
  QUALITY_IDS,
  getBassRoot,
  getVoicing,
  noteCount,
} from './chords.js';
import { NOTE_MAP } from './notes.js';

export const VOICING_TYPE_IDS = Object.freeze([
  'close',
  'shell',
  'rootlessA',
  'rootlessB',
  'drop2',
  'twoHanded',
]);

export const MIDDLE_C = 60;
// Bounds of the right hand's usual octave and of every note a voicing may use.
const RIGHT_HAND_FLOOR = MIDDLE_C;
export const HIGHEST_VOICING_NOTE = 92;
// An upper structure moved an octave down for smoother voice leading stops at F3: lower,
// close intervals turn to mud.
export const LOWEST_UPPER_NOTE = 53;

const TENSION_DEGREES = new Set([9, 11, 13]);
// The 9 a rootless voicing sounds where the chord names no 9th, in semitones above the root.
export const NATURAL_NINTH = 14;

function rolesOf(quality) {
  const intervals = CHORD_INTERVALS[quality];
  const degrees = CHORD_DEGREES[quality];
  const withDegree = (...wanted) => {
    const index = degrees.findIndex((degree) => wanted.includes(degree));
    return index < 0 ? null : intervals[index];
  };
  const named = withDegree(9);
  const third = withDegree(3, 4, 2);
  const ninth = named ?? ((NATURAL_NINTH - third) % 12 === 0 ? null : NATURAL_NINTH);
  const seventh = withDegree(7, 6) ?? named;
  const tensions = intervals.filter(
    (interval, index) => TENSION_DEGREES.has(degrees[index]) && interval !== seventh,
  );
  return Object.freeze({
    third,
    fifth: withDegree(5),
    seventh,
    // The 9 of the rootless forms: none where the 9th already stands in for the 7th.
    ninth: ninth === seventh ? null : ninth,
    tensions: Object.freeze(tensions),
    // What takes the 5th's place in the rootless forms.
    colour: tensions.find((interval) => interval !== ninth) ?? withDegree(5),
  });
}

const ROLES = Object.freeze(Object.fromEntries(QUALITY_IDS.map((q) => [q, rolesOf(q)])));

/** quality -> { third, seventh }: the intervals every voicing of the quality holds. */
export const GUIDE_TONES = Object.freeze(
  Object.fromEntries(
    QUALITY_IDS.map((q) => [
      q,
      Object.freeze({ third: ROLES[q].third, seventh: ROLES[q].seventh }),
    ]),
  ),
);

// Only add9 lacks a 7th, the tone both the rootless and the two-handed voicings are built on.
const hasSeventh = (quality) => CHORD_DEGREES[quality].some((d) => d === 7 || d === 6);
const FALLBACKS = Object.freeze({
  rootlessA: 'shell',
  rootlessB: 'shell',
  twoHanded: 'drop2',
});

function typeUsed(type, quality) {
  return Object.hasOwn(FALLBACKS, type) && !hasSeventh(quality) ? FALLBACKS[type] : type;
}

const VARIANT_COUNTS = Object.freeze({
  close: (quality) => Math.min(4, noteCount(quality)),
  shell: () => 2,
  rootlessA: () => 2,
  rootlessB: () => 2,
  drop2: (quality) => Math.min(4, noteCount(quality)),
  twoHanded: () => 2,
});

/** type -> quality -> { type: the type drawn, variants: how many it offers }. */
export const VOICING_TYPES = Object.freeze(
  Object.fromEntries(
    VOICING_TYPE_IDS.map((type) => [
      type,
      Object.freeze(
        Object.fromEntries(
          QUALITY_IDS.map((quality) => {
            const used = typeUsed(type, quality);
            return [
              quality,
              Object.freeze({ type: used, variants: VARIANT_COUNTS[used](quality) }),
            ];
          }),
        ),
      ),
    ]),
  ),
);

const pitchClassOf = (note) => ((note % 12) + 12) % 12;

/** The lowest note at or above `floor` with pitch class `pitchClass`. */
const noteAtOrAbove = (pitchClass, floor) => floor + pitchClassOf(pitchClass - floor);

/** Each interval's tone placed just above the one before, the first at or above `floor`. */
function stackUp(rootClass, intervals, floor) {
  const notes = [];
  let next = floor;
  for (const interval of intervals) {
    const note = noteAtOrAbove(rootClass + interval, next);
    notes.push(note);
    next = note + 1;
  }
  return notes;
}

const ascending = (notes) => [...notes].sort((a, b) => a - b);

function closeParts(root, quality, inversion) {
  return { bass: [getBassRoot(root)], upper: getVoicing(root, quality, inversion) };
}

function shellParts(root, quality, variant) {
  const { third, seventh } = ROLES[quality];
  const order = variant === 0 ? [third, seventh] : [seventh, third];
  return { bass: [getBassRoot(root)], upper: stackUp(NOTE_MAP[root], order, RIGHT_HAND_FLOOR) };
}

function rootlessOrder(quality, form) {
  const { third, colour, seventh, ninth } = ROLES[quality];
  if (ninth === null) return form === 'A' ? [third, colour, seventh] : [seventh, third, colour];
  return form === 'A' ? [third, colour, seventh, ninth] : [seventh, ninth, third, colour];
}

function rootlessParts(root, quality, form) {
  return {
    bass: [],
    upper: stackUp(NOTE_MAP[root], rootlessOrder(quality, form), RIGHT_HAND_FLOOR),
  };
}

function drop2Parts(root, quality, inversion) {
  const close = getVoicing(root, quality, inversion);
  const dropped = close.length - 2;
  return {
    bass: [getBassRoot(root)],
    upper: ascending(close.map((note, index) => (index === dropped ? note - 12 : note))),
  };
}

// Where a chord tone sits in the stack of thirds, sus tones counted as the 3rd.
function degreeOrder(quality, interval) {
  const degree = CHORD_DEGREES[quality][CHORD_INTERVALS[quality].indexOf(interval)];
  return degree === 2 || degree === 4 ? 3 : degree;
}

function twoHandedParts(root, quality, variant) {
  const { third, fifth, seventh, tensions } = ROLES[quality];
  const rootClass = NOTE_MAP[root];
  const leftTones = variant === 0 ? [seventh] : [third, seventh];
  // As high as the left hand can sit with its 7th still below middle C.
  const bassRoot = rootClass + 12 * Math.floor((MIDDLE_C - 1 - seventh - rootClass) / 12);
  const own = [...(variant === 0 ? [third] : []), ...tensions];
  if (fifth !== null && tensions.length < 2) own.push(fifth);
  own.sort((a, b) => degreeOrder(quality, a) - degreeOrder(quality, b));
  const doubled = [fifth, seventh, third].filter((t) => t !== null && !own.includes(t));
  const tones = [...own, ...doubled.slice(0, Math.max(0, 3 - own.length))];
  // Close position from the lowest tone the left hand does not already hold.
  const first = tones[0];
  const closeOrder = [
    first,
    ...tones.slice(1).sort((a, b) => pitchClassOf(a - first) - pitchClassOf(b - first)),
  ];
  return {
    bass: [bassRoot, ...leftTones.map((interval) => bassRoot + interval)],
    upper: stackUp(rootClass, closeOrder, RIGHT_HAND_FLOOR),
  };
}

const ROOTLESS_FORMS = Object.freeze({ rootlessA: ['A', 'B'], rootlessB: ['B', 'A'] });

function partsFor(type, root, quality, variant) {
  switch (type) {
    case 'close':
      return { type, parts: closeParts(root, quality, variant) };
    case 'shell':
      return { type, parts: shellParts(root, quality, variant) };
    case 'rootlessA':
    case 'rootlessB': {
      const form = ROOTLESS_FORMS[type][variant];
      return { type: `rootless${form}`, parts: rootlessParts(root, quality, form) };
    }
    case 'drop2':
      return { type, parts: drop2Parts(root, quality, variant) };
    default:
      return { type, parts: twoHandedParts(root, quality, variant) };
  }
}

function checkIds(type, root, quality, variant) {
  if (!VOICING_TYPE_IDS.includes(type)) throw new RangeError(`Unknown voicing type: ${type}`);
  if (!Object.hasOwn(NOTE_MAP, root)) throw new RangeError(`Unknown root: ${root}`);
  if (!QUALITY_IDS.includes(quality)) throw new RangeError(`Unknown chord quality: ${quality}`);
  if (!Number.isInteger(variant) || variant < 0)
    throw new RangeError(`Variant must be a whole number from 0: ${variant}`);
}

function voicingOf(asked, used, type, variant, bass, upper) {
  const notes = ascending([...bass, ...upper]);
  return Object.freeze({
    type,
    fellBackFrom: used === asked ? null : asked,
    variant,
    left: Object.freeze(notes.filter((n) => n < MIDDLE_C)),
    right: Object.freeze(notes.filter((n) => n >= MIDDLE_C)),
  });
}

/**
 * The voicing of a type for a chord: { type, fellBackFrom, variant, left, right }, each
 * hand's note numbers ascending. `type` is the type drawn: the fallback where the quality
 * has no voicing of the type asked (then `fellBackFrom` is the type asked, else null), and
 * for the rootless types the form, A or B. A variant above the type's last is taken as its
 * last, as inversions are.
 */
export function voicingFor(type, root, quality, variant = 0) {
  checkIds(type, root, quality, variant);
  const used = typeUsed(type, quality);
  const shown = Math.min(variant, VOICING_TYPES[type][quality].variants - 1);
  const { type: drawn, parts } = partsFor(used, root, quality, shown);
  return voicingOf(type, used, drawn, shown, parts.bass, parts.upper);
}

// Close and drop 2 stay where today's inversions put them; the others may move their upper
// structure an octave for smoother voice leading, above the bass and within the registers.
const OCTAVE_MOVES = Object.freeze([0, -12, 12]);
const FIXED_TYPES = new Set(['close', 'drop2']);

/**
 * Every placement smooth voice leading may choose for a type: each variant where voicingFor
 * puts it, then with its upper structure an octave lower and higher where that stays
 * readable. Each is a voicing as voicingFor gives it, plus `shift` (0, -12 or 12).
 */
export function voicingCandidates(type, root, quality) {
  checkIds(type, root, quality, 0);
  const used = typeUsed(type, quality);
  const candidates = [];
  for (let variant = 0; variant < VOICING_TYPES[type][quality].variants; variant++) {
    const { type: drawn, parts } = partsFor(used, root, quality, variant);
    const moves = FIXED_TYPES.has(used) ? [0] : OCTAVE_MOVES;
    for (const shift of moves) {
      const upper = parts.upper.map((n) => n + shift);
      const readable =
        shift === 0 ||
        (upper[0] >= LOWEST_UPPER_NOTE &&
          upper.at(-1) <= HIGHEST_VOICING_NOTE &&
          (parts.bass.length === 0 || upper[0] > parts.bass.at(-1)));
      if (readable)
        candidates.push(
          Object.freeze({ ...voicingOf(type, used, drawn, variant, parts.bass, upper), shift }),
        );
    }
  }
  return Object.freeze(candidates);
}
