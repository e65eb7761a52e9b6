// doRender, published as renderChord: the one step every chord shown passes through,
// whatever asked for it, and the chord it last showed.

import { resetForChord } from './held-notes.js';
import { practiceChordShown } from './practice-log.js';
import { playNewChord } from './piano.js';
import { hideForNewChord } from './symbol-only.js';
import { view } from './view-hooks.js';
import { chooseVoicing, voicingType } from './voicing-choice.js';

/** The chord most recently shown; empty until the first one. */
export let lastChordRoot = null;
export let lastChordQuality = null;
export let lastChordInversion = null;
/** Its voicing (voicings.js), as drawn, heard and judged. */
export let shownVoicing = null;
/**
 * The chord before it in a progression that smooth voice leading led from, as
 * { root, quality, notes }; null otherwise.
 */
export let leadFrom = null;

/**
 * Shows a chord voiced with the voicing type chosen: the variant the inversion picks, or,
 * with `options.leadFrom` (the chord before, smooth voice leading on), the placement that
 * moves least from its notes.
 */
export function doRender(root, quality, inversion, options = {}) {
  const from = options.leadFrom ?? null;
  const voicing = chooseVoicing(voicingType, root, quality, inversion, from?.notes);
  view.showChordTitle(root, quality, voicing.variant, voicing);
  view.drawTargetStaff(root, quality, voicing.variant, voicing);
  lastChordRoot = root;
  lastChordQuality = quality;
  lastChordInversion = inversion;
  shownVoicing = voicing;
  leadFrom = from;
  resetForChord(root, quality, voicing);
  practiceChordShown(root, quality, voicing.variant);
  hideForNewChord();
  playNewChord();
}

/** The chord on screen again, as the voicing type now chosen voices it. */
export function redrawShownChord() {
  if (lastChordRoot === null) return;
  doRender(lastChordRoot, lastChordQuality, lastChordInversion, { leadFrom });
}
