// What the page shows of the metronome: the play button, the tempo display, the bar
// buttons, and under the staves the beat dots and the bar progress.

// Text presentation for both signs, so they take the button's text colour: without the
// selector an engine may draw the pause sign from a colour emoji font.
const PLAY_SIGN = '\u25B6\uFE0E';
const PAUSE_SIGN = '\u23F8\uFE0E';

import { nameControls } from './access.js';

const byId = (id) => document.getElementById(id);

/** The tempo slider's beats per minute. */
export function readTempo() {
  return Number.parseInt(byId('bpmSlider').value, 10);
}

/** The metronome volume slider, 0 to 100. */
export function readClickVolume() {
  return Number.parseInt(byId('volSlider').value, 10);
}

/** The tempo display follows the slider; installed once at start-up. */
export function installTempoDisplay() {
  const slider = byId('bpmSlider');
  slider.addEventListener('input', () => {
    byId('bpmDisplay').textContent = slider.value;
  });
}

/** The play button's sign and colour, and whether the beat dots and bar progress show. */
export function showMetronomeRunning(running) {
  const button = byId('playBtn');
  button.textContent = running ? PAUSE_SIGN : PLAY_SIGN;
  button.classList.toggle('playing', running);
  nameControls();
  document.querySelector('.beat-bar').classList.toggle('visible', running);
  byId('barProgress').classList.toggle('visible', running);
}

/** Lights dot `beat` (0 to 3) and no other; -1 lights none. */
export function updateBeatDots(beat) {
  for (let index = 0; index < 4; index += 1) {
    byId(`beat${index}`).classList.toggle('active', index === beat);
  }
}

/** The bar label and one dot per bar of the chord, each "filled", "current" or "". */
export function drawBarProgress(label, dotStates) {
  byId('barLabel').textContent = label;
  const dots = dotStates.map((state) => {
    const dot = document.createElement('span');
    dot.className = state ? `bar-dot ${state}` : 'bar-dot';
    return dot;
  });
  byId('barDots').replaceChildren(...dots);
}

export function markBarsButton(barsPerChord) {
  for (const button of document.querySelectorAll('.bar-btn')) {
    const chosen = Number(button.dataset.bars) === barsPerChord;
    button.classList.toggle('active', chosen);
    button.setAttribute('aria-pressed', String(chosen));
  }
}
