// The NSIS installer under Wine, packing a stand-in keyvane.exe that records its arguments:
// a silent install, the Apps & Features entry and the uninstaller; the passive restart with the
// program's arguments; and /UPDATE waiting for the running copy before it replaces it.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  INSTALLED,
  INSTALLED_WINDOWS,
  LOADER,
  LOADER_LICENSE,
  SHORTCUT,
  STAND_IN,
  packInstaller,
  registryEntry,
  runs,
  uninstall,
  useNullDisplay,
  waitFor,
  wineEnv,
} from './installer-fixtures.js';
import { runWindows, startWindows, windowsPath } from './wine.js';

let folder;
let setup;
let log;

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'keyvane-nsis-'));
  log = path.join(folder, 'arguments.txt');
  setup = path.join(folder, 'Keyvane_0.1.1_x64-setup.exe');
  packInstaller(setup);
  await useNullDisplay(log);
});

after(async () => {
  await uninstall(log);
  rmSync(INSTALLED, { recursive: true, force: true });
  rmSync(folder, { recursive: true, force: true });
});

test('a silent install starts nothing, registers with Apps & Features, and uninstalls', async () => {
  rmSync(log, { force: true });
  const { code } = await runWindows(setup, ['/S'], { env: wineEnv(log) });
  assert.equal(code, 0);
  assert.deepEqual(readFileSync(path.join(INSTALLED, 'keyvane.exe')), readFileSync(STAND_IN));
  assert.deepEqual(readFileSync(path.join(INSTALLED, 'WebView2Loader.dll')), readFileSync(LOADER));
  assert.deepEqual(
    readFileSync(path.join(INSTALLED, 'WebView2-LICENSE.txt')),
    readFileSync(LOADER_LICENSE),
  );
  assert.ok(existsSync(path.join(INSTALLED, 'uninstall.exe')));
  assert.ok(existsSync(SHORTCUT));
  await sleep(1000);
  assert.deepEqual(runs(log), [], 'no /R: the program is not started');

  const entry = await registryEntry(log);
  assert.deepEqual(
    { ...entry, EstimatedSize: undefined },
    {
      DisplayName: 'Keyvane',
      DisplayVersion: '0.1.1',
      Publisher: 'The Keyvane developers',
      DisplayIcon: `${INSTALLED_WINDOWS}\\keyvane.exe,0`,
      UninstallString: `"${INSTALLED_WINDOWS}\\uninstall.exe"`,
      QuietUninstallString: `"${INSTALLED_WINDOWS}\\uninstall.exe" /S`,
      InstallLocation: INSTALLED_WINDOWS,
      NoModify: '0x1',
      NoRepair: '0x1',
      EstimatedSize: undefined,
    },
  );
  // In KiB: the stand-in, the loader, its licence and the uninstaller.
  assert.ok(Number(entry.EstimatedSize) > 0, entry.EstimatedSize);

  // A file of the user's in the folder stays, and so does the folder holding it.
  writeFileSync(path.join(INSTALLED, 'mine.txt'), 'kept');
  await uninstall(log);
  for (const file of ['keyvane.exe', 'WebView2Loader.dll', 'WebView2-LICENSE.txt']) {
    assert.ok(!existsSync(path.join(INSTALLED, file)), `${file} removed`);
  }
  assert.equal(readFileSync(path.join(INSTALLED, 'mine.txt'), 'utf8'), 'kept');
  assert.ok(!existsSync(SHORTCUT));
  assert.equal(await registryEntry(log), null);
  rmSync(INSTALLED, { recursive: true });
});

test('a passive install with /R starts the program with the arguments after /ARGS, exactly', async () => {
  rmSync(log, { force: true });
  // Switch-like and quoted program arguments are the program's, not the installer's.
  const args = ['a', 'b c', '', 'say "hi"', '/S', 'C:\\dir with space\\', '/D=C:\\elsewhere'];
  const { code } = await runWindows(setup, ['/P', '/R', '/ARGS', ...args], { env: wineEnv(log) });
  assert.equal(code, 0);
  await waitFor(() => runs(log).length > 0, 'the restarted program');
  assert.deepEqual(runs(log), [`run ${args.map((arg) => `[${arg}]`).join(' ')}`]);
  assert.ok(existsSync(path.join(INSTALLED, 'keyvane.exe')), 'installed where it belongs');
  await uninstall(log);
  await waitFor(() => !existsSync(INSTALLED), 'the emptied folder to go');
});

test('/UPDATE waits until the running copy has ended, then replaces and restarts it', async () => {
  const { code } = await runWindows(setup, ['/S'], { env: wineEnv(log) });
  assert.equal(code, 0);
  rmSync(log, { force: true });
  const hold = path.join(folder, 'hold');
  writeFileSync(hold, '');
  const running = startWindows(path.join(INSTALLED, 'keyvane.exe'), ['--old'], {
    env: wineEnv(log, { KEYVANE_STAND_IN_HOLD: windowsPath(hold) }),
  });
  const ended = new Promise((resolve) => running.on('exit', resolve));
  await waitFor(() => runs(log).length === 1, 'the running copy');

  const installer = startWindows(setup, ['/S', '/R', '/UPDATE', '/ARGS', 'x', 'y z'], {
    env: wineEnv(log),
  });
  let installed = null;
  const done = new Promise((resolve) => installer.on('exit', (status) => resolve(status)));
  done.then((status) => (installed = status));
  await sleep(3000);
  assert.equal(installed, null, 'the installer waits while the program runs');
  assert.deepEqual(runs(log), ['run [--old]']);

  rmSync(hold);
  await ended;
  assert.equal(await done, 0);
  await waitFor(() => runs(log).length === 2, 'the restarted program');
  assert.deepEqual(runs(log), ['run [--old]', 'run [x] [y z]']);
  await uninstall(log);
});
