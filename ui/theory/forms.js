// The forms jazz players practise whole, in time: each bar holds one chord for four beats or
// two chords for two beats each. Written in degrees so that one table serves every key.

import { ROOTS_ARRAY } from './notes.js';

export const BEATS_PER_BAR = 4;

const degree = (semi, quality) => Object.freeze({ semi, quality });

// The degrees the forms are written in, by the numeral a lead sheet shows for them. They sit
// beside the progression degrees rather than among them: those keep their own labels ("VI" is
// a minor seventh there), and the eighteen progressions must not change.
export const FORM_DEGREES = Object.freeze({
  'I\u03947': degree(0, 'maj7'),
  I7: degree(0, 'dom7'),
  'i-7': degree(0, 'min7'),
  II7: degree(2, 'dom7'),
  'ii-7': degree(2, 'min7'),
  'ii\u00F87': degree(2, 'min7b5'),
  '\u266Diii-7': degree(3, 'min7'),
  III7: degree(4, 'dom7'),
  'iii-7': degree(4, 'min7'),
  'IV\u03947': degree(5, 'maj7'),
  IV7: degree(5, 'dom7'),
  'iv-7': degree(5, 'min7'),
  '\u266Fiv\u00B07': degree(6, 'dim7'),
  V7: degree(7, 'dom7'),
  'v-7': degree(7, 'min7'),
  '\u266DVI7': degree(8, 'dom7'),
  VI7: degree(9, 'dom7'),
  'vi-7': degree(9, 'min7'),
  '\u266DVII7': degree(10, 'dom7'),
  'vii\u00F87': degree(11, 'min7b5'),
});

// Each form: its id, the name the mode selector shows, and its bars ("ii-7 V7" is a bar of
// two chords). Bars of the same chord in a row are written out, as a lead sheet counts them.
const RHYTHM_A = ['I\u03947 VI7', 'ii-7 V7', 'I\u03947 VI7', 'ii-7 V7'];
const FORM_TABLE = [
  [
    'jazzBlues',
    '12-Bar Jazz Blues',
    // The form as players learn it: the ♯iv°7 walk in bar 6, the VI7 turning back to ii.
    [
      'I7',
      'IV7',
      'I7',
      'v-7 I7',
      'IV7',
      '\u266Fiv\u00B07',
      'I7',
      'VI7',
      'ii-7',
      'V7',
      'I7 VI7',
      'ii-7 V7',
    ],
  ],
  [
    'minorBlues',
    'Minor Blues',
    [
      'i-7',
      'iv-7',
      'i-7',
      'i-7',
      'iv-7',
      'iv-7',
      'i-7',
      'i-7',
      '\u266DVI7',
      'V7',
      'i-7',
      'ii\u00F87 V7',
    ],
  ],
  [
    'birdBlues',
    'Bird Blues',
    // Parker's descending ii–Vs from bar 2 to the IV, then down by half steps to the ii.
    [
      'I\u03947',
      'vii\u00F87 III7',
      'vi-7 II7',
      'v-7 I7',
      'IV7',
      'iv-7 \u266DVII7',
      'iii-7 VI7',
      '\u266Diii-7 \u266DVI7',
      'ii-7',
      'V7',
      'I\u03947 VI7',
      'ii-7 V7',
    ],
  ],
  [
    'rhythmChanges',
    'Rhythm Changes (AABA)',
    [
      // A: I–VI7–ii–V twice, then the I7 to IV with the ♯iv°7 back home.
      ...RHYTHM_A,
      'v-7 I7',
      'IV\u03947 \u266Fiv\u00B07',
      'I\u03947 VI7',
      'ii-7 V7',
      ...RHYTHM_A,
      'v-7 I7',
      'IV\u03947 \u266Fiv\u00B07',
      'ii-7 V7',
      'I\u03947',
      // B: the bridge's dominants round the cycle, two bars each.
      'III7',
      'III7',
      'VI7',
      'VI7',
      'II7',
      'II7',
      'V7',
      'V7',
      ...RHYTHM_A,
      'v-7 I7',
      'IV\u03947 \u266Fiv\u00B07',
      'ii-7 V7',
      'I\u03947',
    ],
  ],
  // One ii–V–I to a pass; the key order walks it through the keys.
  ['iiVICycle', 'ii\u2013V\u2013I Cycle', ['ii-7', 'V7', 'I\u03947', 'I\u03947']],
];

/** Form id -> its bars, each a frozen list of one or two degree numerals. */
export const FORMS = Object.freeze(
  Object.fromEntries(
    FORM_TABLE.map(([id, , bars]) => [
      id,
      Object.freeze(bars.map((bar) => Object.freeze(bar.split(' ')))),
    ]),
  ),
);

/** The mode selector's "Forms" group, in this order. */
export const FORM_MENU = Object.freeze(
  FORM_TABLE.map(([id, label]) => Object.freeze({ id, label })),
);

export const isForm = (mode) => Object.hasOwn(FORMS, mode);

/**
 * The bars of a form in `key` (a root name), each a frozen list of
 * { root, quality, numeral, beats }; the beats of a bar add up to four. Roots are root names
 * as every progression gives them, so the page spells them the same way. An unknown form
 * gives [].
 */
export function formBars(formId, key) {
  if (!isForm(formId)) return Object.freeze([]);
  const tonic = ROOTS_ARRAY.indexOf(key);
  return Object.freeze(
    FORMS[formId].map((numerals) =>
      Object.freeze(
        numerals.map((numeral) => {
          const { semi, quality } = FORM_DEGREES[numeral];
          return Object.freeze({
            root: ROOTS_ARRAY[(tonic + semi) % 12],
            quality,
            numeral,
            beats: BEATS_PER_BAR / numerals.length,
          });
        }),
      ),
    ),
  );
}
