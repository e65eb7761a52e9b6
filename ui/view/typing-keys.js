// The computer keyboard as piano on the page: its switch, the keys it plays, and the keys
// help and the hear button's hint, which say that H, T and V then need Shift. Keys typed into a text
// field stay text; Ctrl, Alt, Meta and Shift chords stay shortcuts.

import {
  releaseTypingKeys,
  setTypingPiano,
  typingKeyDown,
  typingKeyUp,
} from '../session/typing-piano.js';
import { onLanguageChange, t } from './i18n.js';
import { TYPING_PIANO_SETTING, installStoredSwitch } from './settings.js';
import { typesText } from './space-key.js';

const byId = (id) => document.getElementById(id);

const typesInto = (target) => typesText(target) || target?.isContentEditable === true;

let on = false;

// The keys help and the hear button name H, T and V as they work now.
function describeKeys() {
  for (const line of document.querySelectorAll('.typing-help')) line.hidden = !on;
  byId('keyHearKbd').textContent = on ? 'Shift+H' : 'H';
  byId('keyTapKbd').textContent = on ? 'Shift+T' : 'T';
  byId('keyPeekKbd').textContent = on ? 'Shift+V' : 'V';
  const text = byId('keyHearText');
  text.dataset.i18n = on ? 'keyHearShifted' : 'keyHear';
  text.textContent = t(text.dataset.i18n);
  byId('hearBtn').title = t(on ? 'hearChordShifted' : 'hearChord');
  const symbolOnly = byId('symbolOnly').labels[0].querySelector('[data-i18n]');
  symbolOnly.dataset.i18n = on ? 'symbolOnlyShifted' : 'symbolOnly';
  symbolOnly.textContent = t(symbolOnly.dataset.i18n);
}

function apply(turnedOn) {
  on = turnedOn;
  setTypingPiano(turnedOn);
  describeKeys();
}

/** Restores the switch and listens to the keys; called once at start-up. */
export function installTypingKeys() {
  document.addEventListener('keydown', (event) => {
    if (typesInto(event.target)) return;
    if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
    if (typingKeyDown(event.code, event.repeat)) event.preventDefault();
  });
  // Let go wherever the focus is now: the key was struck outside the text field.
  document.addEventListener('keyup', (event) => {
    if (typingKeyUp(event.code)) event.preventDefault();
  });
  // A key let go in another window never reports its release here.
  window.addEventListener('blur', () => releaseTypingKeys());
  installStoredSwitch('typingPianoSwitch', TYPING_PIANO_SETTING, apply);
  onLanguageChange(describeKeys);
}
