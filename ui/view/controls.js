// The filter chips, the entries of the mode and starting-key selectors and the qualities the
// progression editor reads, built from the theory tables as the page loads. This is a script of its own, run before the main
// script, so the controls are in place for its body and stay in place when the notation
// library cannot be loaded.

import { INVERSION_NAMES, QUALITY_IDS, QUALITY_LABELS } from '../theory/chords.js';
import { ROOT_DISPLAY, ROOTS_ARRAY } from '../theory/notes.js';
import { QUALITY_HINT } from '../theory/numerals.js';
import { FORM_MENU } from '../theory/forms.js';
import { KEY_ORDER_IDS } from '../theory/key-order.js';
import { PROGRESSION_MENU } from '../theory/progressions.js';
import { translate } from './i18n.js';

// Each chip group: its id, the text key of the label over its row, its values in page
// order with their labels, and how many of the first values are on at start.
const CHIP_GROUPS = Object.freeze([
  {
    group: 'keys',
    labelKey: 'keys',
    values: ROOTS_ARRAY,
    label: (root) => ROOT_DISPLAY[root],
    activeAtStart: ROOTS_ARRAY.length,
  },
  {
    group: 'quality',
    labelKey: 'quality',
    values: QUALITY_IDS,
    label: (quality) => QUALITY_LABELS[quality],
    activeAtStart: 8, // the sevenths and ninths
  },
  {
    group: 'inv',
    labelKey: 'inversions',
    values: INVERSION_NAMES.map((_, inversion) => String(inversion)),
    label: (inversion) => INVERSION_NAMES[inversion],
    activeAtStart: INVERSION_NAMES.length,
  },
]);

function chip(group, value, label, active) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = active ? 'chip active' : 'chip';
  button.setAttribute('aria-pressed', String(active));
  button.dataset.group = group;
  button.dataset.value = value;
  button.textContent = label;
  return button;
}

function option(value, label) {
  const entry = document.createElement('option');
  entry.value = value;
  entry.textContent = label;
  return entry;
}

function chipRowUnder(labelKey) {
  const label = document.querySelector(`.filter-label[data-i18n="${labelKey}"]`);
  return label.closest('.filter-group').querySelector('.chip-row');
}

function progressionGroup({ label, options }) {
  const group = document.createElement('optgroup');
  group.label = label;
  group.append(...options.map(({ id, label: text }) => option(id, text)));
  return group;
}

// Arrow keys that move the focus within a chip row, and the keys that reach its ends.
const ROW_STEPS = Object.freeze({ ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 });

/**
 * A chip row is one Tab stop: the arrow keys, Home and End move within it, so the controls
 * after the 42 chips are a few Tab presses away. The chip last moved to keeps the stop.
 */
function installArrowKeys(row, chips) {
  chips.forEach((chip, index) => {
    chip.tabIndex = index === 0 ? 0 : -1;
  });
  row.addEventListener('keydown', (event) => {
    const from = chips.indexOf(event.target);
    if (from < 0 || event.altKey || event.ctrlKey || event.metaKey) return;
    let to;
    if (Object.hasOwn(ROW_STEPS, event.key))
      to = (from + ROW_STEPS[event.key] + chips.length) % chips.length;
    else if (event.key === 'Home') to = 0;
    else if (event.key === 'End') to = chips.length - 1;
    else return;
    event.preventDefault();
    chips[from].tabIndex = -1;
    chips[to].tabIndex = 0;
    chips[to].focus();
  });
}

// The chip rows are empty in the markup; each selector holds only its "random" entry, the
// mode selector also the group of the player's own progressions.
for (const { group, labelKey, values, label, activeAtStart } of CHIP_GROUPS) {
  const chips = values.map((value, index) =>
    chip(group, value, label(value), index < activeAtStart),
  );
  const row = chipRowUnder(labelKey);
  row.setAttribute('aria-labelledby', `${group}Label`);
  row.append(...chips);
  installArrowKeys(row, chips);
}
// The built-in groups and the forms go ahead of the player's own; the forms' group label is
// translated (forms-panel.js), the forms' names read the same in every language.
const formsGroup = progressionGroup({ label: 'Forms', options: FORM_MENU });
formsGroup.id = 'formsGroup';
document
  .getElementById('myProgGroup')
  .before(...PROGRESSION_MENU.map(progressionGroup), formsGroup);
// "fourths" -> the text key keyOrderFourths.
document.getElementById('keyOrder').append(
  ...KEY_ORDER_IDS.map((order) => {
    const textKey = `keyOrder${order[0].toUpperCase()}${order.slice(1)}`;
    const entry = option(order, translate('en', textKey));
    entry.dataset.i18nOpt = textKey;
    return entry;
  }),
);
document
  .getElementById('iiViKey')
  .append(...ROOTS_ARRAY.map((root) => option(root, ROOT_DISPLAY[root])));
document.getElementById('myProgQualities').textContent = QUALITY_HINT.join(', ');
