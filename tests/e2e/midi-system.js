// A real MIDI system in user space for the end-to-end tests and benchmarks: a JACK server
// with the dummy driver (no sound card, no realtime rights) under a name of its own, and
// keyboards made of the project's JACK sender (tests/e2e/sender). ALSA is pointed at an empty
// configuration, so the program finds no sequencer and takes the JACK server even on a
// machine that has one.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { openSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { App, makeProfile } from './harness.js';

const REPO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
export const SENDER_BINARY = path.join(REPO_ROOT, 'build', 'keyvane_midi_sender');
const START_TIMEOUT_MS = 10000;

let serverCount = 0;

// A process whose stdout is read line by line; next(prefix) answers the next line with it.
function lineProcess(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  const waiting = [];
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    const index = waiting.findIndex(({ prefix }) => line.startsWith(prefix));
    if (index >= 0) {
      waiting.splice(index, 1)[0].resolve(line);
    } else {
      lines.push(line);
    }
  });
  const exited = once(child, 'exit');
  // A process that ends leaves nothing to wait for.
  child.once('exit', (code, signal) => {
    for (const { reject } of waiting.splice(0)) {
      reject(new Error(`${command} ended (${code ?? signal})\n${stderr}`));
    }
  });
  return {
    child,
    stderr: () => stderr,
    next(prefix, timeoutMs = START_TIMEOUT_MS) {
      const index = lines.findIndex((line) => line.startsWith(prefix));
      if (index >= 0) {
        return Promise.resolve(lines.splice(index, 1)[0]);
      }
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          reject(new Error(`${command}: no "${prefix}" line in ${timeoutMs} ms\n${stderr}`));
        }, timeoutMs);
        waiting.push({
          prefix,
          resolve: (line) => {
            clearTimeout(timer);
            resolve(line);
          },
          reject: (error) => {
            clearTimeout(timer);
            reject(error);
          },
        });
      });
    },
    async end() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

// One keyboard: a JACK client named `name` with an output port "out".
export class Sender {
  #process;

  static async start(name, env) {
    const sender = new Sender();
    sender.#process = lineProcess(SENDER_BINARY, [name], env);
    await sender.#process.next('ready');
    return sender;
  }

