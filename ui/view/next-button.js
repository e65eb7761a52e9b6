// The Next button's label: "Random" in random mode, "Next" in a progression mode, in the
// current language.

import { onLanguageChange, t } from './i18n.js';

let textKey = 'random';

function writeLabel() {
  document.getElementById('nextBtnLabel').textContent = t(textKey);
}

export function showNextLabelFor(mode) {
  textKey = mode === 'random' ? 'random' : 'next';
  writeLabel();
}

// The label is marked with its random-mode key; the mode decides, so this module rewrites it.
onLanguageChange(writeLabel, 'nextBtnLabel');
