// The sidebar in progression mode: the progression panel in place of the chip groups, and
// the strip that shows the whole progression with the current step marked.

import { chordDisplayName } from '../theory/chord-spelling.js';
import { ROOT_DISPLAY } from '../theory/notes.js';

/** The starting key chosen: a root, or "random". */
export function readStartingKey() {
  return document.getElementById('iiViKey').value;
}

/** Shows the panel and hides the chip groups, or the reverse; the chips keep their state. */
export function showProgressionPanel(shown) {
  const panel = document.getElementById('iiViOptions');
  panel.hidden = !shown;
  for (const group of document.querySelectorAll('.filter-group')) {
    if (!panel.contains(group)) group.hidden = shown;
  }
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  node.textContent = text;
  return node;
}

/** The key line, then every step of `chords` with the one at `step` marked. */
export function drawProgressionStrip(key, chords, step) {
  const items = [element('div', 'progression-key', `Key: ${ROOT_DISPLAY[key]} Major`)];
  chords.forEach((chord, index) => {
    if (index > 0) items.push(element('span', 'prog-arrow', '→'));
    const className = index === step ? 'prog-step current' : 'prog-step';
    items.push(
      element('span', className, `${chord.label}: ${chordDisplayName(chord.root, chord.quality)}`),
    );
  });
  document.getElementById('progressionDisplay').replaceChildren(...items);
}

export function clearProgressionStrip() {
  document.getElementById('progressionDisplay').replaceChildren();
}
