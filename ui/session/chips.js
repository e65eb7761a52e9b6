// The filter chips. Their `active` classes are the only copy of the filter state.

function chipsOf(group) {
  return document.querySelectorAll(`.chip[data-group="${group}"]`);
}

/** Values of the active chips of a group, in page order. */
export function getActiveValues(group) {
  return Array.from(chipsOf(group))
    .filter((chip) => chip.classList.contains('active'))
    .map((chip) => chip.dataset.value);
}

export function doSelectAll(group) {
  for (const chip of chipsOf(group)) chip.classList.add('active');
}

export function doClearAll(group) {
  for (const chip of chipsOf(group)) chip.classList.remove('active');
}

/** A click flips the chip and nothing else: the chord on screen stays. */
export function installChipToggles() {
  for (const chip of document.querySelectorAll('.chip')) {
    chip.addEventListener('click', () => chip.classList.toggle('active'));
  }
}
