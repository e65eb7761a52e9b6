// The page as the session sees it. Session modules keep the state and decide what is
// shown; view modules read the controls and write the page. The start-up connects the two,
// so no session module imports the view or touches the document, and the view is handed
// everything it draws.

// Each operation with the view module that provides it: first what the session reads from
// the controls, then what it has the page show.
const OPERATIONS = Object.freeze({
  readActiveChips: 'chips.js',
  readTempo: 'metronome-panel.js',
  readClickVolume: 'metronome-panel.js',
  readStartingKey: 'progression-panel.js',
  showChordTitle: 'chord-display.js',
  drawTargetStaff: 'staff.js',
  showTargetStaff: 'ear-panel.js',
  showTimingOffset: 'ear-panel.js',
  renderLiveStaff: 'staff.js',
  showLiveStaffPanel: 'live-staff-panel.js',
  hideLiveStaffPanel: 'live-staff-panel.js',
  writePlayedNotes: 'live-staff-panel.js',
  markCheckTab: 'quiz-view.js',
  clearVerdict: 'quiz-view.js',
  showVerdict: 'quiz-view.js',
  showMotionLine: 'quiz-view.js',
  endVerdictAnimation: 'quiz-view.js',
  showMidiConnected: 'midi-status.js',
  showMidiDisconnected: 'midi-status.js',
  showMidiUnsupported: 'midi-status.js',
  showProgressionPanel: 'progression-panel.js',
  drawProgressionStrip: 'progression-panel.js',
  clearProgressionStrip: 'progression-panel.js',
  drawLeadSheet: 'lead-sheet-view.js',
  clearLeadSheet: 'lead-sheet-view.js',
  showNextLabelFor: 'next-button.js',
  showMetronomeRunning: 'metronome-panel.js',
  updateBeatDots: 'metronome-panel.js',
  drawBarProgress: 'metronome-panel.js',
  markBarsButton: 'metronome-panel.js',
  showPracticeProblem: 'progress-view.js',
  showPracticeRecording: 'progress-view.js',
  showRunSummary: 'run-summary.js',
  clearRunSummary: 'run-summary.js',
});

export const view = {};

/** Takes every operation from `modules` (the view modules' exports); called once at start-up. */
export function connectView(modules) {
  for (const [name, file] of Object.entries(OPERATIONS)) {
    if (typeof modules[name] !== 'function')
      throw new Error(`view operation ${name} (${file}) is missing`);
    view[name] = modules[name];
  }
  Object.freeze(view);
}
