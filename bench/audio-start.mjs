// The metronome's first press in the real window: how long the press keeps the page busy, and
// when the first click sounds in wall-clock time (the audio clock passing the click's start,
// polled from the page every millisecond or so), both from the button's click event. Fresh
// start per run, the press 1.5 s after the first chord, made two ways in alternate runs: a
// WebDriver element click (button down and up at once) and a press held 80 ms, as a hand
// clicks (the audio output starts at the button-down).
// Run under a display: xvfb-run -a node bench/audio-start.mjs [runs] [executable]
import { App, APP_BINARY, makeProfile } from '../tests/e2e/harness.js';

const runs = Number(process.argv[2] ?? 5);
const binary = process.argv[3] ?? APP_BINARY;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const HELD_MS = 80;

async function oneRun(held) {
  const profile = await makeProfile();
  const app = await App.launch(profile, { binary });
  try {
    await app.waitFor(
      () => app.execute('return !!document.querySelector("#output svg")'),
      Boolean,
      60000,
    );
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
    const button = await app.findElement('#playBtn');
    if (held) await app.holdClick(button, HELD_MS);
    else await app.clickElement(button);
    const probe = await app.waitFor(
      () => app.execute('return window.__audioProbe'),
      (p) => p?.soundedAt !== undefined,
      20000,
    );
    await app.clickElement(await app.findElement('#playBtn'));
    return { blocked: probe.freeAt - probe.pressedAt, sounded: probe.soundedAt - probe.pressedAt };
  } finally {
    await app.stop();
    await profile.remove();
  }
}

const ways = { click: { blocked: [], sounded: [] }, held: { blocked: [], sounded: [] } };
for (let i = 0; i < runs; i += 1) {
  for (const held of i % 2 ? [true, false] : [false, true]) {
    const run = await oneRun(held);
    const way = ways[held ? 'held' : 'click'];
    way.blocked.push(run.blocked);
    way.sounded.push(run.sounded);
  }
}
const list = (values) => values.map((v) => v.toFixed(0)).join(' / ');
console.log(`metronome's first press, ${runs} runs each way of ${binary}`);
for (const [name, way] of [
  ['element click', ways.click],
  [`held ${HELD_MS} ms`, ways.held],
]) {
  console.log(`  ${name}:`);
  console.log(
    `    click -> page free again          median ${median(way.blocked).toFixed(0)} ms  (${list(way.blocked)})`,
  );
  console.log(
    `    click -> first click (wall clock) median ${median(way.sounded).toFixed(0)} ms  (${list(way.sounded)})`,
  );
}
