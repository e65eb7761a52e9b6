// Programs of the Windows build (build-windows/), run under Wine in the prefix that
// tools/test-windows.sh made for this run (WINEPREFIX).
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
export const WINDOWS_BUILD = path.join(REPO_ROOT, 'build-windows');
// Debian's wine64 package keeps its loader here, not on PATH.
export const WINE = '/usr/lib/wine/wine64';

// Wine maps the build machine's / to drive Z:.
export const windowsPath = (linuxPath) => `Z:${path.resolve(linuxPath).replaceAll('/', '\\')}`;

// Runs a Windows program to its end: {code, stdout, stderr}. Never rejects on a non-zero exit.
export function runWindows(program, args = [], { env = {}, timeout = 120_000, cwd } = {}) {
  return new Promise((resolve, reject) => {
    execFile(
      WINE,
      [program, ...args],
      { env: { ...process.env, ...env }, timeout, cwd, maxBuffer: 16 << 20 },
      (error, stdout, stderr) => {
        if (error && typeof error.code !== 'number') {
          reject(error);
          return;
        }
        resolve({ code: error ? error.code : 0, stdout, stderr });
      },
    );
  });
}

// Starts a Windows program and leaves it running: the child process of the Wine loader.
export function startWindows(program, args = [], { env = {} } = {}) {
  return spawn(WINE, [program, ...args], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
}
