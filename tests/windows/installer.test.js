// The NSIS installer under Wine, packing a stand-in keyvane.exe that records its arguments:
// a silent install, the Apps & Features entry and the uninstaller; the passive restart with the
// program's arguments; and /UPDATE waiting for the running copy before it replaces it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { WINDOWS_BUILD, runWindows, startWindows, windowsPath } from './wine.js';

const SCRIPT = fileURLToPath(new URL('../../packaging/windows/keyvane.nsi', import.meta.url));
const STAND_IN = path.join(WINDOWS_BUILD, 'tests/host/windows/keyvane_stand_in.exe');
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Keyvane';
// %LOCALAPPDATA%\Programs\Keyvane of the run's Wine prefix, as this machine sees it.
const INSTALLED = path.join(
  process.env.WINEPREFIX ?? '',
  'drive_c/users',
  userInfo().username,
  'AppData/Local/Programs/Keyvane',
);
const SHORTCUT = path.join(
  process.env.WINEPREFIX ?? '',
  'drive_c/users',
  userInfo().username,
  'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Keyvane.lnk',
);

let folder;
let setup;
let log;

// No menu entries on the build machine for the Start-menu shortcut.
const wineEnv = (extra = {}) => ({
  WINEDLLOVERRIDES: 'mscoree,mshtml=;winemenubuilder.exe=d',
  KEYVANE_STAND_IN_LOG: windowsPath(log),
  ...extra,
});

// What the stand-in recorded, one line per start.
const runs = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);

async function waitFor(condition, what, timeout = 30_000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

async function registryEntry() {
  const { code, stdout } = await runWindows('reg', ['query', UNINSTALL_KEY], { env: wineEnv() });
  if (code !== 0) return null;
  const values = {};
  for (const line of stdout.split(/\r?\n/)) {
    const match = /^\s+(\S+)\s+(REG_\w+)\s+(.*)$/.exec(line);
    if (match) values[match[1]] = match[3];
  }
  return values;
}

async function uninstall() {
  if (!existsSync(path.join(INSTALLED, 'uninstall.exe'))) return;
  const { code } = await runWindows(path.join(INSTALLED, 'uninstall.exe'), ['/S'], {
    env: wineEnv(),
  });
  assert.equal(code, 0);
  // The uninstaller runs on from a copy of itself in the temporary folder.
  await waitFor(() => !existsSync(INSTALLED), 'the uninstaller');
}

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'keyvane-nsis-'));
  log = path.join(folder, 'arguments.txt');
  setup = path.join(folder, 'Keyvane_0.1.1_x64-setup.exe');
  execFileSync('makensis', ['-V2', `-DPROGRAM=${STAND_IN}`, `-DOUTFILE=${setup}`, SCRIPT]);
  // Windows without a display: the passive installer's progress window needs one.
  const { code } = await runWindows(
    'reg',
    ['add', 'HKCU\\Software\\Wine\\Drivers', '/v', 'Graphics', '/d', 'null', '/f'],
    { env: wineEnv() },
  );
  assert.equal(code, 0);
});

after(async () => {
  await uninstall();
  rmSync(folder, { recursive: true, force: true });
});

test('a silent install starts nothing, registers with Apps & Features, and uninstalls', async () => {
  rmSync(log, { force: true });
  const { code } = await runWindows(setup, ['/S'], { env: wineEnv() });
  assert.equal(code, 0);
  assert.deepEqual(readFileSync(path.join(INSTALLED, 'keyvane.exe')), readFileSync(STAND_IN));
  assert.ok(existsSync(path.join(INSTALLED, 'uninstall.exe')));
  assert.ok(existsSync(SHORTCUT));
  await sleep(1000);
  assert.deepEqual(runs(), [], 'no /R: the program is not started');

  const folderName = 'C:\\users\\' + userInfo().username + '\\AppData\\Local\\Programs\\Keyvane';
  const entry = await registryEntry();
  assert.deepEqual(
    { ...entry, EstimatedSize: undefined },
    {
      DisplayName: 'Keyvane',
      DisplayVersion: '0.1.1',
      Publisher: 'The Keyvane developers',
      DisplayIcon: `${folderName}\\keyvane.exe,0`,
      UninstallString: `"${folderName}\\uninstall.exe"`,
      QuietUninstallString: `"${folderName}\\uninstall.exe" /S`,
      InstallLocation: folderName,
      NoModify: '0x1',
      NoRepair: '0x1',
      EstimatedSize: undefined,
    },
  );
  // In KiB: the stand-in and the uninstaller.
  assert.ok(Number(entry.EstimatedSize) > 0, entry.EstimatedSize);

  // A file of the user's in the folder stays, and so does the folder holding it.
  writeFileSync(path.join(INSTALLED, 'mine.txt'), 'kept');
  const { code: uninstalled } = await runWindows(path.join(INSTALLED, 'uninstall.exe'), ['/S'], {
    env: wineEnv(),
  });
  assert.equal(uninstalled, 0);
  await waitFor(() => !existsSync(path.join(INSTALLED, 'keyvane.exe')), 'the uninstaller');
  await waitFor(() => !existsSync(path.join(INSTALLED, 'uninstall.exe')), 'the uninstaller');
  assert.equal(readFileSync(path.join(INSTALLED, 'mine.txt'), 'utf8'), 'kept');
  assert.ok(!existsSync(SHORTCUT));
  assert.equal(await registryEntry(), null);
  rmSync(INSTALLED, { recursive: true });
});

test('a passive install with /R starts the program with the arguments after /ARGS, exactly', async () => {
  rmSync(log, { force: true });
  // Switch-like and quoted program arguments are the program's, not the installer's.
  const args = ['a', 'b c', '', 'say "hi"', '/S', 'C:\\dir with space\\', '/D=C:\\elsewhere'];
  const { code } = await runWindows(setup, ['/P', '/R', '/ARGS', ...args], { env: wineEnv() });
  assert.equal(code, 0);
  await waitFor(() => runs().length > 0, 'the restarted program');
  assert.deepEqual(runs(), [`run ${args.map((arg) => `[${arg}]`).join(' ')}`]);
  assert.ok(existsSync(path.join(INSTALLED, 'keyvane.exe')), 'installed where it belongs');
  await uninstall();
});

test('/UPDATE waits until the running copy has ended, then replaces and restarts it', async () => {
  const { code } = await runWindows(setup, ['/S'], { env: wineEnv() });
  assert.equal(code, 0);
  rmSync(log, { force: true });
  const hold = path.join(folder, 'hold');
  writeFileSync(hold, '');
  const running = startWindows(path.join(INSTALLED, 'keyvane.exe'), ['--old'], {
    env: wineEnv({ KEYVANE_STAND_IN_HOLD: windowsPath(hold) }),
  });
  const ended = new Promise((resolve) => running.on('exit', resolve));
  await waitFor(() => runs().length === 1, 'the running copy');

  const installer = startWindows(setup, ['/S', '/R', '/UPDATE', '/ARGS', 'x', 'y z'], {
    env: wineEnv(),
  });
  let installed = null;
  const done = new Promise((resolve) => installer.on('exit', (status) => resolve(status)));
  done.then((status) => (installed = status));
  await sleep(3000);
  assert.equal(installed, null, 'the installer waits while the program runs');
  assert.deepEqual(runs(), ['run [--old]']);

  rmSync(hold);
  await ended;
  assert.equal(await done, 0);
  await waitFor(() => runs().length === 2, 'the restarted program');
  assert.deepEqual(runs(), ['run [--old]', 'run [x] [y z]']);
  await uninstall();
});
