// The on-screen keyboard under the staves: its keys drawn to scale from keyboard-layout.js,
// lit while held on any source, worked with the mouse, a finger or the keyboard.
//
// A mouse press does not take the focus, so Space still advances after a click on a key;
// from the keyboard the keys are one Tab stop walked with the arrow keys, and Enter or Space
// latches the key that has the focus. Times are the page's clock at the handler, as for the
// other sources.

import { currentPressedNotes, onChordShown } from '../session/held-notes.js';
import { BLACK_KEY_LENGTH, keyboardKeys, whiteKeyCount } from '../session/keyboard-layout.js';
import { onNoteInput } from '../session/note-input.js';
import {
  cancelAllPresses,
  clearScreenKeys,
  latchedNotes,
  pressCancel,
  pressEnd,
  pressMove,
  pressStart,
  setScreenKeyboardShown,
  toggleLatch,
} from '../session/screen-keys.js';
import { SCREEN_KEYBOARD_SETTING, installStoredSwitch } from './settings.js';

const KEYS = keyboardKeys();
// Where the keyboard opens scrolled to in a narrow window, and the key that first takes the
// focus: middle C, amid the voicings.
const MIDDLE_C = 60;
const ROW_STEPS = Object.freeze({ ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 });

const byId = (id) => document.getElementById(id);
let buttons = [];

function keyButton({ note, black, name, x, width }) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = black ? 'screen-key black' : 'screen-key white';
  button.dataset.note = String(note);
  button.setAttribute('aria-label', name);
  button.setAttribute('aria-pressed', 'false');
  button.tabIndex = note === MIDDLE_C ? 0 : -1;
  button.style.setProperty('--key-x', String(x));
  button.style.setProperty('--key-w', String(width));
  return button;
}

/** Lights the keys held on any source and marks those latched here; after every change. */
export function refreshScreenKeys() {
  for (const button of buttons) {
    const note = Number(button.dataset.note);
    button.classList.toggle('lit', currentPressedNotes.has(note));
    button.setAttribute('aria-pressed', String(latchedNotes.has(note)));
  }
}

const noteUnder = (x, y) => {
  const key = document.elementFromPoint(x, y)?.closest?.('.screen-key');
  return key ? Number(key.dataset.note) : null;
};

function installPointer(row) {
  row.addEventListener('pointerdown', (event) => {
    const key = event.target.closest('.screen-key');
    if (!key || (event.pointerType === 'mouse' && event.button !== 0)) return;
    // No focus and no text selection from a press; the row follows the pointer everywhere.
    event.preventDefault();
    row.setPointerCapture(event.pointerId);
    pressStart(event.pointerId, Number(key.dataset.note), event.pointerType);
    refreshScreenKeys();
  });
  row.addEventListener('pointermove', (event) => {
    if (!row.hasPointerCapture(event.pointerId)) return;
    const note = noteUnder(event.clientX, event.clientY);
    if (note === null) return;
    pressMove(event.pointerId, note);
    refreshScreenKeys();
  });
  row.addEventListener('pointerup', (event) => {
    pressEnd(event.pointerId);
    refreshScreenKeys();
  });
  row.addEventListener('pointercancel', (event) => {
    pressCancel(event.pointerId);
    refreshScreenKeys();
  });
  // A click from the keyboard (Enter, Space) or a screen reader has no pointer before it.
  row.addEventListener('click', (event) => {
    const key = event.target.closest('.screen-key');
    if (!key || event.detail !== 0) return;
    toggleLatch(Number(key.dataset.note));
    refreshScreenKeys();
  });
}

// One Tab stop: the arrow keys walk the keys, Home and End reach the ends.
function installArrowKeys(row) {
  row.addEventListener('keydown', (event) => {
    const from = buttons.indexOf(event.target);
    if (from < 0 || event.altKey || event.ctrlKey || event.metaKey) return;
    let to;
    if (Object.hasOwn(ROW_STEPS, event.key))
      to = Math.min(buttons.length - 1, Math.max(0, from + ROW_STEPS[event.key]));
    else if (event.key === 'Home') to = 0;
    else if (event.key === 'End') to = buttons.length - 1;
    else return;
    event.preventDefault();
    buttons[from].tabIndex = -1;
    buttons[to].tabIndex = 0;
    buttons[to].focus();
  });
}

function scrollToMiddleC() {
  const board = byId('screenKeyboard');
  const key = buttons.find((button) => Number(button.dataset.note) === MIDDLE_C);
  board.scrollLeft = key.offsetLeft - (board.clientWidth - key.offsetWidth) / 2;
}

function applyShown(shown) {
  byId('screenKeyboardDock').hidden = !shown;
  byId('screenKeyboardOffer').hidden = shown;
  document.querySelector('.score-area').classList.toggle('with-keys', shown);
  setScreenKeyboardShown(shown);
  refreshScreenKeys();
  if (shown) scrollToMiddleC();
}

/** Builds the keyboard and restores its switch; called once at start-up. */
export function installScreenKeyboard() {
  const board = byId('screenKeyboard');
  const row = document.createElement('div');
  row.className = 'screen-keys';
  row.style.setProperty('--white-keys', String(whiteKeyCount(KEYS)));
  row.style.setProperty('--black-length', String(BLACK_KEY_LENGTH));
  buttons = KEYS.map(keyButton);
  row.append(...buttons);
  board.append(row);
  installPointer(row);
  installArrowKeys(row);
  window.addEventListener('blur', () => {
    cancelAllPresses();
    refreshScreenKeys();
  });
  onNoteInput(refreshScreenKeys);
  // A latched key also held on another source is let go without a change to the held notes.
  onChordShown(refreshScreenKeys);
  installStoredSwitch('screenKeyboardSwitch', SCREEN_KEYBOARD_SETTING, applyShown);
}

/** "Clear": every key of the on-screen keyboard comes up. */
export function doClearScreenKeyboard() {
  clearScreenKeys();
  refreshScreenKeys();
}

/** The button in the line that says no MIDI keyboard is there: shows the keyboard, focus on it. */
export function doOfferScreenKeyboard() {
  const box = byId('screenKeyboardSwitch');
  if (!box.checked) {
    box.checked = true;
    box.dispatchEvent(new Event('change'));
  }
  buttons.find((button) => button.tabIndex === 0)?.focus();
}
