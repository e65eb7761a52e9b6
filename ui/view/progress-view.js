// The Progress view: a panel over the score area, opened from the sidebar and closed with
// its button or Escape. It reads the record afresh at each opening: the map of keys by
// qualities, in all voicing types or the one its filter picks, and the two plots over the
// last 30 days, the runs through forms per form and key, the Export button inside the host,
// a note outside it that the record lasts for this session only, and a quiet line for a
// problem with the record.

import { practiceRecord, reportPracticeProblem, takeStatus } from '../session/practice-log.js';
import { dayLabels } from '../session/practice-summary.js';
import { VOICING_TYPE_IDS } from '../theory/voicings.js';
import { onLanguageChange, t } from './i18n.js';
import { ALL_VOICING_TYPES, drawProgressMap } from './progress-map.js';
import { drawProgressPlots } from './progress-plots.js';
import { drawProgressRuns, openGroups } from './progress-runs.js';

export const PROGRESS_DAYS = 30;
// The newest runs, whatever their form: enough for weeks of practice, few enough to read.
export const RUNS_LISTED = 200;

const PROBLEM_TEXT_KEYS = Object.freeze({
  damaged: 'practiceRecordDamaged',
  unwritable: 'practiceNotRecorded',
  newer: 'practiceNotRecorded',
  notRecorded: 'practiceNotRecorded',
  error: 'practiceRecordError',
});

const byId = (id) => document.getElementById(id);

let problem = null;
let exported = null; // { path } or { error }
let shown = null; // what the view shows: { summary, days, labels, runs }
// The map's voicing type, kept from one opening to the next.
let voicingFilter = ALL_VOICING_TYPES;
// Each opening counts; an answer read for an earlier one is not drawn.
let openings = 0;
let focusBeforeOpening = null;

function writeProblem() {
  const line = byId('progressProblem');
  line.hidden = problem === null;
  line.textContent = problem ? t(PROBLEM_TEXT_KEYS[problem.kind] ?? PROBLEM_TEXT_KEYS.error) : '';
  line.title = problem ? problem.message : '';
}

/**
 * The record's problem, told once by the session; it stays on the quiet line. A failed read
 * that follows from a problem already shown (an unwritable record cannot be read either)
 * leaves the line to the problem.
 */
export function showPracticeProblem(kind, message) {
  if (kind === 'error' && problem && problem.kind !== 'error') return;
  problem = { kind, message };
  writeProblem();
}

// What a record that records again no longer says; a damaged record set aside stays said.
const NOT_RECORDING = new Set(['unwritable', 'newer', 'notRecorded']);

/** The record takes answers again: a line saying it does not is cleared. */
export function showPracticeRecording() {
  if (!problem || !NOT_RECORDING.has(problem.kind)) return;
  problem = null;
  writeProblem();
}

function writeExportResult() {
  const line = byId('progressExportResult');
  line.hidden = exported === null;
  if (!exported) return;
  if (exported.error) {
    line.textContent = exported.error;
    return;
  }
  const reveal = document.createElement('a');
  reveal.id = 'progressReveal';
  reveal.href = '#';
  reveal.textContent = t('progressReveal');
  reveal.addEventListener('click', (event) => {
    event.preventDefault();
    practiceRecord.reveal(exported.path).catch((error) => console.error('Reveal failed:', error));
  });
  line.replaceChildren(t('progressExported').replace('{path}', exported.path), reveal);
}

function drawRuns(openIds = null) {
  if (!shown) return;
  byId('progressRunsEmpty').hidden = shown.runs.length > 0;
  drawProgressRuns(byId('progressRuns'), shown.runs, openIds);
}

onLanguageChange(() => {
  writeProblem();
  writeExportResult();
  drawRuns(openGroups(byId('progressRuns')));
});

// Without its plots (uPlot failed to load) the view still shows the map.
async function drawPlots() {
  if (!shown) return;
  try {
    await drawProgressPlots(
      { answersBox: byId('progressAnswersPlot'), timesBox: byId('progressTimesPlot') },
      shown.labels,
      shown.days,
    );
  } catch (error) {
    console.error('Progress plots not drawn:', error);
  }
}

export async function doOpenProgress() {
  const panel = byId('progressView');
  const opening = ++openings;
  const scoreArea = panel.closest('.score-area');
  scoreArea.scrollTop = 0;
  scoreArea.classList.add('progress-shown');
  panel.hidden = false;
  // Keyboard users land in the view, and go back where they were when it closes.
  focusBeforeOpening = document.activeElement;
  byId('progressClose').focus();
  panel.dataset.state = 'loading';
  byId('progressExport').hidden = !practiceRecord.canExport;
  byId('progressSessionNote').hidden = practiceRecord.lasting;
  // The status first: the problem it carries is handed out once and explains the rest.
  const [status, summaryRead, daysRead, runsRead] = await Promise.allSettled([
    practiceRecord.status(),
    practiceRecord.summary(PROGRESS_DAYS),
    practiceRecord.days(PROGRESS_DAYS),
    practiceRecord.listRuns(RUNS_LISTED),
  ]);
  if (status.status === 'fulfilled') takeStatus(status.value);
  for (const read of [status, summaryRead, daysRead, runsRead]) {
    if (read.status === 'rejected') reportPracticeProblem('error', read.reason);
  }
  const summary = summaryRead.value ?? [];
  const days = daysRead.value ?? [];
  const runs = runsRead.value ?? [];
  if (opening !== openings || panel.hidden) return;
  shown = { summary, days, labels: dayLabels(PROGRESS_DAYS, Date.now()), runs };
  byId('progressEmpty').hidden = summary.length > 0;
  drawProgressMap(byId('progressMap'), summary, voicingFilter);
  drawRuns();
  await drawPlots();
  if (opening === openings) panel.dataset.state = 'drawn';
}

export function doCloseProgress() {
  openings += 1;
  const panel = byId('progressView');
  const focusWasInside = panel.contains(document.activeElement);
  panel.hidden = true;
  panel.closest('.score-area').classList.remove('progress-shown');
  if (focusWasInside) focusBeforeOpening?.focus?.();
  focusBeforeOpening = null;
}

export async function doExportProgress() {
  try {
    exported = { path: await practiceRecord.exportCsv() };
  } catch (error) {
    console.error('Export failed:', error);
    exported = { error: String(error) };
  }
  writeExportResult();
}

/** The map shows the answers in one voicing type, or in all of them (ALL_VOICING_TYPES). */
export function doFilterProgress(voicing) {
  voicingFilter = VOICING_TYPE_IDS.includes(voicing) ? voicing : ALL_VOICING_TYPES;
  byId('progressVoicing').value = voicingFilter;
  if (shown) drawProgressMap(byId('progressMap'), shown.summary, voicingFilter);
}

/**
 * The filter's entries, from the voicing table (the language change rewrites them); Escape
 * closes the view; a theme change redraws its plots in the new colours.
 */
export function installProgressView() {
  byId('progressVoicing').replaceChildren(
    ...[ALL_VOICING_TYPES, ...VOICING_TYPE_IDS].map((voicing) => {
      const option = document.createElement('option');
      option.value = voicing;
      option.dataset.i18nOpt = voicing === ALL_VOICING_TYPES ? 'allTypes' : voicing;
      option.textContent = t(option.dataset.i18nOpt);
      return option;
    }),
  );
  byId('progressVoicing').value = voicingFilter;
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !byId('progressView').hidden) doCloseProgress();
  });
  new MutationObserver(() => {
    if (!byId('progressView').hidden) drawPlots();
  }).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
}
