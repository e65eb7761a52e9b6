// The filter chips. Their `active` classes are the only copy of the filter state;
// `aria-pressed` tells screen readers the same. The session reads them through
// readActiveChips.

function setChip(chip, on) {
  chip.classList.toggle('active', on);
  chip.setAttribute('aria-pressed', String(on));
}

function chipsOf(group) {
  return document.querySelectorAll(`.chip[data-group="${group}"]`);
}

/** Values of the active chips of a group, in page order. */
export function readActiveChips(group) {
  return Array.from(chipsOf(group))
    .filter((chip) => chip.classList.contains('active'))
    .map((chip) => chip.dataset.value);
}

export function doSelectAll(group) {
  for (const chip of chipsOf(group)) setChip(chip, true);
}

export function doClearAll(group) {
  for (const chip of chipsOf(group)) setChip(chip, false);
}

/** A click flips the chip and nothing else: the chord on screen stays. */
export function installChipToggles() {
  for (const chip of document.querySelectorAll('.chip')) {
    chip.addEventListener('click', () => setChip(chip, !chip.classList.contains('active')));
  }
}
