// Keyvane beside a browser tab and beside its floor: the real executable, Debian's Chromium
// showing the same UI, and the floor, this executable built with a page of its own that only
// puts one small SVG in place of the chord (bench/compare/floor-page; the target
// keyvane-floor, built here at the start, never shipped).
// Run under a display: xvfb-run -a -s "-screen 0 1920x1080x24" node bench/compare/compare.mjs
//   [--runs N] [--presses N] [--idle SECONDS] [--only floor,keyvane,chromium] [--keyboard]
//   [--against PATH] [--against-env NAME=VALUE ...]
// --keyboard runs a JACK server with one keyboard on it for the whole comparison, so the
// executables see a MIDI system with a keyboard connected; without it they see none.
// --against adds another build of Keyvane to the turns (keyvane-b; the same executable when
// only --against-env is given, which then sets its environment): before/after comparisons.
//
// Method
// - Each run starts one program with a fresh profile (its own XDG data, cache and config homes;
//   Chromium also a fresh --user-data-dir) and ends it with its whole process tree. Runs of
//   the two programs alternate, and which goes first alternates from pair to pair, so a
//   neighbour's load on this shared machine falls on both alike. One unrecorded start of each
//   warms the file cache. Figures are medians over the runs; ratios are Keyvane / Chromium.
// - Keyvane: build/keyvane as built, under WebKitWebDriver (the only way into its page; it
//   starts the program with automation allowed). The driver starts a small shell wrapper that
//   writes the time and its process id, then execs the executable, so "spawn" is the exec.
//   Nothing is added to its environment: it renders the way `make run` does.
// - Chromium: /usr/bin/chromium, headed, a normal window of Keyvane's size (1200 x 800) opening
//   the same ui/ and vendored files served from loopback by the browser tests' server, with
//   the flags this closed network needs (no background networking, component updates, sync or
//   first-run UI), --no-sandbox only when run as root (it refuses to start otherwise), and a
//   remote debugging port through which playwright-core attaches after the start. "Spawn" is
//   the moment before spawning it.
// - The page marks the first chord in the document (`keyvane:first-chord`) and the task right
//   after the frame that shows it (`keyvane:first-frame`); both are read afterwards with
//   performance.timeOrigin, on the same wall clock as the spawn time. Navigation start is
//   performance.timeOrigin itself.
// - Memory: the sum of Pss over the program's process tree (the spawned process and every
//   descendant, read from /proc/<pid>/smaps_rollup) after the idle period.
// - Idle CPU: user + system time of the tree over IDLE seconds, starting 2 s after the first
//   frame, nobody talking to the page meanwhile; also per thread (process and thread names),
//   to say what wakes.
// - The floor gets no Space presses: its page has no chord to replace.
// - Space: PRESSES presses per run, each sent as a key down + up through the remote channel
//   (WebDriver actions / CDP input), 10-27 ms apart after the last one's frame so the presses
//   land at random phases of the display's frames. The page's keydown listeners record, per
//   press: the event's time stamp, the chord replaced (a listener after the page's own
//   handler sees new notes drawn), the first animation frame after it, and the task right after
//   that frame's rendering ("next frame"): a zero-delay timer set in the frame's callback,
//   which neither engine delays at that depth. (Not a MessageChannel: WebKit routes its
//   messages through the network process, about 2 ms per round trip here, which no user
//   sees.) Figures: median and p99 from the event's time stamp to the end of that frame,
//   pooled over all runs of a program.
import { spawn, spawnSync } from 'node:child_process';
import { chmod, readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';

import { App, APP_BINARY, KEYS, makeProfile } from '../../tests/e2e/harness.js';
import { startMidiSystem } from '../../tests/e2e/midi-system.js';
import { startServer } from '../../tests/ui/browser/harness.js';
import { percentile } from '../stats.mjs';

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '3' },
    presses: { type: 'string', default: '200' },
    idle: { type: 'string', default: '30' },
    only: { type: 'string' },
    keyboard: { type: 'boolean', default: false },
    against: { type: 'string' },
    'against-env': { type: 'string', multiple: true, default: [] },
  },
});
const RUNS = Number(options.runs);
const PRESSES = Number(options.presses);
const IDLE_S = Number(options.idle);
const WINDOW = { width: 1200, height: 800 };
const CHROMIUM = '/usr/bin/chromium';
const FLOOR_BINARY = path.join(path.dirname(APP_BINARY), 'keyvane-floor');
const CLOCK_TICKS_PER_S = 100;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const wallClock = () => performance.timeOrigin + performance.now();

