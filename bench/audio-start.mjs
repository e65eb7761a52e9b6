// The metronome's first press in the real window: how long the press keeps the page busy, and
// when the first click sounds in wall-clock time (the audio clock passing the click's start,
// polled from the page every millisecond or so). Fresh start per run, the press 1.5 s after
// the first chord, a WebDriver element click.
// Run under a display: xvfb-run -a node bench/audio-start.mjs [runs] [executable]
import { App, APP_BINARY, makeProfile } from '../tests/e2e/harness.js';

const runs = Number(process.argv[2] ?? 5);
const binary = process.argv[3] ?? APP_BINARY;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function oneRun() {
  const profile = await makeProfile();
  const app = await App.launch(profile, { binary });
  try {
    await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean, 60000);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await app.execute(`
      const probe = window.__audioProbe = {};
      const start = OscillatorNode.prototype.start;
      OscillatorNode.prototype.start = function (time) {
        if (probe.firstAt === undefined) {
          probe.firstAt = time;
          const context = this.context;
          const poll = () => {
            if (context.currentTime >= time) probe.soundedAt = performance.now();
            else setTimeout(poll, 1);
          };
          poll();
        }
        return start.call(this, time);
      };
      playBtn.addEventListener('click', () => {
        probe.pressedAt = performance.now();
        setTimeout(() => { probe.freeAt = performance.now(); }, 0);
      }, { capture: true });`);
    await app.clickElement(await app.findElement('#playBtn'));
    const probe = await app.waitFor(() => app.execute('return window.__audioProbe'), (p) => p?.soundedAt !== undefined, 20000);
    await app.clickElement(await app.findElement('#playBtn'));
    return { blocked: probe.freeAt - probe.pressedAt, sounded: probe.soundedAt - probe.pressedAt };
  } finally {
    await app.stop();
    await profile.remove();
  }
}

const blocked = [];
const sounded = [];
for (let i = 0; i < runs; i += 1) {
  const run = await oneRun();
  blocked.push(run.blocked);
  sounded.push(run.sounded);
}
console.log(`metronome's first press, ${runs} runs of ${binary}`);
console.log(`  press -> page free again          median ${median(blocked).toFixed(0)} ms  (${blocked.map((v) => v.toFixed(0)).join(' / ')})`);
console.log(`  press -> first click (wall clock) median ${median(sounded).toFixed(0)} ms  (${sounded.map((v) => v.toFixed(0)).join(' / ')})`);
