// The progress map: a grid of the 12 keys by the chord qualities, each cell coloured by
// how well that chord is known over all its inversions, in one voicing type or in all.

import { chordDisplayName } from '../theory/chord-spelling.js';
import { QUALITY_IDS, QUALITY_LABELS } from '../theory/chords.js';
import { ROOT_DISPLAY, ROOTS_ARRAY } from '../theory/notes.js';
import { voicingOf } from '../session/practice-summary.js';
import { knownness } from '../session/weakness.js';

const LEVELS = 4;

/** The map's filter that keeps every voicing type. */
export const ALL_VOICING_TYPES = 'all';

/** The practice_summary rows of one voicing type, or all of them. */
export function rowsOfType(summary, voicing) {
  return voicing === ALL_VOICING_TYPES
    ? summary
    : summary.filter((row) => voicingOf(row) === voicing);
}

/**
 * practice_summary rows folded over the inversions (and the voicing types, where the rows
 * hold several): answers and correct answers add up; the time is the mean of the rows'
 * medians weighted by their correct answers (the answers themselves are not at hand).
 */
export function foldInversions(summary) {
  const cells = new Map();
  for (const row of summary) {
    const key = `${row.root}|${row.quality}`;
    const cell = cells.get(key) ?? { answers: 0, correct: 0, timeSum: 0 };
    cell.answers += row.answers;
    cell.correct += row.correct;
    if (row.medianMs !== null) cell.timeSum += row.medianMs * row.correct;
    cells.set(key, cell);
  }
  for (const cell of cells.values()) {
    cell.medianMs = cell.correct ? cell.timeSum / cell.correct : null;
  }
  return cells;
}

function element(tag, className, text = '') {
  const made = document.createElement(tag);
  made.className = className;
  made.textContent = text;
  return made;
}

function cellFor(root, quality, stats) {
  const known = knownness(stats);
  const cell = element(
    'div',
    known === null ? 'progress-cell unseen' : `progress-cell level-${Math.round(known * LEVELS)}`,
  );
  cell.dataset.chord = `${root}|${quality}`;
  const name = chordDisplayName(root, quality);
  if (stats) {
    const accuracy = Math.round((100 * stats.correct) / stats.answers);
    const time = stats.medianMs === null ? '–' : `${(stats.medianMs / 1000).toFixed(1)} s`;
    cell.title = `${name} · ${stats.answers} · ${accuracy}% · ${time}`;
  } else {
    cell.title = name;
  }
  return cell;
}

/** Rebuilds the map in `container` from practice_summary's answer, for one voicing type or all. */
export function drawProgressMap(container, summary, voicing = ALL_VOICING_TYPES) {
  const cells = foldInversions(rowsOfType(summary, voicing));
  const parts = [element('div', 'map-head')];
  for (const root of ROOTS_ARRAY) parts.push(element('div', 'map-head', ROOT_DISPLAY[root]));
  for (const quality of QUALITY_IDS) {
    parts.push(element('div', 'map-quality', QUALITY_LABELS[quality]));
    for (const root of ROOTS_ARRAY)
      parts.push(cellFor(root, quality, cells.get(`${root}|${quality}`)));
  }
  container.replaceChildren(...parts);
}
