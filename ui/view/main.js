// Start-up. Importing the notation library comes first (through the staff module): if
// it cannot be loaded this body never runs and the page stays at "loading...".

import { doRandom, doRenderNext, installSpaceKey } from '../session/advance.js';
import { doClearAll, doSelectAll, installChipToggles } from '../session/chips.js';
import { doSetBarsPerChord, doToggleMetronome, initMetronome } from '../session/metronome.js';
import {
  currentPressedNotes,
  showLiveStaff,
  updatePlayedDisplay,
} from '../session/played-notes.js';
import { doSetMode } from '../session/progression.js';
import { doSetCheckMode } from '../session/quiz.js';
import { doRender } from '../session/show-chord.js';
import { connectView } from '../session/view-hooks.js';
import { applyLang, currentLang, doSetLang, initLang, t } from './i18n.js';
import { doToggleSidebar } from './sidebar.js';
import { drawTargetStaff, renderLiveStaff } from './staff.js';

const loading = document.getElementById('loading');
loading.textContent = '';
loading.classList.remove('loading-pulse');

connectView({ drawTargetStaff, renderLiveStaff, t });
initLang();
installChipToggles();
initMetronome();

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
  _midi: { currentPressedNotes, updatePlayedDisplay, showLiveStaff, renderLiveStaff },
  setLang: doSetLang,
  toggleSidebar: doToggleSidebar,
});

installSpaceKey();
document.getElementById('langSelect').value = currentLang;
applyLang();
doRender('C', 'maj7', 0);