async function until(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// ---- process trees from /proc ----

async function processTable() {
  const table = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    table.set(Number(entry), {
      parent: Number(fields[1]),
      state: fields[0],
      cpuTicks: Number(fields[11]) + Number(fields[12]),
      name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
    });
  }
  return table;
}

async function treeOf(root) {
  const table = await processTable();
  const members = new Map();
  const visit = (pid) => {
    const info = table.get(pid);
    if (!info || info.state === 'Z') return;
    members.set(pid, info);
    for (const [child, childInfo] of table) if (childInfo.parent === pid) visit(child);
  };
  visit(root);
  return members;
}

async function treePssKb(root) {
  let total = 0;
  for (const pid of (await treeOf(root)).keys()) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
  }
  return total;
}

// Each thread of the tree: "process/thread" name → CPU ticks so far.
async function threadTicks(members) {
  const ticks = new Map();
  for (const [pid, info] of members) {
    for (const tid of await readdir(`/proc/${pid}/task`).catch(() => [])) {
      const stat = await readFile(`/proc/${pid}/task/${tid}/stat`, 'utf8').catch(() => null);
      if (!stat) continue;
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = `${info.name}/${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))}`;
      ticks.set(`${pid}:${tid}:${name}`, Number(fields[11]) + Number(fields[12]));
    }
  }
  return ticks;
}

// CPU seconds the tree spends over `seconds`, in all and per thread name; processes gone
// meanwhile count what they had.
async function treeCpuSeconds(root, seconds) {
  const before = await treeOf(root);
  const threadsBefore = await threadTicks(before);
  await sleep(seconds * 1000);
  const after = await treeOf(root);
  const threadsAfter = await threadTicks(after);
  let ticks = 0;
  for (const [pid, info] of after) ticks += info.cpuTicks - (before.get(pid)?.cpuTicks ?? 0);
  const byThread = {};
  for (const [key, count] of threadsAfter) {
    const spent = count - (threadsBefore.get(key) ?? 0);
    const name = key.split(':').slice(2).join(':');
    if (spent > 0) byThread[name] = (byThread[name] ?? 0) + spent / CLOCK_TICKS_PER_S;
  }
  return { seconds: ticks / CLOCK_TICKS_PER_S, byThread };
}

// ---- in-page probes (the same script text for both engines) ----

const READ_MARKS = `
  const mark = (name) => performance.getEntriesByName(name)[0];
  const chord = mark('keyvane:first-chord');
  const frame = mark('keyvane:first-frame');
  const navigation = performance.getEntriesByType('navigation')[0];
  const modulesRun = mark('keyvane:modules-run');
  return chord && frame
    ? { chordAt: performance.timeOrigin + chord.startTime, frameAt: performance.timeOrigin + frame.startTime,
        responseEndAt: performance.timeOrigin + (navigation?.responseEnd ?? NaN),
        interactiveAt: performance.timeOrigin + (navigation?.domInteractive ?? NaN),
        modulesRunAt: performance.timeOrigin + (modulesRun?.startTime ?? NaN),
        loadedAt: performance.timeOrigin + (navigation?.domContentLoadedEventEnd ?? NaN) }
    : null;`;

const INSTALL_PRESS_PROBE = `
  window.__presses = [];
  const firstNote = () => document.querySelector('#output .vf-stavenote');
  let shownBefore = null;
  window.addEventListener('keydown', (event) => {
    if (event.code === 'Space') shownBefore = firstNote();
  }, { capture: true });
  // Bubbling to the window comes after the page's own handler on the document.
  window.addEventListener('keydown', (event) => {
    if (event.code !== 'Space') return;
    const press = { eventAt: event.timeStamp, replacedAt: performance.now(),
      replaced: firstNote() !== shownBefore };
    __presses.push(press);
    requestAnimationFrame(() => {
      press.frameStartAt = performance.now();
      setTimeout(() => { press.frameDoneAt = performance.now(); }, 0);
    });
  });
  return true;`;

const PRESS_COUNT = 'return window.__presses.filter((p) => p.frameDoneAt !== undefined).length';
const PRESSES_SO_FAR = 'return window.__presses';

// ---- the two programs ----

