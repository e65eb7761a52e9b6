// The Practice and Quiz tabs: whether the held keys are judged.

import { view } from './view-hooks.js';

/** "free" (Practice) or "check" (Quiz). */
export let checkMode = 'free';

export function doSetCheckMode(mode) {
  checkMode = mode;
  view.markCheckTab(mode);
  view.clearVerdict();
  // The held keys stay and the live staff keeps showing them; only the line empties.
  view.writePlayedNotes([]);
}
