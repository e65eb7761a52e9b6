// Start-up. Importing the notation library comes first (through the staff drawing): if
// it cannot be loaded this body never runs and the page stays at "loading...". The
// controls are already there: controls.js runs as its own script before this one.

import { doRandom, doRenderNext, installSpaceKey } from '../session/advance.js';
import { doClearAll, doSelectAll, installChipToggles } from '../session/chips.js';
import {
  currentPressedNotes,
  redrawLiveStaff,
  showLiveStaff,
  updatePlayedDisplay,
} from '../session/held-notes.js';
import { doSetBarsPerChord, doToggleMetronome, initMetronome } from '../session/metronome.js';
import { initMidi } from '../session/midi.js';
import { doSetMode } from '../session/progression.js';
import { checkChord, doSetCheckMode } from '../session/quiz.js';
import { doRender } from '../session/render-chord.js';
import { connectView } from '../session/view-hooks.js';
import * as chordDisplay from './chord-display.js';
import { applyLang, doSetLang, initLang } from './i18n.js';
import * as liveStaffPanel from './live-staff-panel.js';
import * as metronomePanel from './metronome-panel.js';
import * as midiStatus from './midi-status.js';
import * as nextButton from './next-button.js';
import * as progressionPanel from './progression-panel.js';
import * as quizView from './quiz-view.js';
import { doToggleSidebar } from './sidebar.js';
import * as staff from './staff.js';

const loading = document.getElementById('loading');
loading.textContent = '';
loading.classList.remove('loading-pulse');

connectView({
  ...chordDisplay,
  ...staff,
  ...liveStaffPanel,
  ...quizView,
  ...progressionPanel,
  ...nextButton,
  ...metronomePanel,
  ...midiStatus,
});
initLang();
installChipToggles();
initMetronome();
metronomePanel.installTempoDisplay();
// Not waited for: whatever it writes comes after the first chord.
initMidi();

Object.assign(window, {
  renderNext: doRenderNext,
  renderRandom: doRandom,
  renderChord: doRender,
  selectAllChips: doSelectAll,
  clearAllChips: doClearAll,
  setMode: doSetMode,
  toggleMetronome: doToggleMetronome,
  setBarsPerChord: doSetBarsPerChord,
  setCheckMode: doSetCheckMode,
  // The live staff drawn from the held notes, as the page's interface names it.
  _midi: {
    currentPressedNotes,
    updatePlayedDisplay,
    checkChord,
    showLiveStaff,
    renderLiveStaff: redrawLiveStaff,
  },
  setLang: doSetLang,
  toggleSidebar: doToggleSidebar,
});

installSpaceKey();
applyLang();
doRender('C', 'maj7', 0);
