// The piano and "Symbol only" on the page: the speaker button and H, the three switches,
// the piano's volume (each stored like the other settings), the peek key held to see the
// target staff, and the timing of a chord beside its verdict.

import { typesText } from './space-key.js';
import { doHearChord, doSetPianoVolume, doSetPlayEachChord } from '../session/piano.js';
import {
  doSetPlaySound,
  doWakePlayedSound,
  initPlayedSound,
} from '../session/played-notes-sound.js';
import { doSetSymbolOnly, holdReveal } from '../session/symbol-only.js';
import { typingTakes } from '../session/typing-piano.js';
import { offsetText } from '../session/timing.js';
import { onLanguageChange, t } from './i18n.js';
import {
  PIANO_VOLUME_SETTING,
  PLAY_EACH_CHORD_SETTING,
  PLAY_SOUND_SETTING,
  SYMBOL_ONLY_SETTING,
  installStoredSwitch,
  readSetting,
  writeSetting,
} from './settings.js';

const DEFAULT_PIANO_VOLUME = 80;
// Held to see the target staff in "Symbol only"; its label names it.
const PEEK_KEY = 'KeyV';

function readVolume() {
  const stored = Number.parseInt(readSetting(PIANO_VOLUME_SETTING) ?? '', 10);
  return Number.isInteger(stored) && stored >= 0 && stored <= 100 ? stored : DEFAULT_PIANO_VOLUME;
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
  installStoredSwitch('playEachChord', PLAY_EACH_CHORD_SETTING, doSetPlayEachChord);
  initPlayedSound();
  installStoredSwitch('playSound', PLAY_SOUND_SETTING, doSetPlaySound);
  for (const press of ['pointerdown', 'keydown']) {
    document.addEventListener(press, doWakePlayedSound, { capture: true });
  }
  installStoredSwitch('symbolOnly', SYMBOL_ONLY_SETTING, doSetSymbolOnly);

  // Where a key types text, H and V keep their usual meaning. The peek key is one that
  // moves no focus, so Tab always reaches the box that turns "Symbol only" off. While the
  // computer keyboard is a piano H and V play notes, and Shift+H and Shift+V do their work.
  const ours = (event) => event.shiftKey || !typingTakes(event.code);
  document.addEventListener('keydown', (event) => {
    if (typesText(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.code === 'KeyH' && !event.repeat && ours(event)) {
      event.preventDefault();
      doHearChord();
    } else if (
      event.code === PEEK_KEY &&
      ours(event) &&
      document.getElementById('symbolOnly').checked
    ) {
      event.preventDefault();
      holdReveal(true);
    }
  });
  document.addEventListener('keyup', (event) => {
    if (event.code === PEEK_KEY) holdReveal(false);
  });
  // A key let go in another window never reports its release here.
  window.addEventListener('blur', () => holdReveal(false));
  onLanguageChange(() => {
    document.getElementById('hearBtn').title = t(
      typingTakes('KeyH') ? 'hearChordShifted' : 'hearChord',
    );
  });
}

export function showTargetStaff(shown) {
  document.getElementById('output').classList.toggle('symbol-hidden', !shown);
}

/** Beside the verdict, which it leaves with: "on the beat", "late 120 ms" or "early 40 ms". */
export function showTimingOffset(offsetMs) {
  const timing = document.createElement('span');
  timing.id = 'timingResult';
  timing.className = 'timing-result';
  timing.textContent = offsetText(offsetMs, {
    onTheBeat: t('onTheBeat'),
    early: t('timingEarly'),
    late: t('timingLate'),
  });
  document.getElementById('checkResult').append(timing);
}