// Keyvane through WebKitWebDriver; `run(page)` gets { exec, press, root }.
async function withKeyvane(run, binary = APP_BINARY, env = {}) {
  const profile = await makeProfile();
  Object.assign(profile.env, midi?.env ?? {}, env);
  const spawnFile = path.join(profile.root, 'spawn.txt');
  // The host's own start-up marks (host/start_trace.cpp), read once the page is up.
  const traceFile = path.join(profile.root, 'start-trace.txt');
  profile.env.KEYVANE_START_TRACE = traceFile;
  const wrapper = path.join(profile.root, 'keyvane-spawn');
  await writeFile(
    wrapper,
    `#!/bin/sh\necho "$$ $(date +%s%N)" > '${spawnFile}'\nexec '${binary}' "$@"\n`,
  );
  await chmod(wrapper, 0o755);
  const app = await App.launch(profile, { binary: wrapper });
  try {
    const [pid, nanoseconds] = (
      await until(
        async () => (await readFile(spawnFile, 'utf8')).match(/^\d+ \d+\n/)?.[0],
        10000,
        'spawn file',
      )
    )
      .trim()
      .split(' ');
    return await run({
      spawnedAt: Number(BigInt(nanoseconds) / 1000n) / 1000,
      root: Number(pid),
      exec: (script) => app.execute(script),
      press: () => app.pressKey(KEYS.SPACE),
      hostMarks: async () => {
        const text = await readFile(traceFile, 'utf8').catch(() => '');
        // "<wall-clock µs> <monotonic µs> <step>" per line; the first of each step counts.
        const marks = {};
        for (const line of text.split('\n')) {
          const match = /^(\d+) \d+ (.+)$/.exec(line);
          if (match && !(match[2] in marks)) marks[match[2]] = Number(match[1]) / 1000;
        }
        return marks;
      },
    });
  } finally {
    await app.stop();
    await profile.remove();
  }
}

