// The metronome: clicks on the audio clock, the beat dots, the bar progress and the
// chord advance every few bars.

import { doRenderNext } from './advance.js';
import { BarClock } from './bar-clock.js';
import {
  CLICK_LENGTH_S,
  ClickScheduler,
  TICK_INTERVAL_MS,
  clickSound,
  viewDelayMs,
} from './click-scheduler.js';

// The ticks come from a worker because the page's own timers are throttled while the
// window is in the background.
const WORKER_SOURCE = `
let timer = null;
onmessage = (event) => {
  if (event.data === 'start') {
    clearInterval(timer);
    timer = setInterval(() => postMessage('tick'), ${TICK_INTERVAL_MS});
  } else if (event.data === 'stop') {
    clearInterval(timer);
    timer = null;
  }
};
`;

export let isPlaying = false;
export const barClock = new BarClock(2);

let audioContext = null;
let worker = null;
let clicks = null;

const byId = (id) => document.getElementById(id);

function readInteger(id) {
  return Number.parseInt(byId(id).value, 10);
}

/** Starts the background timer and the tempo display; called once at start-up. */
export function initMetronome() {
  const source = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  worker = new Worker(source);
  worker.onmessage = () => {
    if (isPlaying) scheduler();
  };
  const slider = byId('bpmSlider');
  slider.addEventListener('input', () => {
    byId('bpmDisplay').textContent = slider.value;
  });
}

export function scheduler() {
  for (const click of clicks.due(audioContext.currentTime, readInteger('bpmSlider'))) {
    playClick(click.time, click.beat === 0);
    setTimeout(() => onClickSounded(click.beat), viewDelayMs(click.time, audioContext.currentTime));
  }
}

export function playClick(time, isDownbeat) {
  const { frequency, gain } = clickSound(isDownbeat, readInteger('volSlider') / 100);
  const oscillator = audioContext.createOscillator();
  const amplifier = audioContext.createGain();
  oscillator.connect(amplifier);
  amplifier.connect(audioContext.destination);
  oscillator.frequency.value = frequency;
  amplifier.gain.value = gain;
  amplifier.gain.exponentialRampToValueAtTime(0.001, time + CLICK_LENGTH_S);
  oscillator.start(time);
  oscillator.stop(time + CLICK_LENGTH_S);
}

/** The view follows each click at the moment it sounds. */
function onClickSounded(beat) {
  updateBeatDots(beat);
  if (beat !== 0 || !isPlaying) return;
  // One task: the screen goes straight from a chord's last bar to the new chord.
  if (barClock.countDownbeat()) doRenderNext();
  updateBarProgress();
}

export function updateBeatDots(beat) {
  for (let index = 0; index < 4; index += 1) {
    byId(`beat${index}`).classList.toggle('active', index === beat);
  }
}

export function updateBarProgress() {
  byId('barLabel').textContent = barClock.label;
  const dots = barClock.dotStates().map((state) => {
    const dot = document.createElement('span');
    dot.className = state ? `bar-dot ${state}` : 'bar-dot';
    return dot;
  });
  byId('barDots').replaceChildren(...dots);
}

function setIndicatorsVisible(visible) {
  document.querySelector('.beat-bar').classList.toggle('visible', visible);
  byId('barProgress').classList.toggle('visible', visible);
}

function start() {
  if (!audioContext) audioContext = new AudioContext();
  if (audioContext.state === 'suspended') audioContext.resume();
  isPlaying = true;
  clicks = new ClickScheduler(audioContext.currentTime);
  barClock.restart();
  worker.postMessage('start');
  const button = byId('playBtn');
  button.textContent = '⏸';
  button.classList.add('playing');
  setIndicatorsVisible(true);
  updateBarProgress();
}

// Clicks already scheduled still sound; as the metronome no longer runs they count no bars.
function stop() {
  isPlaying = false;
  worker.postMessage('stop');
  const button = byId('playBtn');
  button.textContent = '▶';
  button.classList.remove('playing');
  updateBeatDots(-1);
  setIndicatorsVisible(false);
}

export function doToggleMetronome() {
  if (isPlaying) stop();
  else start();
}

export function doSetBarsPerChord(barsPerChord) {
  barClock.choose(barsPerChord);
  for (const button of document.querySelectorAll('.bar-btn')) {
    button.classList.toggle('active', Number(button.dataset.bars) === barsPerChord);
  }
  updateBarProgress();
}
