// The mode the advance follows. Kept apart so that the show-chord step can note it in the
// practice log without importing the progression code, which itself shows chords.

/** "random", a built-in template id or the id of one of the player's own progressions. */
export let currentMode = 'random';

export function setCurrentMode(mode) {
  currentMode = mode;
}
