// What the installer tests share: the NSIS installer packed around a stand-in keyvane.exe that
// records its arguments, where it installs in the run's Wine prefix, its Apps & Features entry
// and its removal.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { userInfo } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { WINDOWS_BUILD, runWindows, windowsPath } from './wine.js';

const SCRIPT = fileURLToPath(new URL('../../packaging/windows/keyvane.nsi', import.meta.url));
export const STAND_IN = path.join(WINDOWS_BUILD, 'tests/host/windows/keyvane_stand_in.exe');
// The WebView2 SDK's loader and licence, as the build copies them beside keyvane.exe.
export const LOADER = path.join(WINDOWS_BUILD, 'WebView2Loader.dll');
export const LOADER_LICENSE = path.join(WINDOWS_BUILD, 'WebView2-LICENSE.txt');
export const UNINSTALL_KEY =
  'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Keyvane';

const userFolder = path.join(process.env.WINEPREFIX ?? '', 'drive_c/users', userInfo().username);
// %LOCALAPPDATA%\Programs\Keyvane of the run's Wine prefix, as this machine sees it, and as
// Windows names it.
export const INSTALLED = path.join(userFolder, 'AppData/Local/Programs/Keyvane');
export const INSTALLED_WINDOWS = `C:\\users\\${userInfo().username}\\AppData\\Local\\Programs\\Keyvane`;
export const SHORTCUT = path.join(
  userFolder,
  'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Keyvane.lnk',
);

// The stand-in writes its arguments to `log`; no menu entries on the build machine for the
// Start-menu shortcut.
export const wineEnv = (log, extra = {}) => ({
  WINEDLLOVERRIDES: 'mscoree,mshtml=;winemenubuilder.exe=d',
  KEYVANE_STAND_IN_LOG: windowsPath(log),
  ...extra,
});

// What the stand-in recorded, one line per start.
export const runs = (log) =>
  existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];

export async function waitFor(condition, what, timeout = 30_000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// makensis packs the stand-in as keyvane.exe, with the real loader and licence beside it.
export function packInstaller(outfile, { version } = {}) {
  execFileSync('makensis', [
    '-V2',
    `-DPROGRAM=${STAND_IN}`,
    `-DLOADER=${LOADER}`,
    `-DLOADER_LICENSE=${LOADER_LICENSE}`,
    ...(version ? [`-DVERSION=${version}`] : []),
    `-DOUTFILE=${outfile}`,
    SCRIPT,
  ]);
}

// Windows without a display: the passive installer's progress window needs a driver.
export async function useNullDisplay(log) {
  const { code } = await runWindows(
    'reg',
    ['add', 'HKCU\\Software\\Wine\\Drivers', '/v', 'Graphics', '/d', 'null', '/f'],
    { env: wineEnv(log) },
  );
  assert.equal(code, 0);
}

// The temporary folder of Windows programs in the run's prefix (%TEMP%), as this machine sees it.
export async function windowsTemp(log) {
  const temp = await runWindows('cmd', ['/c', 'echo %TEMP%'], { env: wineEnv(log) });
  const unix = await runWindows('winepath', ['-u', temp.stdout.trim()], { env: wineEnv(log) });
  assert.equal(unix.code, 0);
  return unix.stdout.trim();
}

// The Apps & Features entry's values as text, or null when there is none.
export async function registryEntry(log) {
  const { code, stdout } = await runWindows('reg', ['query', UNINSTALL_KEY], {
    env: wineEnv(log),
  });
  if (code !== 0) return null;
  const values = {};
  for (const line of stdout.split(/\r?\n/)) {
    const match = /^\s+(\S+)\s+(REG_\w+)\s+(.*)$/.exec(line);
    if (match) values[match[1]] = match[3];
  }
  return values;
}

// The uninstaller, silently; it runs on from a copy of itself in the temporary folder, and
// removes itself after the entry, the shortcut and the program.
export async function uninstall(log) {
  if (!existsSync(path.join(INSTALLED, 'uninstall.exe'))) return;
  const { code } = await runWindows(path.join(INSTALLED, 'uninstall.exe'), ['/S'], {
    env: wineEnv(log),
  });
  assert.equal(code, 0);
  await waitFor(() => !existsSync(path.join(INSTALLED, 'uninstall.exe')), 'the uninstaller');
}
