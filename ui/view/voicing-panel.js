// The voicing controls: "Voicing type" in the sidebar, "Judging" and "Rootless allowed" by
// the Practice and Quiz tabs, and "Smooth voice leading" in the progression panel. Each is
// stored like the other settings and restored at start; a new voicing type redraws the chord
// on screen.

import { redrawShownChord } from '../session/render-chord.js';
import {
  setJudgingRule,
  setRootlessAllowed,
  setSmoothVoiceLeading,
  setVoicingType,
} from '../session/voicing-choice.js';
import {
  JUDGING_SETTING,
  ROOTLESS_ALLOWED_SETTING,
  SMOOTH_VOICE_LEADING_SETTING,
  VOICING_TYPE_SETTING,
  installStoredSwitch,
  readSetting,
  writeSetting,
} from './settings.js';

// A stored selector: set from the setting (the session says which value it took), stored and
// applied at every change.
function installStoredSelect(id, setting, apply, afterChange = () => {}) {
  const select = document.getElementById(id);
  select.value = apply(readSetting(setting) ?? select.value);
  select.addEventListener('change', () => {
    writeSetting(setting, select.value);
    apply(select.value);
    afterChange();
  });
}

/** Restores the stored choices and connects the controls; called once at start-up. */
export function installVoicingControls() {
  installStoredSelect('voicingType', VOICING_TYPE_SETTING, setVoicingType, redrawShownChord);
  installStoredSelect('judgingRule', JUDGING_SETTING, setJudgingRule);
  installStoredSwitch('rootlessAllowed', ROOTLESS_ALLOWED_SETTING, setRootlessAllowed);
  installStoredSwitch('smoothVoiceLeading', SMOOTH_VOICE_LEADING_SETTING, setSmoothVoiceLeading);
}
