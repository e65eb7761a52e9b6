// The metronome's background timer: a worker that sends "tick" every TICK_INTERVAL_MS
// while started. It is a worker because the page's own timers are throttled while the
// window is in the background.

import { TICK_INTERVAL_MS } from './click-scheduler.js';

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

let worker = null;

/** Creates the worker, once at start-up; `onTick` runs at every tick. */
export function createTickTimer(onTick) {
  const source = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  worker = new Worker(source);
  worker.onmessage = onTick;
}

export function startTicks() {
  worker.postMessage('start');
}

export function stopTicks() {
  worker.postMessage('stop');
}
