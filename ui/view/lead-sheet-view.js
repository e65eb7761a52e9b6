// The lead-sheet strip over the staves: the key and the next chord, then the bars of the
// progression four to a line, the current bar marked. Two lines show (more in a tall window);
// the line with the current bar is scrolled to the top of them.

import { chordDisplayName } from '../theory/chord-spelling.js';
import { ROOT_DISPLAY } from '../theory/notes.js';
import { onLanguageChange, t } from './i18n.js';

const BARS_PER_LINE = 4;
const byId = (id) => document.getElementById(id);

// What is drawn, kept to rewrite the texts in another language.
let shown = null;

const fill = (text, values) =>
  text.replace(/\{(\w+)\}/g, (_, name) => String(values[name] ?? `{${name}}`));

function element(tag, className, text = '') {
  const node = document.createElement(tag);
  node.className = className;
  node.textContent = text;
  return node;
}

function writeHead() {
  const { key, next } = shown;
  byId('leadSheetKey').textContent = fill(t('leadSheetKey'), { key: ROOT_DISPLAY[key] });
  byId('nextChord').textContent = next
    ? fill(t('nextChord'), { chord: chordDisplayName(next.root, next.quality) })
    : '';
}

function barElement(cells, index, currentBar, step) {
  const bar = element('div', index === currentBar ? 'lead-bar current' : 'lead-bar');
  if (index === currentBar) bar.setAttribute('aria-current', 'true');
  for (const cell of cells ?? []) {
    // A bar the chord before goes on through reads as a repeat sign would: the chord, faint.
    const className = ['lead-chord', cell.held && 'held', cell.step === step && 'current']
      .filter(Boolean)
      .join(' ');
    bar.append(element('span', className, chordDisplayName(cell.root, cell.quality)));
  }
  return bar;
}

/** `sheet`: { key, bars (lead-sheet.js), currentBar, step, next }. */
export function drawLeadSheet(sheet) {
  shown = sheet;
  const lines = [];
  for (let first = 0; first < sheet.bars.length; first += BARS_PER_LINE) {
    const line = element('div', 'lead-line');
    for (let index = first; index < first + BARS_PER_LINE; index += 1) {
      line.append(
        index < sheet.bars.length
          ? barElement(sheet.bars[index], index, sheet.currentBar, sheet.step)
          : element('div', 'lead-bar empty'),
      );
    }
    lines.push(line);
  }
  const strip = byId('leadSheetBars');
  strip.replaceChildren(...lines);
  writeHead();
  const section = byId('leadSheet');
  section.hidden = false;
  section.closest('.score-area').classList.add('lead-sheet-shown');
  const current = lines[Math.floor(sheet.currentBar / BARS_PER_LINE)];
  strip.scrollTop = current ? current.offsetTop - strip.firstChild.offsetTop : 0;
}

export function clearLeadSheet() {
  shown = null;
  byId('leadSheetBars').replaceChildren();
  const section = byId('leadSheet');
  section.hidden = true;
  section.closest('.score-area').classList.remove('lead-sheet-shown');
}

onLanguageChange(() => {
  if (shown) writeHead();
});