  // Sends one message; answers the time it left, in microseconds of the real-time clock.
  async send(...bytes) {
    this.#process.child.stdin.write(`send ${bytes.join(' ')}\n`);
    return Number((await this.#process.next('sent ')).split(' ')[1]);
  }

  // Sends one message `status note velocity` per note, all in one JACK cycle.
  async chord(status, notes, velocity) {
    this.#process.child.stdin.write(`chord ${status} ${velocity} ${notes.join(' ')}\n`);
    return Number((await this.#process.next('sent ')).split(' ')[1]);
  }

  // Plays the sender's numbered note on / note off sequence; see midi_sender.cpp.
  async play(count, periodUs, { timed = false } = {}) {
    this.#process.child.stdin.write(`${timed ? 'play-timed' : 'play'} ${count} ${periodUs}\n`);
    const timeoutMs = START_TIMEOUT_MS + (count * periodUs) / 1000;
    const sentAt = [];
    if (timed) {
      for (let i = 0; i < count; i += 1) {
        sentAt.push(Number((await this.#process.next('at ', timeoutMs)).split(' ')[2]));
      }
    }
    const [, , first, last] = (await this.#process.next('played ', timeoutMs)).split(' ');
    return { first: Number(first), last: Number(last), sentAt };
  }

  // Gone with its server: nothing of it is left to close.
  async kill() {
    const { child } = this.#process;
    if (child.exitCode === null && child.signalCode === null) {
      const exited = once(child, 'exit');
      child.kill('SIGKILL');
      await exited;
    }
  }

  // The keyboard is unplugged: its client and port leave the JACK graph.
  async stop() {
    this.#process.child.stdin.end('quit\n');
    await this.#process.end();
  }
}

// The message `i` of the sender's sequence.
export function sequenceMessage(i) {
  const pair = Math.floor(i / 2);
  return [i % 2 === 0 ? 0x90 : 0x80, 36 + (pair % 60), 1 + (Math.floor(pair / 60) % 127)];
}

// Starts a JACK server; `env` holds what the program and the senders need to find it.
// Everything is stopped by stop(), and when the test `t` ends if one is given.
// The default period (21 ms) keeps the server calm on a busy machine; the latency benchmark
// asks for a short one. Without realtime rights on a busy machine the server now and then
// finds a client late and drops what that cycle carried: tests that need every message send
// through deliver() below.
// With `realtime` the server and its clients' cycles run at realtime priority (the user must
// be allowed that).
// With `serverLog` the server's own output goes to that file (its reports of late clients).
export async function startMidiSystem(
  t,
  { periodFrames = 1024, realtime = false, serverLog } = {},
) {
  const folder = await mkdtemp(path.join(tmpdir(), 'keyvane-jack-'));
  const alsaConfig = path.join(folder, 'alsa.conf');
  await writeFile(alsaConfig, '');
  serverCount += 1;
  const name = `keyvane-e2e-${process.pid}-${serverCount}`;
  const env = { JACK_DEFAULT_SERVER: name, ALSA_CONFIG_PATH: alsaConfig };
  const fullEnv = { ...process.env, ...env };
  const mode = realtime ? '-R' : '-r';
  const startServer = () => {
    const output = serverLog ? openSync(serverLog, 'a') : 'ignore';
    return spawn('jackd', ['-n', name, mode, '-d', 'dummy', '-p', String(periodFrames)], {
      env: fullEnv,
      stdio: ['ignore', output, output],
    });
  };
  let server = startServer();
  const senders = [];
  const system = {
    env,
    // The server killed and started again under its name at once, as a quick restart of JACK
    // does; its keyboards went with it (start them again with sender()).
    async restart() {
      server.kill('SIGKILL');
      await once(server, 'exit');
      for (const sender of senders.splice(0)) {
        await sender.kill();
      }
      server = startServer();
      await untilRunning(name, fullEnv, server);
    },
    async sender(clientName) {
      const sender = await Sender.start(clientName, fullEnv);
      senders.push(sender);
      return sender;
    },
    async stop() {
      for (const sender of senders.splice(0)) {
        await sender.stop();
      }
      if (server.exitCode === null && server.signalCode === null) {
        server.kill('SIGTERM');
        await once(server, 'exit');
      }
      await rm(folder, { recursive: true, force: true });
    },
  };
  t?.after(() => system.stop());
  try {
    await untilRunning(name, fullEnv, server);
  } catch (error) {
    await system.stop();
    throw error;
  }
  return system;
}

// Running once a client can join it; the sender says "ready" only then.
async function untilRunning(name, fullEnv, server) {
  const deadline = Date.now() + START_TIMEOUT_MS;
  for (;;) {
    const probe = lineProcess(SENDER_BINARY, ['keyvane-e2e-probe'], fullEnv);
    const ready = await probe.next('ready', 2000).then(
      () => true,
      () => false,
    );
    await probe.end();
    if (ready) {
      break;
    }
    if (Date.now() > deadline || server.exitCode !== null) {
      throw new Error(`jackd ${name} did not start`);
    }
    await sleep(100);
  }
}

// Records every "midi-message" the page receives in window.__heard, from now on.
export function recordMidiMessages(app) {
  return app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__heard = [];
    window.keyvaneHost.subscribe('midi-message', ({ payload }) => window.__heard.push(payload))
      .then(() => done(true), (error) => done(String(error)));`);
}

/**
 * The program on a fresh profile and a MIDI system of its own, its first chord drawn and the
 * MIDI messages its page receives recorded (recordMidiMessages); stop() ends all three.
 */
export async function launchOnMidiSystem() {
  const midi = await startMidiSystem();
  let profile;
  let app;
  const stop = async () => {
    await app?.stop();
    await profile?.remove();
    await midi.stop();
  };
  try {
    profile = await makeProfile();
    Object.assign(profile.env, midi.env);
    app = await App.launch(profile);
    // The first chord is drawn once the page's scripts have run.
    await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
    const recording = await recordMidiMessages(app);
    if (recording !== true)
      throw new Error(`the page's MIDI messages cannot be recorded: ${recording}`);
  } catch (error) {
    await stop();
    throw error;
  }
  return { midi, app, stop };
}

/**
 * launchOnMidiSystem with a keyboard of the project's sender, named `keyboardName`, plugged
 * in and connected: the page's MIDI status is up when this answers.
 */
export async function launchWithKeyboard(keyboardName, connectTimeoutMs = 15000) {
  const system = await launchOnMidiSystem();
  try {
    const keyboard = await system.midi.sender(keyboardName);
    const connected = await system.app.waitFor(
      () => system.app.execute('return midiDot.classList.contains("connected")'),
      Boolean,
      connectTimeoutMs,
    );
    if (!connected)
      throw new Error(`${keyboardName} was not connected within ${connectTimeoutMs} ms`);
    return { ...system, keyboard };
  } catch (error) {
    await system.stop();
    throw error;
  }
}

const HEARD_WAIT_MS = 1500;
const DELIVERY_ATTEMPTS = 4;

// Sends the message and waits until the page has heard it (see recordMidiMessages), sending
// it again if the JACK server dropped it.
export function deliver(app, sender, ...bytes) {
  return deliverAs(app, sender, bytes, bytes.slice(0, 3));
}

// A chord's keys struck (or let go) together, in one JACK cycle, then the ones the page has
// not heard sent again. The page judges keys once they have been still for a moment, so a
// chord sent key by key could be judged a key at a time on a busy machine.
export async function deliverChord(app, sender, status, notes, velocity) {
  const before = await app.execute('return window.__heard.length');
  const heardAll = (list) =>
    notes.every((note) => list?.some((m) => m[0] === status && m[1] === note && m[2] === velocity));
  let heard;
  for (let attempt = 0; attempt < DELIVERY_ATTEMPTS; attempt += 1) {
    const missing = notes.filter(
      (note) => !heard?.some((m) => m[0] === status && m[1] === note && m[2] === velocity),
    );
    await sender.chord(status, missing, velocity);
    heard = await app.waitFor(
      () => app.execute('return window.__heard.slice(arguments[0])', [before]),
      heardAll,
      HEARD_WAIT_MS,
    );
    if (heardAll(heard)) return;
  }
  throw new Error(`the page never heard all of ${status} ${notes.join(' ')}`);
}

// The same for a message that the page hears as `heardAs` (a note in running status, without
// its status byte, is heard with it).
export async function deliverAs(app, sender, bytes, heardAs) {
  const isIt = (message) => message.join() === heardAs.join();
  for (let attempt = 0; attempt < DELIVERY_ATTEMPTS; attempt += 1) {
    const before = await app.execute('return window.__heard.length');
    await sender.send(...bytes);
    const heard = await app.waitFor(
      () => app.execute('return window.__heard.slice(arguments[0])', [before]),
      (list) => list?.some(isIt),
      HEARD_WAIT_MS,
    );
    if (heard?.some(isIt)) {
      return;
    }
  }
  throw new Error(`the page never heard ${bytes.join(' ')}`);
}
