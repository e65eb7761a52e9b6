// A sustained MIDI flood through the real path: the project's JACK sender plays note messages
// at a fixed rate for a while, a JACK server (dummy driver) carries them, the real executable
// forwards them, the page handles every one (held notes, live staff).
// Run under a display: xvfb-run -a node bench/midi-flood.mjs [seconds] [rate/s ...]
//
// For each rate: how many messages reached the page, how many were lost or came twice (the
// sender numbers them), the host's memory (resident set) at the start and at the end, how far
// behind the page was at the end of the flood, and what the host reported dropping. Realtime
// JACK (jackd -R) where the user may have it.
import { spawnSync } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { App, makeProfile } from '../tests/e2e/harness.js';
import { startMidiSystem } from '../tests/e2e/midi-system.js';

const seconds = Number(process.argv[2] ?? 60);
const rates = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [10000, 3000];
const REALTIME = spawnSync('chrt', ['-f', '1', 'true']).status === 0;
const PERIOD_FRAMES = 256;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The sender's numbering repeats after this many messages (note and velocity tell the pair).
const CYCLE = 60 * 127 * 2;

// The program started on this MIDI system: the only keyvane whose environment names it.
async function programPid(serverName) {
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const comm = await readFile(`/proc/${entry}/comm`, 'utf8').catch(() => '');
    if (comm.trim() !== 'keyvane') continue;
    const environ = await readFile(`/proc/${entry}/environ`, 'utf8').catch(() => '');
    if (environ.split('\0').includes(`JACK_DEFAULT_SERVER=${serverName}`)) return Number(entry);
  }
  return null;
}

async function residentMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
  const kib = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? NaN);
  return (kib / 1024).toFixed(1);
}

async function floodAt(rate) {
  const logFolder = await mkdtemp(path.join(tmpdir(), 'keyvane-flood-'));
  const serverLog = path.join(logFolder, 'jackd.log');
  const midi = await startMidiSystem(undefined, {
    periodFrames: PERIOD_FRAMES,
    realtime: REALTIME,
    serverLog,
  });
  const profile = await makeProfile();
  Object.assign(profile.env, midi.env);
  const app = await App.launch(profile);
  try {
    await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
    const keyboard = await midi.sender('flood-keyboard');
    await app.waitFor(
      () => app.text('#midiStatusText'),
      (text) => text === 'flood-keyboard:out',
      15000,
    );
    // Counted as they come, in the page, after the page's own listener: the gaps and repeats
    // in the sender's numbering; nothing kept per message.
    await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const wallClock = () => performance.timeOrigin + performance.now();
      window.__flood = { received: 0, repeated: 0, last: -1, lastAt: 0 };
      window.keyvaneHost.subscribe('midi-message', ({ payload: [status, note, velocity] }) => {
        const f = __flood;
        const number = ((velocity - 1) * 60 + (note - 36)) * 2 + (status === 0x80 ? 1 : 0);
        const step = f.last < 0 ? 1 : (number - f.last + ${CYCLE}) % ${CYCLE};
        // The same one or one shortly before again; else the ones skipped were lost.
        if (step === 0 || step > ${CYCLE - 2048}) {
          f.repeated += 1;
        } else {
          f.last = number;
        }
        f.received += 1;
        f.lastAt = wallClock();
      }).then(() => done());`);
    const pid = await programPid(midi.env.JACK_DEFAULT_SERVER);
    const startMiB = await residentMiB(pid);
    const count = rate * seconds;
    const played = await keyboard.play(count, Math.round(1e6 / rate));
    const endMiB = await residentMiB(pid);
    const atEnd = await app.execute(
      'return { ...__flood, now: performance.timeOrigin + performance.now() }',
    );
    // Until the page has stopped receiving for five seconds.
    let result = atEnd;
    for (let quiet = 0; quiet < 25;) {
      await sleep(200);
      const now = await app.execute('return { ...__flood }');
      quiet = now.received === result.received ? quiet + 1 : 0;
      result = now;
    }
    const afterMiB = await residentMiB(pid);
    const lost = count - (result.received - result.repeated);
    const behindMessages = result.received - atEnd.received;
    console.log(
      `  ${rate}/s for ${seconds} s: ${count} note messages sent in ${((played.last - played.first) / 1e6).toFixed(1)} s`,
    );
    console.log(
      `    reached the page ${result.received}: ${lost} lost, ${result.repeated} repeated`,
    );
    console.log(
      `    the page at the end of the flood: ${behindMessages} messages behind, the last handled ${((result.lastAt - played.last / 1000) / 1000).toFixed(2)} s after it was sent`,
    );
    console.log(
      `    host resident memory: ${startMiB} MiB at the start, ${endMiB} MiB at the end of the flood, ${afterMiB} MiB once drained`,
    );
    // One report per stretch the page fell behind; their sum.
    const sum = (pattern) =>
      [...app.log().matchAll(pattern)].reduce((total, [, n]) => total + Number(n), 0);
    const dropped = sum(/(\d+) "midi-message" events dropped/g);
    const overflowed = sum(/(\d+) MIDI messages dropped/g);
    console.log(
      `    the host reported ${dropped} dropped oldest-first from the page's backlog, ${overflowed} from the callback's queue; ${lost - dropped - overflowed} lost elsewhere`,
    );
    // The server's complaints of clients that did not finish a cycle in time.
    const serverSaid = await readFile(serverLog, 'utf8').catch(() => '');
    const late = serverSaid
      .split('\n')
      .filter((line) => /xrun|not finished|late|delay/i.test(line)).length;
    console.log(`    jackd: ${late} lines about late cycles or xruns`);
  } finally {
    await app.stop();
    await profile.remove();
    await midi.stop();
    await rm(logFolder, { recursive: true, force: true });
  }
}

console.log(
  `MIDI flood through JACK (dummy driver, ${PERIOD_FRAMES}-frame periods, ${REALTIME ? 'realtime' : 'no realtime'} priority) into the page`,
);
for (const rate of rates) await floodAt(rate);
