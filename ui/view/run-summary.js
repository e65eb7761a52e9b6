// The summary of a pass through a form, under the verdict in the Quiz: which form in which
// key, then how the pass went. It stays until the next pass ends or the Quiz is left, and is
// read out once as it appears.

import { ROOT_DISPLAY } from '../theory/notes.js';
import { runSummaryText } from '../session/run-score.js';
import { RUN_TEXTS } from './run-texts.js';
import { announce } from './access.js';
import { onLanguageChange, t } from './i18n.js';

const byId = (id) => document.getElementById(id);

// The run texts of the current language, each falling back as every text does.
export const runTexts = () =>
  Object.fromEntries(Object.keys(RUN_TEXTS.en).map((key) => [key, t(key)]));

/** "Jazz blues in B♭": the form's name and the key of the pass. */
export const formInKey = (name, key) =>
  t('runsGroup')
    .replace('{form}', name)
    .replace('{key}', ROOT_DISPLAY[key] ?? key);

let shown = null; // { run, name }

function write() {
  const box = byId('runSummary');
  box.hidden = shown === null;
  if (!shown) {
    box.replaceChildren();
    return;
  }
  const heading = document.createElement('span');
  heading.className = 'run-summary-form';
  heading.textContent = formInKey(shown.name, shown.run.key);
  const text = document.createElement('span');
  text.className = 'run-summary-text';
  text.textContent = runSummaryText(shown.run, runTexts());
  box.replaceChildren(heading, text);
}

onLanguageChange(write);

export function showRunSummary(run, name) {
  shown = { run, name };
  write();
  announce(`${formInKey(name, run.key)}: ${runSummaryText(run, runTexts())}`);
}

export function clearRunSummary() {
  shown = null;
  write();
}
