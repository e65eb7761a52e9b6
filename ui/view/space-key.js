// Space, the page's advance key, and which key presses belong to the control that has the
// focus rather than to the page's own keys.

import { doRenderNext } from '../session/advance.js';

/** Whether a key pressed in `target` types text (the progression editor's fields). */
export const typesText = (target) =>
  (target instanceof HTMLInputElement && target.type === 'text') ||
  target instanceof HTMLTextAreaElement;

// Controls that Space works by itself: there Space does that, not the advance.
const SPACE_CONTROLS =
  'button, select, textarea, input, summary, a[href], [contenteditable="true"], [contenteditable=""],' +
  ' [role="button"], [role="tab"], [role="checkbox"], [role="radio"], [role="switch"], [role="slider"], [role="option"]';

/** Whether Space pressed in `target` belongs to the control that has the focus. */
export const spaceOperates = (target) =>
  target instanceof Element && target.closest(SPACE_CONTROLS) !== null;

/**
 * Every Space press advances, modifiers and auto-repeat included, unless the focus is on a
 * control that Space works (a button, box, slider, list or text field): keyboard users need
 * Space for those.
 */
export function installSpaceKey() {
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Space' || spaceOperates(event.target)) return;
    event.preventDefault();
    doRenderNext();
  });
}
