// The sampled piano in the real window (WebKitGTK, its GStreamer decoders).
// Run under a display: xvfb-run -a node bench/piano.mjs [presses]
//
// - Decoding: all 30 samples fetched from the asset table and decoded, as at first use, by
//   a fresh sampler each round; and the fetch alone.
// - H → first note: from the key's event to the first note's start() call (page clock),
//   and the first note's start on the audio clock less the audio clock at the key press.
// - The two ways of placing a MIDI message's arrival on the audio clock: the context's
//   current time, and the output timestamp, each sampled against the page's clock (the
//   page uses the current time: here the output timestamp lags by seconds and jumps).
// - The executable's size, and what the samples take of it.
import { statSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { App, APP_BINARY, makeProfile } from '../tests/e2e/harness.js';
import { summarise } from './stats.mjs';

const presses = Number(process.argv[2] ?? 30);
const PIANO_DIR = fileURLToPath(new URL('../build/vendor/piano/', import.meta.url));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function stdev(values) {
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  return Math.sqrt(values.reduce((a, b) => a + (b - mean) ** 2, 0) / values.length);
}

const profile = await makeProfile();
const app = await App.launch(profile);
try {
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  // A real click creates the running audio context.
  await app.clickElement(await app.findElement('#hearBtn'));

  const decoding = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const [{ Sampler }, audio] = await Promise.all([import('/session/sampler.js'), import('/session/audio-context.js')]);
      const context = audio.existingAudio();
      const fetchBytes = (url) => fetch(url).then((r) => r.arrayBuffer());
      const rounds = [];
      for (let round = 0; round < 3; round += 1) {
        const t0 = performance.now();
        const { SAMPLE_NOTES, sampleUrl } = await import('/session/piano-samples.js');
        await Promise.all(SAMPLE_NOTES.map((n) => fetchBytes(sampleUrl(n))));
        const t1 = performance.now();
        await new Sampler({ context, loadBytes: fetchBytes }).loadAll();
        rounds.push({ fetch: t1 - t0, fetchAndDecode: performance.now() - t1 });
      }
      return { rounds, sampleRate: context.sampleRate, baseLatency: context.baseLatency, outputLatency: context.outputLatency };
    })().then(done, (error) => done(String(error)));`);
  console.log(
    'decoding all 30 samples at first use (fetch from the asset table + decodeAudioData):',
  );
  for (const { fetch, fetchAndDecode } of decoding.rounds) {
    console.log(
      `  fetch alone ${fetch.toFixed(1)} ms; fetch + decode ${fetchAndDecode.toFixed(1)} ms`,
    );
  }
  console.log(
    `  context: ${decoding.sampleRate} Hz, baseLatency ${decoding.baseLatency}, outputLatency ${decoding.outputLatency}`,
  );

  // Every sample decoded by now (the page's own sampler too, through the first press).
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    import('/session/piano.js').then((p) => p.loadAllSamples()).then(() => done(true), (e) => done(String(e)));`);
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__hear = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (when, ...rest) {
      const press = window.__press;
      if (press && !press.startedAt) {
        press.startedAt = performance.now();
        press.when = when;
        window.__hear.push(press);
      }
      return start.call(this, when, ...rest);
    };
    // Before the page's own listener: the moment of the press on both clocks.
    import('/session/audio-context.js').then((audio) => {
      document.addEventListener('keydown', (event) => {
        if (event.code === 'KeyH') window.__press = { eventAt: event.timeStamp, audioAtPress: audio.existingAudio().currentTime };
      }, true);
      done(true);
    });`);
  await sleep(200);
  for (let i = 0; i < presses; i += 1) {
    await app.pressKey('h');
    await sleep(150);
  }
  const hear = await app.execute('return window.__hear');
  console.log(`H → first note, ${hear.length} presses with every sample decoded:`);
  console.log(
    `  key event → first start() call, page clock: ${summarise(hear.map((h) => h.startedAt - h.eventAt))}`,
  );
  console.log(
    `  first note's start on the audio clock − audio clock at the press: ${summarise(hear.map((h) => (h.when - h.audioAtPress) * 1000))}`,
  );

  const clocks = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    import('/session/audio-context.js').then(async (audio) => {
      const context = audio.existingAudio();
      const samples = [];
      const until = performance.now() + 2000;
      while (performance.now() < until) {
        const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
        samples.push([performance.now(), context.currentTime, stamp?.contextTime ?? null, stamp?.performanceTime ?? null]);
        await new Promise((resolve) => setTimeout(resolve, 3));
      }
      done(samples);
    });`);
  const viaCurrent = clocks.map(([page, current]) => (current - page / 1000) * 1000);
  const steps = [
    ...new Set(
      clocks
        .slice(1)
        .map(([, c], i) => +((c - clocks[i][1]) * 1000).toFixed(2))
        .filter((d) => d > 0),
    ),
  ].sort((a, b) => a - b);
  console.log(`audio clock against the page clock, ${clocks.length} readings over 2 s:`);
  console.log(
    `  currentTime: advances in steps of ${steps.slice(0, 6).join(', ')} ms; offset spread (stdev) ${stdev(viaCurrent).toFixed(2)} ms, range ${(Math.max(...viaCurrent) - Math.min(...viaCurrent)).toFixed(2)} ms`,
  );
  const stamped = clocks.filter(([, , , perf]) => perf > 0);
  if (stamped.length) {
    const viaStamp = stamped.map(
      ([page, , ctx, perf]) => (ctx + (page - perf) / 1000 - page / 1000) * 1000,
    );
    const lag = stamped.map(
      ([page, current, ctx, perf]) => (current - (ctx + (page - perf) / 1000)) * 1000,
    );
    console.log(
      `  getOutputTimestamp: offset spread (stdev) ${stdev(viaStamp).toFixed(2)} ms, range ${(Math.max(...viaStamp) - Math.min(...viaStamp)).toFixed(2)} ms; currentTime runs ${(lag.reduce((a, b) => a + b, 0) / lag.length).toFixed(1)} ms ahead of it`,
    );
  } else {
    console.log('  getOutputTimestamp: no usable stamp (performanceTime 0 or missing)');
  }
} finally {
  await app.stop();
  await profile.remove();
}

const samplesBytes = readdirSync(PIANO_DIR).reduce(
  (sum, name) => sum + statSync(path.join(PIANO_DIR, name)).size,
  0,
);
console.log(
  `executable ${APP_BINARY}: ${statSync(APP_BINARY).size} bytes; the 30 samples ${samplesBytes} bytes of it`,
);
