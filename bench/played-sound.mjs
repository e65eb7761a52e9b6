// "Sound for my playing" in the real window: a note on sent on the JACK port (the project's
// sender, 64-frame periods of the dummy driver) → its arrival in the page → the sampler's
// start() on the audio clock. The program's share is the start time on the audio clock less
// the arrival mapped onto that clock (the page's own mapping: the audio clock at the call
// less the time since arrival); the engine then adds its own latency, reported beside it
// (baseLatency, outputLatency). Goal: the program adds at most 3 ms to the engine's latency.
// WebKit's page clock steps in whole milliseconds, so the figures do too. The sound is told
// of a key before the live staff is redrawn, so the redraw is not part of these figures.
// Run under a display: tools/own-shm.sh xvfb-run -a node bench/played-sound.mjs [notes]
import { spawnSync } from 'node:child_process';

import { App, makeProfile } from '../tests/e2e/harness.js';
import { startMidiSystem } from '../tests/e2e/midi-system.js';
import { summarise } from './stats.mjs';

const notes = Number(process.argv[2] ?? 200);
// A note on every 40 ms and its note off halfway, as in bench/midi-path.mjs.
const PERIOD_US = 20000;
const REALTIME = spawnSync('chrt', ['-f', '1', 'true']).status === 0;
const figures = (samples) => (samples.length ? summarise(samples) : 'none');
// The sender's numbering: message i carries pair i / 2 in its note and velocity.
const pairOf = (note, velocity) => (velocity - 1) * 60 + (note - 36);

const midi = await startMidiSystem(undefined, { periodFrames: 64, realtime: REALTIME });
const profile = await makeProfile();
Object.assign(profile.env, midi.env);
const app = await App.launch(profile);
try {
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  const keyboard = await midi.sender('bench-keyboard');
  await app.waitFor(
    () => app.execute('return midiDot.classList.contains("connected")'),
    Boolean,
    15000,
  );
  // A real click turns the sound on, so the audio context runs.
  await app.clickElement(await app.findElement('#playSound'));
  const decoded = await app.waitFor(
    () =>
      app.executeAsync(`
        const done = arguments[arguments.length - 1];
        import('/session/piano.js').then((m) => done(m.preparedSampler().decoded.size));`),
    (n) => n === 30,
    30000,
  );
  if (decoded !== 30) throw new Error(`only ${decoded} samples decoded`);
  // Each note on's arrival (its stamp on the page's clock) paired with the start() its
  // sound made in the same task.
  const engine = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    Promise.all([import('/session/note-input.js'), import('/session/audio-context.js')]).then(([input, audio]) => {
      window.__bench = { pairs: [], pending: null };
      const { start } = AudioBufferSourceNode.prototype;
      AudioBufferSourceNode.prototype.start = function (time, ...rest) {
        __bench.pending = { time, calledAt: performance.now(), now: this.context.currentTime };
        return start.call(this, time, ...rest);
      };
      input.onNoteInput((event) => {
        if (event.type !== 'on') return;
        __bench.pairs.push({ note: event.note, velocity: event.velocity, atMs: event.atMs,
          wallAt: performance.timeOrigin + event.atMs, ...__bench.pending });
        __bench.pending = null;
      });
      const context = audio.existingAudio();
      done({ state: context.state, sampleRate: context.sampleRate,
        baseLatency: context.baseLatency, outputLatency: context.outputLatency });
    }, (error) => done(String(error)));`);
  if (typeof engine !== 'object') throw new Error(engine);

  const clockStep = await app.execute(`
    let step = Infinity;
    let last = performance.now();
    for (let steps = 0; steps < 5; ) {
      const now = performance.now();
      if (now > last) { step = Math.min(step, now - last); last = now; steps += 1; }
    }
    return step;`);
  const played = await keyboard.play(notes * 2, PERIOD_US, { timed: true });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const pairs = await app.execute('return __bench.pairs');

  const sentToArrival = [];
  const arrivalToCall = [];
  const programShare = [];
  let silent = 0;
  for (const pair of pairs) {
    const sentMs = played.sentAt[pairOf(pair.note, pair.velocity) * 2] / 1000;
    sentToArrival.push(pair.wallAt - sentMs);
    if (pair.time === undefined) {
      silent += 1;
      continue;
    }
    arrivalToCall.push(pair.calledAt - pair.atMs);
    // Arrival on the audio clock as the page maps it: the clock at the call, less the time since.
    const arrivalOnClock = pair.now - (pair.calledAt - pair.atMs) / 1000;
    programShare.push((pair.time - arrivalOnClock) * 1000);
  }
  const ms = (seconds) => (seconds === undefined ? 'n/a' : `${(seconds * 1000).toFixed(3)} ms`);
  console.log(
    `Sound for my playing: ${pairs.length} of ${notes} note ons heard in the page, ${silent} without a start(); ` +
      `JACK 64-frame periods, ${REALTIME ? 'realtime' : 'no realtime'} priority; audio ${engine.state} at ${engine.sampleRate} Hz; the page's clock steps ${clockStep.toFixed(3)} ms`,
  );
  console.log(`  sent on the JACK port -> arrival in the page      ${figures(sentToArrival)}`);
  console.log(`  arrival -> start() called (page clock)           ${figures(arrivalToCall)}`);
  console.log(
    `  start time - arrival, on the audio clock         ${figures(programShare)}   (goal: <= 3 ms)`,
  );
  // Finer than the clock's step: a note on and off through the note input, averaged over many,
  // with the sound on and off; the difference is what the sound adds to each key's handling.
  const cost = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    Promise.all([import('/session/note-input.js'), import('/session/played-notes-sound.js')]).then(([input, sound]) => {
      const perKey = () => {
        const start = performance.now();
        for (let i = 0; i < 400; i += 1) {
          input.noteOn(48 + (i % 24), 80);
          input.noteOff(48 + (i % 24));
        }
        return (performance.now() - start) / 400;
      };
      const on = perKey();
      sound.doSetPlaySound(false);
      const off = perKey();
      sound.doSetPlaySound(true);
      done({ on, off });
    }, (error) => done(String(error)));`);
  if (typeof cost !== 'object') throw new Error(cost);
  console.log(
    `  a key down and up through the note input, mean of 400: sound on ${cost.on.toFixed(3)} ms, off ${cost.off.toFixed(3)} ms`,
  );
  console.log(
    `  the engine's own latency: baseLatency ${ms(engine.baseLatency)}, outputLatency ${ms(engine.outputLatency)}`,
  );
} finally {
  await app.stop();
  await profile.remove();
  await midi.stop();
}
