// "Symbol only": the target staff is hidden so the chord is found from its name and
// inversion; it shows once the chord has had a verdict, and while the peek key is held.

import { targetStaffShown } from './reveal.js';
import { view } from './view-hooks.js';

/** Off until the player turns it on. */
export let symbolOnly = false;
let verdictGiven = false;
let revealKeyHeld = false;

function apply() {
  view.showTargetStaff(targetStaffShown({ symbolOnly, verdictGiven, revealKeyHeld }));
}

export function doSetSymbolOnly(on) {
  symbolOnly = on;
  apply();
}

/** The reveal key went down (true) or up (false). */
export function holdReveal(held) {
  if (revealKeyHeld === held) return;
  revealKeyHeld = held;
  apply();
}

/** The chord on screen has had a verdict: its staff stays shown until the next chord. */
export function revealAfterVerdict() {
  verdictGiven = true;
  apply();
}

export function hideForNewChord() {
  verdictGiven = false;
  apply();
}