async function withChromium(origin, run) {
  const profile = await makeProfile();
  const args = [
    `--user-data-dir=${path.join(profile.root, 'chromium')}`,
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--remote-debugging-port=0',
    `--window-size=${WINDOW.width},${WINDOW.height}`,
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    `${origin}/index.html`,
  ];
  const spawnedAt = wallClock();
  const child = spawn(CHROMIUM, args, {
    env: { ...process.env, ...profile.env },
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  let browser = null;
  try {
    const endpoint = await until(
      async () => /DevTools listening on (ws:\S+)/.exec(stderr)?.[1],
      30000,
      'Chromium debugging port',
    );
    browser = await chromium.connectOverCDP(endpoint);
    const page = await until(
      async () =>
        browser
          .contexts()[0]
          ?.pages()
          .find((p) => p.url().startsWith(origin)),
      30000,
      'the page in Chromium',
    );
    return await run({
      spawnedAt,
      root: child.pid,
      exec: (script) => page.evaluate(`(() => { ${script} })()`),
      press: () => page.keyboard.press('Space'),
    });
  } finally {
    await browser?.close().catch(() => {});
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      if ((await treeOf(child.pid)).size === 0) break;
      try {
        process.kill(-child.pid, signal);
      } catch {
        /* gone meanwhile */
      }
      await sleep(signal === 'SIGTERM' ? 2000 : 200);
    }
    await profile.remove();
  }
}

// ---- one run ----

async function measureStart(page) {
  const marks = await until(() => page.exec(READ_MARKS), 60000, 'the first frame');
  const navigationAt = await page.exec('return performance.timeOrigin');
  const hostMarks = (await page.hostMarks?.()) ?? {};
  // Every step from the spawn: the host's, then the page's.
  const steps = Object.fromEntries(
    [
      ...Object.entries(hostMarks),
      ['page: navigation start', navigationAt],
      ['page: document received', marks.responseEndAt],
      ['page: document parsed (domInteractive)', marks.interactiveAt],
      ["page: the start module's imports run", marks.modulesRunAt],
      ['page: DOMContentLoaded handled', marks.loadedAt],
      ['page: first chord', marks.chordAt],
      ['page: first frame', marks.frameAt],
    ]
      // A mark the page does not set (the floor's) comes back as null.
      .filter(([, at]) => Number.isFinite(at))
      .map(([name, at]) => [name, at - page.spawnedAt]),
  );
  return {
    steps,
    toNavigation: navigationAt - page.spawnedAt,
    toChord: marks.chordAt - page.spawnedAt,
    toFrame: marks.frameAt - page.spawnedAt,
    marks,
  };
}

async function measureRun(page, presses = PRESSES) {
  const start = await measureStart(page);
  await sleep(Math.max(0, start.marks.frameAt + 2000 - wallClock()));
  const idle = await treeCpuSeconds(page.root, IDLE_S);
  const pssMb = (await treePssKb(page.root)) / 1024;
  const processes = [...(await treeOf(page.root)).values()].map((p) => p.name);
  await page.exec(INSTALL_PRESS_PROBE);
  for (let i = 0; i < presses; i += 1) {
    await page.press();
    await until(async () => (await page.exec(PRESS_COUNT)) > i, 5000, `press ${i + 1}'s frame`);
    await sleep(10 + Math.random() * 17);
  }
  return {
    ...start,
    idleCpu: idle.seconds,
    idleThreads: idle.byThread,
    pssMb,
    processes,
    presses: await page.exec(PRESSES_SO_FAR),
  };
}

// ---- figures ----

const median = (values) =>
  percentile(
    [...values].sort((a, b) => a - b),
    50,
  );
const p99 = (values) =>
  percentile(
    [...values].sort((a, b) => a - b),
    99,
  );

function report(results) {
  const names = Object.keys(results);
  const rows = [
    ['spawn -> navigation start', (r) => median(r.map((x) => x.toNavigation)), 'ms'],
    ['spawn -> first chord in the document', (r) => median(r.map((x) => x.toChord)), 'ms'],
    ['spawn -> first frame showing it', (r) => median(r.map((x) => x.toFrame)), 'ms'],
    ['process tree PSS', (r) => median(r.map((x) => x.pssMb)), 'MB'],
    [`idle CPU over ${IDLE_S} s`, (r) => median(r.map((x) => x.idleCpu)), 's'],
  ];
  const spaceSamples = (r) => r.flatMap((x) => x.presses.map((p) => p.frameDoneAt - p.eventAt));
  const handlerSamples = (r) => r.flatMap((x) => x.presses.map((p) => p.replacedAt - p.eventAt));
  const waitSamples = (r) => r.flatMap((x) => x.presses.map((p) => p.frameStartAt - p.replacedAt));
  const renderSamples = (r) =>
    r.flatMap((x) => x.presses.map((p) => p.frameDoneAt - p.frameStartAt));
  rows.push(
    ['Space -> next frame, median', (r) => median(spaceSamples(r)), 'ms'],
    ['Space -> next frame, p99', (r) => p99(spaceSamples(r)), 'ms'],
    ['  of which event -> chord replaced, median', (r) => median(handlerSamples(r)), 'ms'],
    ['  of which replaced -> frame starts, median', (r) => median(waitSamples(r)), 'ms'],
    ["  of which the frame's rendering, median", (r) => median(renderSamples(r)), 'ms'],
    ['  of which event -> chord replaced, p99', (r) => p99(handlerSamples(r)), 'ms'],
    ['  of which replaced -> frame starts, p99', (r) => p99(waitSamples(r)), 'ms'],
    ["  of which the frame's rendering, p99", (r) => p99(renderSamples(r)), 'ms'],
  );
  const width = 46;
  // Each Keyvane build against Chromium and against the floor, as far as they ran.
  const ratios = names
    .filter((n) => n.startsWith('keyvane'))
    .flatMap((n) => ['chromium', 'floor'].filter((b) => names.includes(b)).map((b) => [n, b]));
  const header = [
    ...names.map((n) => n.padStart(12)),
    ...ratios.map(([n, b]) => `${n}/${b}`.padStart(20)),
  ];
  console.log(`\n${'measure'.padEnd(width)}${header.join('')}`);
  for (const [label, figure, unit] of rows) {
    // The floor has no presses: its rows for Space stay empty.
    const value = Object.fromEntries(names.map((n) => [n, figure(results[n])]));
    const cells = names.map((n) =>
      (Number.isFinite(value[n])
        ? `${value[n].toFixed(unit === 's' ? 2 : unit === 'MB' ? 0 : 1)} ${unit}`
        : '-'
      ).padStart(12),
    );
    const ratioCells = ratios.map(([n, b]) =>
      (Number.isFinite(value[n] / value[b]) ? (value[n] / value[b]).toFixed(2) : '-').padStart(20),
    );
    console.log(`${label.padEnd(width)}${cells.join('')}${ratioCells.join('')}`);
  }
  // Where start-up goes: each step's median time from the spawn, per program.
  const stepNames = [
    ...new Set(names.flatMap((n) => results[n].flatMap((r) => Object.keys(r.steps)))),
  ];
  const stepAt = (step) =>
    median(names.flatMap((n) => results[n].map((r) => r.steps[step])).filter(Number.isFinite));
  stepNames.sort((a, b) => stepAt(a) - stepAt(b));
  console.log(
    `\n${'start-up step, ms from spawn (median)'.padEnd(width)}${names.map((n) => n.padStart(12)).join('')}`,
  );
  for (const step of stepNames) {
    const cells = names.map((n) => {
      const times = results[n].map((r) => r.steps[step]).filter(Number.isFinite);
      return (times.length ? median(times).toFixed(0) : '-').padStart(12);
    });
    console.log(`${step.padEnd(width)}${cells.join('')}`);
  }
  for (const name of names) {
    const all = results[name];
    const wrong = all.flatMap((x) => x.presses).filter((p) => !p.replaced).length;
    console.log(
      `${name}: ${all.length} runs, ${spaceSamples(all).length} presses (${wrong} without a new staff);` +
        ` processes: ${[...new Set(all.flatMap((x) => x.processes))].join(', ')}`,
    );
    // What woke while idle: CPU seconds per thread name, summed over the runs, the busiest first.
    const threads = {};
    for (const run of all)
      for (const [thread, seconds] of Object.entries(run.idleThreads))
        threads[thread] = (threads[thread] ?? 0) + seconds / all.length;
    const busiest = Object.entries(threads)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 8)
      .map(([thread, seconds]) => `${thread} ${seconds.toFixed(2)}`);
    console.log(`  idle CPU per thread, s per run: ${busiest.join(', ') || 'none'}`);
    console.log(
      `  per run: first frame ${all.map((x) => x.toFrame.toFixed(0)).join(' / ')} ms,` +
        ` PSS ${all.map((x) => x.pssMb.toFixed(0)).join(' / ')} MB, idle CPU ${all.map((x) => x.idleCpu.toFixed(2)).join(' / ')} s`,
    );
  }
}

