// The MIDI Input section's status: the dot (green while connected) and the line beside it.

import { onLanguageChange, t } from './i18n.js';

let connected = false;

// The sidebar's status line, and the line under the staves while no keyboard is connected.
function writeStatus(text) {
  document.getElementById('midiStatusText').textContent = text;
  document.getElementById('keyboardLineText').textContent = text;
  document.getElementById('keyboardLine').hidden = connected;
}

export function showMidiConnected(name) {
  connected = true;
  document.getElementById('midiDot').classList.add('connected');
  writeStatus(name);
}

// Both in English whatever the language; a language change rewrites them in its own.
export function showMidiDisconnected() {
  connected = false;
  document.getElementById('midiDot').classList.remove('connected');
  writeStatus('No MIDI device');
}

export function showMidiUnsupported() {
  writeStatus('MIDI not supported');
}

onLanguageChange(() => {
  if (!connected) writeStatus(t('noMidi'));
});
