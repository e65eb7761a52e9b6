// keyvane.exe itself under Wine: what it answers without a window, how it ends where there is no
// WebView2 runtime (as under Wine), and one instance per user between two real processes.
import assert from 'node:assert/strict';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { runWindows, startWindows, windowsPath, WINDOWS_BUILD } from './wine.js';

const KEYVANE = path.join(WINDOWS_BUILD, 'keyvane.exe');
const PROBE = path.join(WINDOWS_BUILD, 'tests/host/windows/keyvane_instance_probe.exe');
const CMAKE_LISTS = readFileSync(
  fileURLToPath(new URL('../../CMakeLists.txt', import.meta.url)),
  'utf8',
);
const VERSION = /project\(keyvane VERSION (\d+\.\d+\.\d+)/.exec(CMAKE_LISTS)[1];
const APPLICATION_ID = /set\(KEYVANE_APPLICATION_ID "([^"]+)"\)/.exec(CMAKE_LISTS)[1];
// Wine reads the Unix side's arguments and paths in the locale's encoding.
const UTF8 = { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };

test('--version and --help answer without starting anything', async () => {
  const version = await runWindows(KEYVANE, ['--version'], { env: UTF8 });
  assert.equal(version.code, 0);
  // Standard output and error are in text mode: lines end as Windows ends them.
  assert.equal(version.stdout, `Keyvane ${VERSION}\r\n`);
  const help = await runWindows(KEYVANE, ['--help'], { env: UTF8 });
  assert.equal(help.code, 0);
  assert.match(help.stdout, /^Usage: keyvane \[--version \| --help\]/);
});

// The profile folder as the program finds it: the user's local application data.
async function profileFolder() {
  const local = await runWindows('cmd', ['/c', 'echo %LOCALAPPDATA%']);
  const unix = await runWindows('winepath', ['-u', local.stdout.trim()]);
  return path.join(unix.stdout.trim(), APPLICATION_ID);
}

test('without the WebView2 runtime it ends with status 101, says so and writes nothing', async () => {
  const profile = await profileFolder();
  rmSync(profile, { recursive: true, force: true });
  const run = await runWindows(KEYVANE, [], { env: UTF8 });
  assert.equal(run.code, 101);
  assert.equal(
    run.stderr,
    'error while running Keyvane application: the WebView2 runtime is not installed\r\n',
  );
  assert.equal(run.stdout, '');
  assert.equal(existsSync(profile), false);

  // With a profile from an earlier run, nothing is added to it either.
  mkdirSync(profile, { recursive: true });
  writeFileSync(path.join(profile, 'kept'), 'as it was');
  const again = await runWindows(KEYVANE, [], { env: UTF8 });
  assert.equal(again.code, 101);
  assert.deepEqual(readdirSync(profile), ['kept']);
  assert.equal(readFileSync(path.join(profile, 'kept'), 'utf8'), 'as it was');
  rmSync(profile, { recursive: true, force: true });
});

// Lines the running instance writes, as they come.
function linesOf(stream) {
  const lines = [];
  let waiting = null;
  let rest = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    const parts = (rest + chunk).split(/\r?\n/);
    rest = parts.pop();
    lines.push(...parts);
    waiting?.();
  });
  return async function next(timeoutMs = 30_000) {
    const deadline = Date.now() + timeoutMs;
    while (lines.length === 0) {
      if (Date.now() > deadline) throw new Error('no line from the running instance');
      await new Promise((resolve) => {
        waiting = resolve;
        setTimeout(resolve, 200);
      });
    }
    return lines.shift();
  };
}

// A start's arguments and working folder, with spaces and letters outside ASCII, reach the
// running instance whole: from keyvane.exe, and from a program without the UTF-8 manifest.
test('a later start hands its arguments and folder to the running instance and ends', async (t) => {
  const running = startWindows(PROBE, ['listen', APPLICATION_ID], { env: UTF8 });
  t.after(() => running.kill());
  const next = linesOf(running.stdout);
  assert.equal(await next(), 'listening');

  const folder = mkdtempSync(path.join(tmpdir(), 'keyvane café B♭ '));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const args = ['two words', 'B♭ café', '--flag'];
  const second = await runWindows(KEYVANE, args, { env: UTF8, cwd: folder });
  assert.deepEqual(
    { code: second.code, stdout: second.stdout, stderr: second.stderr },
    { code: 0, stdout: '', stderr: '' },
  );
  assert.deepEqual(JSON.parse(await next()), { args, cwd: windowsPath(folder) });

  const third = await runWindows(PROBE, ['start', APPLICATION_ID, ...args], {
    env: UTF8,
    cwd: folder,
  });
  assert.equal(third.stdout, 'handed over\r\n', third.stderr);
  assert.deepEqual(JSON.parse(await next()), { args, cwd: windowsPath(folder) });
});
