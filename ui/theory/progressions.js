// Scale degrees, progression templates and the entries of the mode selector.

import { ROOTS_ARRAY } from './notes.js';

export { ROOTS_ARRAY };

const degree = (semi, quality, label) => Object.freeze({ semi, quality, label });

// Degree id -> semitones above the tonic, chord quality and the label shown for the step.
// "VI" is a minor seventh like "vi", and "bII" a major seventh, on purpose.
export const DEGREE_DEFS = Object.freeze({
  I: degree(0, 'maj7', 'I'),
  ii: degree(2, 'min7', 'ii'),
  iii: degree(4, 'min7', 'iii'),
  IV: degree(5, 'maj7', 'IV'),
  V: degree(7, 'dom7', 'V'),
  VI: degree(9, 'min7', 'VI'),
  vi: degree(9, 'min7', 'vi'),
  vii: degree(11, 'min7b5', 'vii'),
  bII: degree(1, 'maj7', '\u266DII'),
  bIII: degree(3, 'maj7', '\u266DIII'),
  bVI: degree(8, 'maj7', '\u266DVI'),
  bVII: degree(10, 'dom7', '\u266DVII'),
  IV7: degree(5, 'dom7', 'IV7'),
  IVm: degree(5, 'min7', 'iv'),
  III7: degree(4, 'dom7', 'III7'),
  Im: degree(0, 'min7', 'i'),
  IVmaj: degree(5, 'maj7', 'IVmaj7'),
});

// [group label, [[template id, option label, degree ids], ...]], in selector order.
const MENU_TABLE = [
  [
    'Classic Jazz',
    [
      ['251', 'ii \u2192 V \u2192 I', ['ii', 'V', 'I']],
      ['2516', 'ii \u2192 V \u2192 I \u2192 VI', ['ii', 'V', 'I', 'VI']],
      ['1625', 'I \u2192 VI \u2192 ii \u2192 V', ['I', 'VI', 'ii', 'V']],
      ['36251', 'iii \u2192 VI \u2192 ii \u2192 V \u2192 I', ['iii', 'VI', 'ii', 'V', 'I']],
      ['blues', 'Jazz Blues', ['I', 'IV7', 'I', 'V', 'IV7', 'I']],
      ['rhythm', 'Rhythm Changes', ['I', 'VI', 'ii', 'V']],
      ['backdoor', 'Backdoor ii-V', ['IVm', 'bVII', 'I']],
      ['tritone', 'Tritone Sub', ['ii', 'bII', 'I']],
      ['minor251', 'Minor ii-V-i', ['ii', 'V', 'Im']],
    ],
  ],
  [
    'Popular / Neo-soul',
    [
      ['citypop', 'IVmaj7 \u2192 III7 \u2192 vi (City Pop)', ['IVmaj', 'III7', 'vi', 'ii', 'V']],
      ['neosoul1', 'I \u2192 \u266DVII \u2192 IV \u2192 iv', ['I', 'bVII', 'IV', 'IVm']],
      ['lofi', 'ii \u2192 V \u2192 I \u2192 vi (Lo-fi)', ['ii', 'V', 'I', 'vi']],
      ['gospel', 'Gospel Turnaround', ['IV', 'IVm', 'I', 'vi', 'ii', 'V']],
      ['236', 'ii \u2192 iii \u2192 vi', ['ii', 'iii', 'vi']],
    ],
  ],
  [
    'Advanced',
    [
      ['autumn', 'Autumn Leaves', ['ii', 'V', 'I', 'IV', 'vii', 'III7', 'vi']],
      ['bossa', 'Bossa Nova', ['I', 'vi', 'ii', 'V', 'I', 'vi', 'ii', 'bII']],
      ['giantsteps', 'Giant Steps', ['I', 'bIII', 'V', 'I']],
      ['chromatic', 'Chromatic Descent', ['I', 'bVII', 'vi', 'bVI']],
    ],
  ],
];

// Template id -> its degree ids in playing order.
export const PROGRESSIONS = Object.freeze(
  Object.fromEntries(
    MENU_TABLE.flatMap(([, templates]) =>
      templates.map(([id, , degrees]) => [id, Object.freeze(degrees)]),
    ),
  ),
);

// The selector's groups; the page puts its "random" entry ahead of them.
export const PROGRESSION_MENU = Object.freeze(
  MENU_TABLE.map(([label, templates]) =>
    Object.freeze({
      label,
      options: Object.freeze(
        templates.map(([id, optionLabel]) => Object.freeze({ id, label: optionLabel })),
      ),
    }),
  ),
);

/** The steps of a template: a built-in one by its degrees, else one of `ownTemplates`. */
function templateSteps(progType, ownTemplates) {
  if (Object.hasOwn(PROGRESSIONS, progType))
    return PROGRESSIONS[progType].map((degreeId) => DEGREE_DEFS[degreeId]);
  if (Object.hasOwn(ownTemplates, progType)) return ownTemplates[progType];
  return [];
}

/**
 * The chords of a template in a key; a progType without a template gives []. `ownTemplates`
 * maps further template ids (the player's own progressions) to their steps, each shaped
 * like a `DEGREE_DEFS` entry.
 */
export function getProgressionChords(key, progType, ownTemplates = {}) {
  const tonic = ROOTS_ARRAY.indexOf(key);
  return templateSteps(progType, ownTemplates).map(({ semi, quality, label }) => ({
    root: ROOTS_ARRAY[(tonic + semi) % 12],
    quality,
    label,
  }));
}
