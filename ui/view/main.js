// Start-up. Importing the notation library comes first (through the staff drawing): if
// it cannot be loaded this body never runs and the page stays at "loading...". The
// controls are already there: controls.js runs as its own script before this one.

import { doRandom, doRenderNext } from '../session/advance.js';
import {
  currentPressedNotes,
  redrawLiveStaff,
  showLiveStaff,
  updatePlayedDisplay,
} from '../session/held-notes.js';
import {
  doSetBarsPerChord,
  doToggleMetronome,
  doWarmUpMetronome,
  initMetronome,
  prepareMetronome,
} from '../session/metronome.js';
import { initMidi } from '../session/midi.js';
import { nameFormsWith, scoreFormPasses } from '../session/form-run.js';
import { initPractice } from '../session/practice-log.js';
import { voicingType } from '../session/voicing-choice.js';
import { checkChord, doSetCheckMode } from '../session/quiz.js';
import { doRender } from '../session/render-chord.js';
import { connectView } from '../session/view-hooks.js';
import { doHearChord } from '../session/piano.js';
import { noteCount, QUALITY_IDS } from '../theory/chords.js';
import { ROOTS_ARRAY } from '../theory/notes.js';
import { doCloseKeysHelp, doShowKeysHelp, installAccessKeys } from './access.js';
import * as chips from './chips.js';
import * as chordDisplay from './chord-display.js';
import * as earPanel from './ear-panel.js';
import { installFormControls } from './forms-panel.js';
import * as leadSheetView from './lead-sheet-view.js';
import { applyLang, doSetLang, initLang } from './i18n.js';
import * as liveStaffPanel from './live-staff-panel.js';
import * as metronomePanel from './metronome-panel.js';
import {
  chooseMode,
  closeMyProgressionEditor,
  deleteMyProgression,
  editMyProgression,
  initMyProgressions,
  saveMyProgression,
} from './my-progressions.js';
import * as midiStatus from './midi-status.js';
import * as motionLine from './motion-line.js';
import * as nextButton from './next-button.js';
import {
  doClearScreenKeyboard,
  doOfferScreenKeyboard,
  installScreenKeyboard,
} from './onscreen-keyboard.js';
import { initPracticeSwitches } from './practice-switches.js';
import * as progressView from './progress-view.js';
import * as progressionPanel from './progression-panel.js';
import * as quizView from './quiz-view.js';
import * as runSummary from './run-summary.js';
import { doToggleSidebar } from './sidebar.js';
import { installSpaceKey } from './space-key.js';
import { installTypingKeys } from './typing-keys.js';
import * as staff from './staff.js';
import { installVoicingControls } from './voicing-panel.js';
import { checkSettingsStorage } from './storage-notice.js';
import { startUpdateCheck } from './update-check.js';

// Chords drawn off screen in idle time after the first frame, so the drawing code is compiled
// before the first Space: every root (every signature, in an order that changes it each
// time), every quality, each inversion a chord has.
const WARM_UP_CHORDS = Object.freeze(
  Array.from({ length: 48 }, (_, i) => {
    const quality = QUALITY_IDS[i % QUALITY_IDS.length];
    return [ROOTS_ARRAY[(i * 7) % 12], quality, i % noteCount(quality)];
  }),
);
const whenIdle =
  window.requestIdleCallback ?? ((task) => setTimeout(() => task({ timeRemaining: () => 0 }), 0));

// For the start-up benchmark: every module this one imports has been fetched and run.
performance.mark('keyvane:modules-run');
const loading = document.getElementById('loading');
loading.textContent = '';
loading.classList.remove('loading-pulse');

connectView({
  readActiveChips: chips.readActiveChips,
  ...chordDisplay,
  ...staff,
  ...liveStaffPanel,
  ...quizView,
  showMotionLine: motionLine.showMotionLine,
  ...progressionPanel,
  ...leadSheetView,
  ...nextButton,
  ...metronomePanel,
  ...midiStatus,
  ...progressView,
  ...runSummary,
  showTargetStaff: earPanel.showTargetStaff,
  showTimingOffset: earPanel.showTimingOffset,
});
initLang();
installAccessKeys();
chips.installChipToggles();
initMetronome();
metronomePanel.installTempoDisplay();
initMyProgressions();
initPractice(window.keyvaneHost, () => voicingType);
// Runs are listed under the name their form has in the mode selector, in the page's language.
nameFormsWith(
  (id) => document.querySelector(`#modeSelect option[value="${CSS.escape(id)}"]`)?.textContent,
);
scoreFormPasses();
initPracticeSwitches();
progressView.installProgressView();
earPanel.installEarControls();
installVoicingControls();
installFormControls();
installScreenKeyboard();
installTypingKeys();
// Not waited for: whatever it writes comes after the first chord.
initMidi(window.keyvaneHost);

Object.assign(window, {
  renderNext: doRenderNext,
  renderRandom: doRandom,
  renderChord: doRender,
  selectAllChips: chips.doSelectAll,
  clearAllChips: chips.doClearAll,
  // "Add…" in the mode selector opens the editor; every other entry is a mode.
  setMode: chooseMode,
  editMyProgression,
  saveMyProgression,
  closeMyProgressionEditor,
  deleteMyProgression,
  toggleMetronome: doToggleMetronome,
  warmUpMetronome: doWarmUpMetronome,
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
  hearChord: doHearChord,
  toggleSidebar: doToggleSidebar,
  openProgress: progressView.doOpenProgress,
  closeProgress: progressView.doCloseProgress,
  exportProgress: progressView.doExportProgress,
  filterProgress: progressView.doFilterProgress,
  clearScreenKeyboard: doClearScreenKeyboard,
  offerScreenKeyboard: doOfferScreenKeyboard,
  showKeysHelp: doShowKeysHelp,
  closeKeysHelp: doCloseKeysHelp,
});

installSpaceKey();
applyLang();
doRender('C', 'maj7', 0);
// Start-up timestamps for the benchmarks: the first chord in the document, and the frame that
// shows it (the task right after that frame's rendering).
performance.mark('keyvane:first-chord');
// A zero-delay timer, not a MessageChannel: WebKit passes channel messages through another
// process.
requestAnimationFrame(() => {
  setTimeout(() => {
    performance.mark('keyvane:first-frame');
    prepareMetronome();
    staff.warmUpStaffDrawing(WARM_UP_CHORDS, whenIdle);
  }, 0);
});
checkSettingsStorage();

// Only inside the host, and not waited for: the first chord is already on screen.
if (window.keyvaneHost) startUpdateCheck(window.keyvaneHost);
