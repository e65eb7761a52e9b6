// Metronome timing.
// 1. Ten minutes at 200 BPM on a simulated audio clock ticking every 25 ms: the largest
//    deviation of a scheduled click from its ideal time (drift would show here).
// 2. In Chromium, 200 BPM for a while with the page busy redrawing both staves every
//    frame: how late each view update (beat dot) runs after its click sounds.
// Run: node bench/metronome.mjs [seconds in Chromium]
import { ClickScheduler, TICK_INTERVAL_MS } from '../ui/session/click-scheduler.js';
import { launchBrowser, openPage, startServer } from '../tests/ui/browser/harness.js';
import { summarise } from './stats.mjs';

function simulatedDrift(bpm, seconds) {
  const start = 3.217; // an arbitrary audio-clock time at the press
  const scheduler = new ClickScheduler(start);
  let count = 0;
  let worst = 0;
  for (let tick = 0; tick * TICK_INTERVAL_MS < seconds * 1000; tick += 1) {
    for (const click of scheduler.due(start + (tick * TICK_INTERVAL_MS) / 1000, bpm)) {
      worst = Math.max(worst, Math.abs(click.time - (start + 0.05 + (count * 60) / bpm)));
      count += 1;
    }
  }
  return { count, worst };
}

// The page's audio clock, followed in real time, recording when each click starts.
function clockedAudio() {
  const origin = performance.now();
  window.__clickTimes = [];
  window.__audioNow = () => (performance.now() - origin) / 1000;
  const param = () => ({ value: 0, exponentialRampToValueAtTime() {} });
  window.AudioContext = class {
    state = 'running';
    destination = {};
    get currentTime() {
      return window.__audioNow();
    }
    createGain() {
      return { gain: param(), connect() {} };
    }
    createOscillator() {
      return {
        frequency: param(),
        connect() {},
        start: (t) => window.__clickTimes.push(t),
        stop() {},
      };
    }
  };
}

async function viewLateness(seconds) {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, server.origin, { initScript: clockedAudio });
    return await page.evaluate(async (runFor) => {
      const updates = [];
      const observer = new MutationObserver(() => updates.push(window.__audioNow()));
      for (const dot of document.querySelectorAll('.beat-dot')) {
        observer.observe(dot, { attributes: true, attributeFilter: ['class'] });
      }
      _midi.showLiveStaff();
      [36, 48, 52, 55, 59, 62].forEach((n) => _midi.currentPressedNotes.add(n));
      bpmSlider.value = '200';
      toggleMetronome();
      let busy = true;
      const draw = () => {
        renderChord('Gb', 'dom13', 2);
        [36, 48, 52, 55, 59, 62].forEach((n) => _midi.currentPressedNotes.add(n));
        _midi.renderLiveStaff();
        if (busy) requestAnimationFrame(draw);
      };
      requestAnimationFrame(draw);
      await new Promise((resolve) => setTimeout(resolve, runFor * 1000));
      busy = false;
      toggleMetronome();
      // Each click lights one dot (one class mutation burst per update); pair them in order.
      const clicks = window.__clickTimes.filter((t) => t < updates.at(-1));
      const firstUpdates = [];
      for (const t of updates)
        if (!firstUpdates.length || t - firstUpdates.at(-1) > 0.1) firstUpdates.push(t);
      return clicks.slice(0, firstUpdates.length).map((t, i) => (firstUpdates[i] - t) * 1000);
    }, seconds);
  } finally {
    await browser.close();
    await server.close();
  }
}

const drift = simulatedDrift(200, 600);
console.log(
  `simulated 10 min at 200 BPM: ${drift.count} clicks, largest deviation from ideal ${drift.worst.toExponential(2)} s`,
);
const seconds = Number(process.argv[2] ?? 15);
const lateness = await viewLateness(seconds);
console.log(
  `Chromium, ${seconds} s at 200 BPM while redrawing both staves every frame: ${lateness.length} view updates`,
);
console.log(`  view update after its click   ${summarise(lateness)}`);
