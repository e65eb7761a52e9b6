// The Progress view's runs through forms: one group per form and key, the group played
// last first and open, each run newest first with when it started and how it went. Groups
// open and close from the keyboard (they are disclosure widgets).

import { runSummaryText } from '../session/run-score.js';
import { formName } from '../session/form-run.js';
import { currentLang } from './i18n.js';
import { formInKey, runTexts } from './run-summary.js';

/** A list_runs row as the summary line reads a run. */
export const runOfRow = (row) => ({
  key: row.key,
  total: row.chordCount,
  correctCount: row.correctCount,
  meanOffsetMs: row.meanOffsetMs,
  slowest: row.slowest,
});

/** list_runs rows (newest first) by form and key, in the order each was last played. */
export function groupRuns(rows) {
  const groups = new Map();
  for (const row of rows) {
    const id = `${row.form}|${row.key}`;
    if (!groups.has(id)) groups.set(id, { form: row.form, key: row.key, runs: [] });
    groups.get(id).runs.push(row);
  }
  return [...groups.values()];
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

const when = (ms) =>
  new Date(ms).toLocaleString(currentLang, { dateStyle: 'medium', timeStyle: 'short' });

/** Draws the groups into `box`; `openIds` keeps open the groups the player had open. */
export function drawProgressRuns(box, rows, openIds = null) {
  const texts = runTexts();
  box.replaceChildren(
    ...groupRuns(rows).map((group, index) => {
      const id = `${group.form}|${group.key}`;
      const details = element('details', 'progress-runs-group');
      details.dataset.group = id;
      details.open = openIds ? openIds.has(id) : index === 0;
      details.append(
        element(
          'summary',
          'progress-runs-heading',
          `${formInKey(formName(group.form), group.key)} (${group.runs.length})`,
        ),
      );
      const list = element('ol', 'progress-runs-list');
      for (const row of group.runs) {
        const item = element('li', 'progress-run');
        item.append(
          element('time', 'progress-run-when', when(row.startedAt)),
          element('span', 'progress-run-result', runSummaryText(runOfRow(row), texts)),
        );
        item.querySelector('time').dateTime = new Date(row.startedAt).toISOString();
        list.append(item);
      }
      details.append(list);
      return details;
    }),
  );
}

/** The groups open now, so a redraw (a language change) keeps them so. */
export const openGroups = (box) =>
  new Set([...box.querySelectorAll('details[open]')].map((details) => details.dataset.group));
