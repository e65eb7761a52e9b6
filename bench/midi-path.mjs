// MIDI through the real path: the project's JACK sender plays, a JACK server (dummy driver,
// 48 kHz) carries it, the real executable forwards it, the page draws it.
// Run under a display: xvfb-run -a node bench/midi-path.mjs [notes]
//
// Latency (64-frame JACK periods, 1.3 ms): note on sent → the live staff holding that note
// drawn in the page (its layout done), and → the next animation frame after that; both on the
// system's real-time clock, which the sender and the page share.
// Flood (256-frame periods): 5,000 note messages within one second: how many reach the page,
// in order, and how soon a Space press made meanwhile shows the next chord.
import { spawnSync } from 'node:child_process';

import { App, KEYS, makeProfile } from '../tests/e2e/harness.js';
import { startMidiSystem } from '../tests/e2e/midi-system.js';
import { summarise } from './stats.mjs';

const notes = Number(process.argv[2] ?? 300);
// A note on every 80 ms and its note off halfway: the page redraws the live staff for each,
// which takes it several milliseconds, so notes closer together would measure its backlog.
const LATENCY_PERIOD_US = 40000;
const FLOOD_COUNT = 5000;
const FLOOD_PERIOD_US = 200;
const SPACE_AFTER_MS = 400;
// Realtime cycles where the user may have them, as on a music machine set up for JACK.
const REALTIME = spawnSync('chrt', ['-f', '1', 'true']).status === 0;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const figures = (samples) => (samples.length ? summarise(samples) : 'none');

// The sender's numbering: message i carries pair i / 2 in its note and velocity.
const pairOf = (note, velocity) => (velocity - 1) * 60 + (note - 36);

// Polls `count` until it reaches `expected` or has not grown for five seconds.
async function untilQuiet(count, expected) {
  let last = -1;
  let grewAt = Date.now();
  for (;;) {
    const now = await count();
    if (now >= expected || Date.now() - grewAt > 5000) return now;
    if (now !== last) [last, grewAt] = [now, Date.now()];
    await sleep(200);
  }
}

// The program on a JACK server of its own with one keyboard, connected; the page records what
// its listener after the page's own sees (window.__bench).
async function withKeyboard(periodFrames, run) {
  const midi = await startMidiSystem(undefined, { periodFrames, realtime: REALTIME });
  const profile = await makeProfile();
  // Under Xvfb WebKit paints no frames with its DMA-BUF renderer (animation frames never
  // come); the plain one paints at 60 Hz.
  Object.assign(profile.env, midi.env, { WEBKIT_DISABLE_DMABUF_RENDERER: '1' });
  const app = await App.launch(profile);
  try {
    await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
    const keyboard = await midi.sender('bench-keyboard');
    await app.waitFor(
      () => app.text('#midiStatusText'),
      (text) => text === 'bench-keyboard:out',
      15000,
    );
    await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const wallClock = () => performance.timeOrigin + performance.now();
      window.__bench = { drawn: [], received: [], keys: [] };
      window.keyvaneHost.subscribe('midi-message', ({ payload }) => {
        __bench.received.push(payload);
        __bench.lastAt = wallClock();
        const [status, note, velocity] = payload;
        if ((status & 0xf0) !== 0x90 || velocity === 0) return;
        liveOutput.getBoundingClientRect();
        const entry = {
          note, velocity, drawnAt: wallClock(),
          drawnRight: _midi.currentPressedNotes.has(note) &&
            liveOutput.querySelectorAll('.vf-notehead').length === _midi.currentPressedNotes.size,
        };
        __bench.drawn.push(entry);
        requestAnimationFrame(() => { entry.frameAt = wallClock(); });
      }).then(() => done());
      document.addEventListener('keydown', (event) => {
        if (event.code === 'Space') __bench.keys.push({ drawnAt: wallClock(), chord: chordName.textContent });
      });`);
    await run(app, keyboard);
  } finally {
    await app.stop();
    await profile.remove();
    await midi.stop();
  }
}

async function latency(app, keyboard) {
  const clockStep = await app.execute(`
    let step = Infinity;
    let last = performance.now();
    for (let steps = 0; steps < 5; ) {
      const now = performance.now();
      if (now > last) { step = Math.min(step, now - last); last = now; steps += 1; }
    }
    return step;`);
  const played = await keyboard.play(notes * 2, LATENCY_PERIOD_US, { timed: true });
  await untilQuiet(() => app.execute('return __bench.drawn.length'), notes);
  const drawn = await app.execute('return __bench.drawn');
  const toDrawn = [];
  const toFrame = [];
  let wrong = 0;
  for (const entry of drawn) {
    const sentMs = played.sentAt[pairOf(entry.note, entry.velocity) * 2] / 1000;
    toDrawn.push(entry.drawnAt - sentMs);
    if (entry.frameAt) toFrame.push(entry.frameAt - sentMs);
    if (!entry.drawnRight) wrong += 1;
  }
  console.log(
    `  latency: ${drawn.length} of ${notes} note ons heard, ${wrong} drawn wrong; the page's clock steps ${clockStep.toFixed(3)} ms`,
  );
  console.log(
    `    note on -> live staff drawn   ${figures(toDrawn)}   (goal: median <= 4 ms, p99 <= 8 ms)`,
  );
  console.log(`    note on -> next frame         ${figures(toFrame)}`);
  // The page's own share: one live-staff redraw with its layout, nothing else.
  const redraws = await app.execute(`
    const samples = [];
    for (let i = 0; i < 100; i += 1) {
      const start = performance.now();
      _midi.updatePlayedDisplay();
      liveOutput.getBoundingClientRect();
      samples.push(performance.now() - start);
    }
    return samples;`);
  console.log(`    of which the live-staff redraw alone  ${figures(redraws)}`);
}

