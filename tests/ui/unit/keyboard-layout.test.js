// The on-screen keyboard's keys and the computer keyboard's notes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  BLACK_KEY_WIDTH,
  HOLD_AFTER_MS,
  isBlackKey,
  isTypingKey,
  keyboardKeys,
  keyName,
  pressWasHeld,
  SCREEN_HIGHEST_NOTE,
  SCREEN_LOWEST_NOTE,
  shiftedFirst,
  TYPING_FIRST_NOTE,
  TYPING_HIGHEST_FIRST,
  TYPING_KEYS,
  TYPING_LOWEST_FIRST,
  TYPING_SPAN,
  typedNote,
  whiteKeyCount,
} from '../../../ui/session/keyboard-layout.js';
import { QUALITY_IDS } from '../../../ui/theory/chords.js';
import { ROOTS_ARRAY } from '../../../ui/theory/notes.js';
import { VOICING_TYPE_IDS, voicingCandidates } from '../../../ui/theory/voicings.js';
import { assertDeepFrozen } from './frozen.js';

const KEYS = keyboardKeys();

test('every note of every voicing the page can draw has a key, on at least four octaves', () => {
  assertDeepFrozen(KEYS, 'keyboardKeys()');
  const notes = new Set();
  for (const type of VOICING_TYPE_IDS)
    for (const root of ROOTS_ARRAY)
      for (const quality of QUALITY_IDS)
        for (const voicing of voicingCandidates(type, root, quality))
          for (const note of [...voicing.left, ...voicing.right]) notes.add(note);
  const missing = [...notes].filter((note) => !KEYS.some((key) => key.note === note));
  assert.deepEqual(missing, []);
  assert.ok(SCREEN_HIGHEST_NOTE - SCREEN_LOWEST_NOTE >= 48);
  assert.deepEqual(
    KEYS.map((key) => key.note),
    Array.from({ length: 61 }, (_, i) => 36 + i),
  );
  assert.equal(whiteKeyCount(KEYS), 36);
});

test('white keys side by side; black keys to scale, where a piano has them', () => {
  const whites = KEYS.filter((key) => !key.black);
  whites.forEach((key, i) => assert.deepEqual([key.x, key.width], [i, 1], key.name));
  // Centres within the octave, in white-key widths from its C: C–E's keys share three white
  // widths in five slots, F–B's four in seven.
  const CENTRES = [
    ['D♭', 0.9],
    ['E♭', 2.1],
    ['G♭', 3 + 6 / 7],
    ['A♭', 5],
    ['B♭', 3 + 22 / 7],
  ];
  for (const octave of [0, 4]) {
    for (const [name, centre] of CENTRES) {
      const key = KEYS.find((k) => k.name === `${name}${octave + 2}`);
      assert.ok(key.black, key.name);
      assert.ok(Math.abs(key.width - 13.7 / 23.5) < 1e-9, key.name);
      assert.ok(Math.abs(key.x + key.width / 2 - (octave * 7 + centre)) < 1e-9, key.name);
    }
  }
  // Each black key stands over the join of the white keys on either side, and apart from the
  // next black key.
  const blacks = KEYS.filter((key) => key.black);
  for (const key of blacks) {
    const join = KEYS.find((k) => k.note === key.note + 1).x;
    assert.ok(key.x < join && key.x + key.width > join, key.name);
  }
  for (let i = 1; i < blacks.length; i++)
    assert.ok(blacks[i].x > blacks[i - 1].x + BLACK_KEY_WIDTH);
  // A keyboard ends on white keys.
  assert.throws(() => keyboardKeys(37, 96), RangeError);
  assert.throws(() => keyboardKeys(36, 94), RangeError);
});

test('keys are named as written, middle C being C4', () => {
  const cases = [
    [36, 'C2'],
    [37, 'D♭2'],
    [60, 'C4'],
    [70, 'B♭4'],
    [92, 'A♭6'],
    [96, 'C7'],
  ];
  for (const [note, name] of cases) assert.equal(keyName(note), name, String(note));
});

