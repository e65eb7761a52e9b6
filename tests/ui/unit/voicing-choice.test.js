import assert from 'node:assert/strict';
import { test } from 'node:test';

import { CHORD_DEGREES, CHORD_INTERVALS } from '../../../ui/theory/chords.js';
import { motion, notesOf } from '../../../ui/theory/voice-leading.js';
import { voicingFor } from '../../../ui/theory/voicings.js';
import { degreeName, motionReport } from '../../../ui/session/motion-report.js';
import { marksOf } from '../../../ui/session/verdict-marks.js';
import { judgeAnyVoicing, judgeExact } from '../../../ui/session/voicing-judge.js';
import {
  chooseVoicing,
  setJudgingRule,
  setVoicingType,
  variantForInversion,
} from '../../../ui/session/voicing-choice.js';
import { inversionLine } from '../../../ui/view/chord-display.js';
import { LANGS } from '../../../ui/view/languages.js';
import { degreeText, motionText } from '../../../ui/view/motion-line.js';

const english = (key) => LANGS.en[key] ?? key;

test('the inversion chip picks the variant: as it is for close and drop 2, modulo two otherwise', () => {
  const cases = [
    ['close', 'maj7', [0, 1, 2, 3]],
    ['drop2', 'dom9', [0, 1, 2, 3]],
    ['shell', 'maj7', [0, 1, 0, 1]],
    ['rootlessA', 'min9', [0, 1, 0, 1]],
    ['rootlessB', 'dom13', [0, 1, 0, 1]],
    ['twoHanded', 'alt', [0, 1, 0, 1]],
  ];
  for (const [type, quality, variants] of cases)
    assert.deepEqual(
      [0, 1, 2, 3].map((inversion) => variantForInversion(type, quality, inversion)),
      variants,
      type,
    );
  // Without a chord before it, the voicing is the type's own for that variant.
  assert.deepEqual(chooseVoicing('shell', 'D', 'min7', 3), voicingFor('shell', 'D', 'min7', 1));
  assert.deepEqual(chooseVoicing('close', 'D', 'min7', 2), voicingFor('close', 'D', 'min7', 2));
});

test('stored choices that are not known fall back to close and exact', () => {
  assert.equal(setVoicingType('quartal'), 'close');
  assert.equal(setVoicingType('drop2'), 'drop2');
  assert.equal(setJudgingRule('lenient'), 'exact');
  assert.equal(setJudgingRule('any'), 'any');
  setVoicingType('close');
  setJudgingRule('exact');
});

test('smooth voice leading: each next chord moves least from the one before, whatever the chip', () => {
  // ii–V–I in C, rootless: the forms alternate, each chord a step or two from the last.
  const ii = chooseVoicing('rootlessA', 'D', 'min9', 0);
  const v = chooseVoicing('rootlessA', 'G', 'dom9', 0, notesOf(ii));
  const one = chooseVoicing('rootlessA', 'C', 'maj9', 0, notesOf(v));
  assert.deepEqual([ii.type, v.type, one.type], ['rootlessA', 'rootlessB', 'rootlessA']);
  assert.ok(v.motion <= 4 && one.motion <= 4, `${v.motion} ${one.motion}`);
  // Close takes the inversion nearest the chord before, not the one the chip drew: from G7
  // to CMaj7 the 2nd inversion (G B C E over C) keeps G and B.
  const g7 = chooseVoicing('close', 'G', 'dom7', 0);
  const c = chooseVoicing('close', 'C', 'maj7', 0, notesOf(g7));
  const motions = [0, 1, 2, 3].map((variant) =>
    motion(notesOf(g7), notesOf(voicingFor('close', 'C', 'maj7', variant))),
  );
  assert.equal(c.variant, 2);
  assert.equal(c.motion, Math.min(...motions));
  // An empty chord before (a rootless voicing has no left hand, but never no notes) leads nowhere.
  assert.deepEqual(chooseVoicing('shell', 'G', 'dom7', 1, []), voicingFor('shell', 'G', 'dom7', 1));
});

test('degrees are named as players name them: plain 3rd and 7th, altered tensions with their sign', () => {
  const named = (quality) =>
    CHORD_DEGREES[quality].map((degree, i) =>
      degreeText(degreeName(degree, CHORD_INTERVALS[quality][i]), english),
    );
  assert.deepEqual(named('alt'), ['root', '3rd', '♭13', '7th', '♭9']);
  assert.deepEqual(named('min7b5'), ['root', '3rd', '♭5', '7th']);
  assert.deepEqual(named('aug7'), ['root', '3rd', '♯5', '7th']);
  assert.deepEqual(named('dom7s11'), ['root', '3rd', '5th', '7th', '9th', '♯11']);
  assert.deepEqual(named('dom7s9'), ['root', '3rd', '5th', '7th', '♯9']);
  assert.deepEqual(named('dim7'), ['root', '3rd', '♭5', '7th']);
  assert.deepEqual(named('sus2'), ['root', '2nd', '5th', '7th']);
  assert.deepEqual(named('m69'), ['root', '3rd', '5th', '6th', '9th']);
});