// The floor, built from this tree now so it is the same host as build/keyvane.
const built = spawnSync(
  'cmake',
  ['--build', path.dirname(APP_BINARY), '--target', 'keyvane-floor'],
  { stdio: 'inherit' },
);
if (built.status !== 0) throw new Error('the floor (target keyvane-floor) did not build');

const midi = options.keyboard ? await startMidiSystem() : null;
if (midi) await midi.sender('bench-keyboard');
const server = await startServer();
const programs = {
  floor: (run) => withKeyvane((page) => run(page, 0), FLOOR_BINARY),
  keyvane: (run) => withKeyvane(run),
  chromium: (run) => withChromium(server.origin, run),
};
const againstEnv = Object.fromEntries(
  options['against-env'].map((pair) => pair.split(/=(.*)/s).slice(0, 2)),
);
const withB = options.against !== undefined || options['against-env'].length > 0;
if (withB) {
  programs['keyvane-b'] = (run) =>
    withKeyvane(run, path.resolve(options.against ?? APP_BINARY), againstEnv);
  console.log(`keyvane-b: ${options.against ?? APP_BINARY} ${JSON.stringify(againstEnv)}`);
}
const chosen = options.only
  ? options.only.split(',')
  : ['floor', 'keyvane', ...(withB ? ['keyvane-b'] : []), 'chromium'];
const results = Object.fromEntries(chosen.map((n) => [n, []]));
try {
  const load = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
  console.log(
    `${RUNS} runs each, ${PRESSES} presses per run, idle ${IDLE_S} s, ` +
      `${midi ? 'a JACK keyboard connected' : 'no MIDI system'}; load average at start ${load}`,
  );
  for (const name of chosen) await programs[name](measureStart); // warm the file cache
  for (let i = 0; i < RUNS; i += 1) {
    // Rotated each round, so no program always follows the same neighbour.
    const order = chosen.map((_, k) => chosen[(k + i) % chosen.length]);
    for (const name of order) {
      const result = await programs[name](measureRun);
      results[name].push(result);
      console.log(
        `run ${i + 1} ${name}: first chord ${result.toChord.toFixed(0)} ms, first frame ` +
          `${result.toFrame.toFixed(0)} ms, PSS ${result.pssMb.toFixed(0)} MB, idle CPU ${result.idleCpu.toFixed(2)} s`,
      );
    }
  }
  const load2 = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
  console.log(`load average at the end ${load2}`);
  report(results);
} finally {
  await server.close();
  await midi?.stop();
}
