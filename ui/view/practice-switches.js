// The switches "Focus on weak chords" (in the filters) and "Advance on correct" (under the
// quiz tabs): stored like the other settings and read once at start; off at first start.

import { setAdvanceOnCorrect, setFocusWeak } from '../session/practice-log.js';
import { ADVANCE_ON_CORRECT_SETTING, FOCUS_WEAK_SETTING, installStoredSwitch } from './settings.js';

const SWITCHES = Object.freeze([
  Object.freeze({ id: 'focusWeak', setting: FOCUS_WEAK_SETTING, apply: setFocusWeak }),
  Object.freeze({
    id: 'advanceOnCorrect',
    setting: ADVANCE_ON_CORRECT_SETTING,
    apply: setAdvanceOnCorrect,
  }),
]);

export function initPracticeSwitches() {
  for (const { id, setting, apply } of SWITCHES) installStoredSwitch(id, setting, apply);
}
