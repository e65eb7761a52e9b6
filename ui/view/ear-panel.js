// The piano and "Symbol only" on the page: the speaker button and H, the two switches,
// the piano's volume (each stored like the other settings), Tab held to see the target
// staff, and the timing of a chord beside its verdict.

import { doHearChord, doSetPianoVolume, doSetPlayEachChord } from '../session/piano.js';
import { doSetSymbolOnly, holdReveal } from '../session/symbol-only.js';
import { offsetText } from '../session/timing.js';
import { onLanguageChange, t } from './i18n.js';
import {
  PIANO_VOLUME_SETTING,
  PLAY_EACH_CHORD_SETTING,
  SYMBOL_ONLY_SETTING,
  readSetting,
  writeSetting,
} from './settings.js';

const DEFAULT_PIANO_VOLUME = 80;

// Where a key types text, H and Tab keep their usual meaning.
const typesText = (target) =>
  (target instanceof HTMLInputElement && target.type === 'text') || target instanceof HTMLTextAreaElement;

function readVolume() {
  const stored = Number.parseInt(readSetting(PIANO_VOLUME_SETTING) ?? '', 10);
  return Number.isInteger(stored) && stored >= 0 && stored <= 100 ? stored : DEFAULT_PIANO_VOLUME;
}

function installSwitch(id, setting, apply) {
  const box = document.getElementById(id);
  box.checked = readSetting(setting) === 'on';
  apply(box.checked);
  box.addEventListener('change', () => {
    writeSetting(setting, box.checked ? 'on' : 'off');
    apply(box.checked);
  });
}

/** Restores the stored options and connects the controls; called once at start-up. */
export function installEarControls() {
  const volume = document.getElementById('pianoVolume');
  volume.value = String(readVolume());
  doSetPianoVolume(Number(volume.value) / 100);
  volume.addEventListener('input', () => {
    writeSetting(PIANO_VOLUME_SETTING, volume.value);
    doSetPianoVolume(Number(volume.value) / 100);
  });
  installSwitch('playEachChord', PLAY_EACH_CHORD_SETTING, doSetPlayEachChord);
  installSwitch('symbolOnly', SYMBOL_ONLY_SETTING, doSetSymbolOnly);

  document.addEventListener('keydown', (event) => {
    if (typesText(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.code === 'KeyH' && !event.repeat) {
      event.preventDefault();
      doHearChord();
    } else if (event.code === 'Tab' && document.getElementById('symbolOnly').checked) {
      // Only while the staff is hidden does Tab reveal instead of moving the focus.
      event.preventDefault();
      holdReveal(true);
    }
  });
  document.addEventListener('keyup', (event) => {
    if (event.code === 'Tab') holdReveal(false);
  });
  // A key let go in another window never reports its release here.
  window.addEventListener('blur', () => holdReveal(false));
  onLanguageChange(() => {
    document.getElementById('hearBtn').title = t('hearChord');
  });
}

export function showTargetStaff(shown) {
  document.getElementById('output').classList.toggle('symbol-hidden', !shown);
}

/** Beside the verdict, which it leaves with: "on the beat", "+120 ms" or "−40 ms". */
export function showTimingOffset(offsetMs) {
  const timing = document.createElement('span');
  timing.id = 'timingResult';
  timing.className = 'timing-result';
  timing.textContent = offsetText(offsetMs, t('onTheBeat'));
  document.getElementById('checkResult').append(timing);
}
