// doRender, published as renderChord: the one step every chord shown passes through,
// whatever asked for it, and the chord it last showed.

import { resetForChord } from './held-notes.js';
import { practiceChordShown } from './practice-log.js';
import { playNewChord } from './piano.js';
import { hideForNewChord } from './symbol-only.js';
import { view } from './view-hooks.js';

/** The chord most recently shown; empty until the first one. */
export let lastChordRoot = null;
export let lastChordQuality = null;
export let lastChordInversion = null;

export function doRender(root, quality, inversion) {
  view.showChordTitle(root, quality, inversion);
  view.drawTargetStaff(root, quality, inversion);
  lastChordRoot = root;
  lastChordQuality = quality;
  lastChordInversion = inversion;
  resetForChord(root, quality, inversion);
  practiceChordShown(root, quality, inversion);
  hideForNewChord();
  playNewChord();
}
