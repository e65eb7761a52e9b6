// MIDI through the real path: the project's JACK sender plays, the JACK server (dummy driver,
// 64-frame periods at 48 kHz unless told otherwise) carries it, the real executable forwards it, the page draws it.
// Run under a display: xvfb-run -a node bench/midi-path.mjs [notes] [period frames]
//
// Latency: note on sent → the live staff holding that note drawn in the page (its layout
// done), and → the next animation frame after that; both on the system's real-time clock,
// which the sender and the page share.
// Flood: 5,000 note messages within one second: how many reach the page, in order, and how
// soon a Space press made meanwhile shows the next chord.
import { App, KEYS, makeProfile } from '../tests/e2e/harness.js';
import { startMidiSystem } from '../tests/e2e/midi-system.js';
import { summarise } from './stats.mjs';

const notes = Number(process.argv[2] ?? 400);
const LATENCY_PERIOD_US = 15000; // a note on every 30 ms, its note off halfway
const FLOOD_COUNT = 5000;
const FLOOD_PERIOD_US = 200;
const SPACE_AFTER_MS = 400;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

// The sender's numbering: note on i carries pair i / 2 in its note and velocity.
const pairOf = (note, velocity) => (velocity - 1) * 60 + (note - 36);

const periodFrames = Number(process.argv[3] ?? 64);
const midi = await startMidiSystem(undefined, { periodFrames });
const profile = await makeProfile();
// Under Xvfb WebKit paints no frames with its DMA-BUF renderer (animation frames never
// come); the plain one paints at 60 Hz.
Object.assign(profile.env, midi.env, { WEBKIT_DISABLE_DMABUF_RENDERER: '1' });
const app = await App.launch(profile);
try {
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  const keyboard = await midi.sender('bench-keyboard');
  await app.waitFor(() => app.text('#midiStatusText'), (text) => text === 'bench-keyboard:out', 15000);

  // Listens after the page's own listener, so the note is drawn when it runs.
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const wallClock = () => performance.timeOrigin + performance.now();
    window.__bench = { mode: 'latency', drawn: [], received: [], keys: [] };
    window.keyvaneHost.subscribe('midi-message', ({ payload }) => {
      const [status, note, velocity] = payload;
      if (__bench.mode === 'flood') {
        __bench.received.push(payload);
        __bench.lastAt = wallClock();
        return;
      }
      if ((status & 0xf0) !== 0x90 || velocity === 0) return;
      liveOutput.getBoundingClientRect();
      const entry = {
        note, velocity, drawnAt: wallClock(),
        drawnRight: _midi.currentPressedNotes.has(note) && liveOutput.querySelectorAll('.vf-notehead').length === _midi.currentPressedNotes.size,
      };
      __bench.drawn.push(entry);
      requestAnimationFrame(() => { entry.frameAt = wallClock(); });
    }).then(() => done());
    document.addEventListener('keydown', (event) => {
      if (event.code === 'Space') __bench.keys.push({ drawnAt: wallClock(), chord: chordName.textContent });
    });`);
  const clockStep = await app.execute(`
    let step = Infinity;
    let last = performance.now();
    for (let steps = 0; steps < 5; ) {
      const now = performance.now();
      if (now > last) { step = Math.min(step, now - last); last = now; steps += 1; }
    }
    return step;`);

  // Latency.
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
    `MIDI through JACK (${periodFrames}-frame periods at 48 kHz) into the page; the page's clock steps ${clockStep.toFixed(3)} ms`,
  );
  console.log(`  latency, ${drawn.length} of ${notes} note ons heard, ${wrong} drawn wrong (goal: median <= 4 ms, p99 <= 8 ms)`);
  const figures = (samples) => (samples.length ? summarise(samples) : 'none');
  console.log(`    note on -> live staff drawn   ${figures(toDrawn)}`);
  console.log(`    note on -> next frame         ${figures(toFrame)}`);

  // Flood, with a Space press a little after it starts.
  await app.execute(`__bench.mode = 'flood'; __bench.received = []; __bench.keys = [];`);
  const before = await app.text('#chordName');
  const flood = keyboard.play(FLOOD_COUNT, FLOOD_PERIOD_US);
  await sleep(SPACE_AFTER_MS);
  const pressedAt = Date.now();
  await app.pressKey(KEYS.SPACE);
  const floodSent = await flood;
  await untilQuiet(() => app.execute('return __bench.received.length'), FLOOD_COUNT);
  const result = await app.execute('return { received: __bench.received, keys: __bench.keys, lastAt: __bench.lastAt }');
  // Each message's number in the sequence: what arrived, what is missing, what came late.
  const numbers = result.received.map(([status, note, velocity]) => pairOf(note, velocity) * 2 + (status === 0x80 ? 1 : 0));
  const distinct = new Set(numbers).size;
  const outOfOrder = numbers.filter((number, index) => index > 0 && number <= numbers[index - 1]).length;
  const key = result.keys[0];
  console.log(`  flood: ${FLOOD_COUNT} messages sent in ${((floodSent.last - floodSent.first) / 1000).toFixed(0)} ms`);
  console.log(`    reached the page ${result.received.length} (${distinct} distinct), ${outOfOrder} out of order, ${FLOOD_COUNT - distinct} lost`);
  console.log(`    the last one handled ${(result.lastAt - floodSent.last / 1000).toFixed(1)} ms after it was sent`);
  if (key) {
    console.log(`    Space pressed during the flood: next chord (${before} -> ${key.chord}) drawn ${(key.drawnAt - pressedAt).toFixed(1)} ms after the key request`);
  } else {
    console.log('    Space pressed during the flood: no chord change seen');
  }

  // The same key press with nothing else going on, for the share of the driver itself.
  await sleep(1000);
  await app.execute('__bench.keys = []');
  const quietAt = Date.now();
  await app.pressKey(KEYS.SPACE);
  const quiet = await app.waitFor(() => app.execute('return __bench.keys[0]'), Boolean, 5000);
  console.log(`    the same press without a flood: drawn ${(quiet.drawnAt - quietAt).toFixed(1)} ms after the key request`);
} finally {
  await app.stop();
  await profile.remove();
  await midi.stop();
}
