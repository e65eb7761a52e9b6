// Practice and Quiz tabs.

import { clearVerdict } from './played-notes.js';

/** "free" (Practice) or "check" (Quiz). */
export let checkMode = 'free';

export function doSetCheckMode(mode) {
  checkMode = mode;
  for (const tab of document.querySelectorAll('.mode-tab')) {
    tab.classList.toggle('active', tab.dataset.check === mode);
  }
  clearVerdict();
  // The held keys stay and the live staff keeps showing them.
  document.getElementById('playedNotes').textContent = '';
}