test('the motion line: how far the hands moved, the move that tells, and the least possible', () => {
  const dm = { root: 'D', quality: 'min7' };
  const g7 = { root: 'G', quality: 'dom7' };
  const cases = [
    // The shortest way: played as shown, the rootless B G7 after the rootless A Dm7.
    [
      'rootlessA',
      [65, 69, 72, 76],
      [65, 69, 71, 74],
      dm,
      g7,
      'moved 3 semitones — the 7th fell to the 3rd (smallest: 3)',
    ],
    // A longer way than needed, and the guide tone that moved named first.
    [
      'rootlessA',
      [65, 69, 72, 76],
      [59, 65, 69, 76],
      dm,
      g7,
      'moved 13 semitones — the 3rd fell to the 3rd (smallest: 3)',
    ],
    // Three keys, the 7th falling to the 3rd under F and A held: less than the type's least.
    [
      'rootlessA',
      [65, 69, 72],
      [65, 69, 71],
      dm,
      g7,
      'moved 1 semitone — the 7th fell to the 3rd (smallest: 1)',
    ],
    // Nothing moved.
    [
      'close',
      [48, 60, 64, 67, 71],
      [48, 60, 64, 67, 71],
      { root: 'C', quality: 'maj7' },
      { root: 'C', quality: 'maj7' },
      'moved 0 semitones (smallest: 0)',
    ],
  ];
  for (const [type, from, played, fromChord, toChord, expected] of cases) {
    const text = motionText(motionReport(type, from, played, fromChord, toChord), english);
    assert.equal(text, expected);
  }
  // The 7th falling to the 3rd, in each language.
  const report = {
    semitones: 3,
    smallest: 2,
    lead: { from: { degree: 7, sign: '' }, to: { degree: 3, sign: '' }, falls: true },
  };
  assert.deepEqual(
    ['en', 'ko', 'ja', 'zh'].map((lang) => motionText(report, (key) => LANGS[lang][key])),
    [
      'moved 3 semitones — the 7th fell to the 3rd (smallest: 2)',
      '3반음 이동 — 7도이(가) 3도(으)로 하행 (최소: 2)',
      '3半音移動 — 7度が3度へ下行 （最小: 2）',
      '移动了3个半音 — 7音下行到3音 （最小：2）',
    ],
  );
});

test('the inversion line names the voicing, its variant and a fallback; close reads as today', () => {
  const line = (type, root, quality, variant) =>
    inversionLine(variant, voicingFor(type, root, quality, variant), english);
  assert.equal(line('close', 'C', 'maj7', 0), 'Root Position');
  assert.equal(line('close', 'C', 'maj7', 2), '2nd Inversion');
  assert.equal(line('drop2', 'C', 'maj7', 1), 'Drop 2 · 1st Inversion');
  assert.equal(line('shell', 'C', 'maj7', 1), 'Shell · right hand 7–3');
  assert.equal(line('rootlessA', 'C', 'dom9', 0), 'Rootless A');
  assert.equal(line('rootlessA', 'C', 'dom9', 1), 'Rootless B');
  assert.equal(line('twoHanded', 'C', 'dom13', 1), 'Two-handed · left hand root–3–7');
  assert.equal(
    line('rootlessB', 'C', 'add9', 0),
    'Shell (no Rootless B voicing of this chord) · right hand 3–7',
  );
  assert.equal(
    line('twoHanded', 'C', 'add9', 2),
    'Drop 2 (no Two-handed voicing of this chord) · 2nd Inversion',
  );
});

test('after "Try again" the marks: exact names notes; any voicing places the missing tones near the hands', () => {
  const exact = judgeExact(new Set([48, 60, 64, 66, 71]), new Set([48, 60, 64, 67, 71]));
  assert.deepEqual(marksOf(exact, new Set([48, 60, 64, 66, 71]), new Set()), {
    missing: new Set([67]),
    extra: new Set([66]),
    displaced: new Set(),
  });
  // C7 under "Any voicing", rootless allowed: E and D held, B♭ (the 7th) missing, F♯ wrong.
  const held = new Set([52, 62, 66]);
  const any = judgeAnyVoicing(held, 'C', 'dom7', { rootlessAllowed: true });
  // Where the voicing shown has the 7th, it is marked there; else just above the lowest key.
  assert.deepEqual(marksOf(any, held, new Set([48, 64, 70])), {
    missing: new Set([70]),
    extra: new Set([66]),
    displaced: new Set(),
  });
  assert.deepEqual(marksOf(any, held, new Set()).missing, new Set([58]));
});