async function flood(app, keyboard) {
  // The same key press with nothing else going on first, for the driver's own share.
  const quietAt = Date.now();
  await app.pressKey(KEYS.SPACE);
  const quiet = await app.waitFor(() => app.execute('return __bench.keys[0]'), Boolean, 5000);
  await app.execute('__bench.keys = []; __bench.received = []; __bench.drawn = [];');

  const before = await app.text('#chordName');
  const playing = keyboard.play(FLOOD_COUNT, FLOOD_PERIOD_US);
  await sleep(SPACE_AFTER_MS);
  const pressedAt = Date.now();
  await app.pressKey(KEYS.SPACE);
  const sent = await playing;
  await untilQuiet(() => app.execute('return __bench.received.length'), FLOOD_COUNT);
  const result = await app.execute(
    'return { received: __bench.received, keys: __bench.keys, lastAt: __bench.lastAt }',
  );
  // Each message's number in the sequence: what arrived, what is missing, what came late.
  const numbers = result.received.map(
    ([status, note, velocity]) => pairOf(note, velocity) * 2 + (status === 0x80 ? 1 : 0),
  );
  const distinct = new Set(numbers).size;
  const backwards = numbers.filter(
    (number, index) => index > 0 && number <= numbers[index - 1],
  ).length;
  const key = result.keys[0];
  console.log(
    `  flood: ${FLOOD_COUNT} note messages sent in ${((sent.last - sent.first) / 1000).toFixed(0)} ms`,
  );
  console.log(
    `    reached the page ${result.received.length} (${distinct} distinct), ${backwards} out of order, ${FLOOD_COUNT - distinct} missing`,
  );
  console.log(
    `    the last one handled ${((result.lastAt - sent.last / 1000) / 1000).toFixed(1)} s after it was sent`,
  );
  console.log(
    key
      ? `    Space during the flood: next chord (${before} -> ${key.chord}) drawn ${(key.drawnAt - pressedAt).toFixed(0)} ms after the key request`
      : '    Space during the flood: no chord change seen',
  );
  console.log(
    `    the same press without a flood: drawn ${(quiet.drawnAt - quietAt).toFixed(0)} ms after the key request`,
  );
}

console.log(
  `MIDI through JACK (dummy driver, ${REALTIME ? 'realtime' : 'no realtime'} priority) into the page`,
);
await withKeyboard(64, latency);
await withKeyboard(256, flood);
