// What the quiz shows: the Practice and Quiz tabs in the sidebar and the verdict under the
// target staff.

import { announce } from './access.js';
import { t } from './i18n.js';

const VERDICTS = Object.freeze({
  correct: Object.freeze({ className: 'correct', icon: '✓', textKey: 'correct' }),
  wrong: Object.freeze({ className: 'wrong', icon: '✗', textKey: 'tryAgain' }),
});

function part(className, text) {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

export function markCheckTab(mode) {
  for (const tab of document.querySelectorAll('.mode-tab')) {
    const chosen = tab.dataset.check === mode;
    tab.classList.toggle('active', chosen);
    tab.setAttribute('aria-selected', String(chosen));
  }
}

export function clearVerdict() {
  const result = document.getElementById('checkResult');
  result.replaceChildren();
  result.className = 'check-result';
}

/** Icon and text in the success or error colour, popping in. */
export function showVerdict(correct) {
  const verdict = correct ? VERDICTS.correct : VERDICTS.wrong;
  const result = document.getElementById('checkResult');
  result.className = `check-result ${verdict.className} animate`;
  const icon = part('check-icon', verdict.icon);
  icon.setAttribute('aria-hidden', 'true');
  result.replaceChildren(icon, part('check-text', t(verdict.textKey)));
  announce(t(verdict.textKey));
}

/** So the next verdict pops in anew. */
export function endVerdictAnimation() {
  document.getElementById('checkResult').classList.remove('animate');
}