test('the computer keyboard: two rows of white keys, black keys above each, by physical key', () => {
  assertDeepFrozen(TYPING_KEYS, 'TYPING_KEYS');
  const rows = [
    // The lower row from C3, its black keys on the row above it.
    ['KeyZ KeyX KeyC KeyV KeyB KeyN KeyM Comma Period Slash', 'C D E F G A B C D E', 48],
    ['KeyS KeyD KeyG KeyH KeyJ KeyL Semicolon', 'C# D# F# G# A# C# D#', 48],
    // The upper row an octave higher, its black keys on the digits.
    ['KeyQ KeyW KeyE KeyR KeyT KeyY KeyU KeyI KeyO KeyP', 'C D E F G A B C D E', 60],
    ['Digit2 Digit3 Digit5 Digit6 Digit7 Digit9 Digit0', 'C# D# F# G# A# C# D#', 60],
  ];
  const SEMITONES = {
    C: 0,
    'C#': 1,
    D: 2,
    'D#': 3,
    E: 4,
    F: 5,
    'F#': 6,
    G: 7,
    'G#': 8,
    A: 9,
    'A#': 10,
    B: 11,
  };
  for (const [codes, names, from] of rows) {
    let octave = 0;
    let previous = -1;
    codes.split(' ').forEach((code, i) => {
      const pitch = SEMITONES[names.split(' ')[i]];
      if (pitch < previous) octave += 12;
      previous = pitch;
      const note = typedNote(code, TYPING_FIRST_NOTE);
      assert.equal(note, from + octave + pitch, code);
      assert.equal(isBlackKey(note), names.includes('#'), code);
    });
  }
  assert.equal(TYPING_FIRST_NOTE, 48);
  // Two octaves and a third; the gaps where a piano has no black key, and other keys, are silent.
  assert.equal(TYPING_SPAN, 28);
  for (const code of [
    'KeyA',
    'KeyF',
    'KeyK',
    'Quote',
    'Digit1',
    'Digit4',
    'Digit8',
    'Space',
    'toString',
  ])
    assert.equal(typedNote(code, TYPING_FIRST_NOTE), null, code);
  assert.deepEqual(['BracketLeft', 'BracketRight', 'KeyH', 'KeyA', 'Space'].map(isTypingKey), [
    true,
    true,
    true,
    false,
    false,
  ]);
});

test('[ and ] shift by an octave within C2–C5, which reaches every voicing note', () => {
  const cases = [
    ['BracketRight', 48, 60],
    ['BracketLeft', 48, 36],
    ['BracketLeft', TYPING_LOWEST_FIRST, TYPING_LOWEST_FIRST],
    ['BracketRight', TYPING_HIGHEST_FIRST, TYPING_HIGHEST_FIRST],
    ['KeyZ', 48, 48],
  ];
  for (const [code, first, shifted] of cases)
    assert.equal(shiftedFirst(code, first), shifted, `${code} from ${first}`);
  assert.ok(TYPING_LOWEST_FIRST <= 37 && TYPING_HIGHEST_FIRST + TYPING_SPAN >= 92);
});

test('a short press in place is a click; a long one, a drag or a touch holds', () => {
  const cases = [
    [{ pointerType: 'mouse', durationMs: 80, movedAcrossKeys: false }, false],
    [{ pointerType: 'pen', durationMs: HOLD_AFTER_MS - 1, movedAcrossKeys: false }, false],
    [{ pointerType: 'mouse', durationMs: HOLD_AFTER_MS, movedAcrossKeys: false }, true],
    [{ pointerType: 'mouse', durationMs: 40, movedAcrossKeys: true }, true],
    [{ pointerType: 'touch', durationMs: 40, movedAcrossKeys: false }, true],
  ];
  for (const [press, held] of cases) assert.equal(pressWasHeld(press), held, JSON.stringify(press));
});
