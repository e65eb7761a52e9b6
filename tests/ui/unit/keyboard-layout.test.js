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

test('the computer keyboard: white keys on the home row, black keys above, by physical key', () => {
  assertDeepFrozen(TYPING_KEYS, 'TYPING_KEYS');
  const cases = [
    ['KeyA', 60],
    ['KeyW', 61],
    ['KeyS', 62],
    ['KeyE', 63],
    ['KeyD', 64],
    ['KeyF', 65],
    ['KeyT', 66],
    ['KeyG', 67],
    ['KeyY', 68],
    ['KeyH', 69],
    ['KeyU', 70],
    ['KeyJ', 71],
    ['KeyK', 72],
    ['KeyO', 73],
    ['KeyL', 74],
    ['KeyP', 75],
    ['Semicolon', 76],
    ['Quote', 77],
    // Not notes: the shift keys, the gaps where a piano has no black key, other rows.
    ['KeyZ', null],
    ['KeyX', null],
    ['KeyR', null],
    ['KeyI', null],
    ['KeyQ', null],
    ['KeyV', null],
    ['Space', null],
    ['toString', null],
  ];
  for (const [code, note] of cases) assert.equal(typedNote(code, TYPING_FIRST_NOTE), note, code);
  const homeRow = ['KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL'];
  for (const code of [...homeRow, 'Semicolon', 'Quote'])
    assert.equal(isBlackKey(typedNote(code, 60)), false, code);
  for (const code of ['KeyW', 'KeyE', 'KeyT', 'KeyY', 'KeyU', 'KeyO', 'KeyP'])
    assert.equal(isBlackKey(typedNote(code, 60)), true, code);
  assert.deepEqual(['KeyZ', 'KeyX', 'KeyH', 'KeyV', 'KeyC', 'Space'].map(isTypingKey), [
    true,
    true,
    true,
    false,
    false,
    false,
  ]);
});

test('Z and X shift by an octave within C2–C6, which reaches every voicing note', () => {
  const cases = [
    ['KeyX', 60, 72],
    ['KeyZ', 60, 48],
    ['KeyZ', TYPING_LOWEST_FIRST, TYPING_LOWEST_FIRST],
    ['KeyX', TYPING_HIGHEST_FIRST, TYPING_HIGHEST_FIRST],
    ['KeyA', 60, 60],
  ];
  for (const [code, first, shifted] of cases)
    assert.equal(shiftedFirst(code, first), shifted, `${code} from ${first}`);
  assert.ok(TYPING_LOWEST_FIRST <= 37 && TYPING_HIGHEST_FIRST + 17 >= 92);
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
