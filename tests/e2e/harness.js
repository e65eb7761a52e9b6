// Drives the real executable through WebKitWebDriver, speaking plain WebDriver over fetch.
// Each profile is a temporary folder with its own XDG data and cache homes and a stand-in
// xdg-open that records what the program asked to open.
import { spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const REPO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
// KEYVANE_BUILD_DIR picks another build of the same sources (the sanitizer build).
const BUILD_DIR = path.resolve(REPO_ROOT, process.env.KEYVANE_BUILD_DIR ?? 'build');
export const APP_BINARY = path.join(BUILD_DIR, 'keyvane');
// The real shell and page with commands of the tests' own (tests/e2e/probe).
export const PROBE_BINARY = path.join(BUILD_DIR, 'keyvane_bridge_probe');
export const APP_URL = 'keyvane://localhost/';

const DRIVER_BINARY = 'WebKitWebDriver';
const DRIVER_READY_TIMEOUT_MS = 15000;
const REQUEST_TIMEOUT_MS = 30000;
const EXIT_TIMEOUT_MS = 10000;

// WebDriver key codes.
export const KEYS = Object.freeze({
  SPACE: '\uE00D',
  CONTROL: '\uE009',
  TAB: '\uE004',
  ENTER: '\uE007',
  ESCAPE: '\uE00C',
  ARROW_RIGHT: '\uE014',
});
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// A folder that plays the user's home for one or more runs of the program.
export async function makeProfile() {
  const root = await mkdtemp(path.join(tmpdir(), 'keyvane-e2e-'));
  const binDir = path.join(root, 'bin');
  const openedFile = path.join(root, 'opened.txt');
  await mkdir(binDir);
  const standIn = path.join(binDir, 'xdg-open');
  await writeFile(standIn, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`);
  await chmod(standIn, 0o755);
  return {
    root,
    env: {
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
      PATH: `${binDir}:${process.env.PATH}`,
    },
    // The URLs the stand-in xdg-open received, in order.
    async openedUrls() {
      const text = await readFile(openedFile, 'utf8').catch(() => '');
      return text.split('\n').filter(Boolean);
    },
    async remove() {
      await rm(root, { recursive: true, force: true });
    },
  };
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Process ids whose process group is `group`, read from /proc.
async function groupMembers(group) {
  const members = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => null);
    // Fields after the command name (which may hold spaces) start after the last ')'.
    const fields = stat?.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (fields && Number(fields[2]) === group && fields[0] !== 'Z') {
      members.push(Number(entry));
    }
  }
  return members;
}

async function waitUntil(check, timeoutMs, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await check()) {
      return true;
    }
    await sleep(intervalMs);
  }
  return false;
}

class WebDriverError extends Error {}

// Key down, `held` pauses (one tick each, so pointer actions can run meanwhile), key up.
function keyActions(key, held = 0) {
  return {
    type: 'key',
    id: 'keyboard',
    actions: [
      { type: 'keyDown', value: key },
      ...Array.from({ length: held }, () => ({ type: 'pause' })),
      { type: 'keyUp', value: key },
    ],
  };
}

// One WebKitWebDriver process and the program it starts, in a process group of their own so
// that stopping them leaves nothing behind.
export class App {
  #driver;
  #port;
  #session = null;
  #log = [];

  // `asOrdinaryUser`: file permissions hold for the program even when the tests run as root
  // (CI does), so a read-only folder is read-only to it.
  static async launch(profile, { binary = APP_BINARY, asOrdinaryUser = false } = {}) {
    const app = new App();
    try {
      await app.#start(profile, binary, asOrdinaryUser);
    } catch (error) {
      await app.stop();
      throw new Error(`${error.message}\n--- driver output ---\n${app.log()}`, { cause: error });
    }
    return app;
  }

  async #start(profile, binary, asOrdinaryUser) {
    this.#port = await freePort();
    const command = [DRIVER_BINARY, `--port=${this.#port}`];
    if (asOrdinaryUser && process.getuid?.() === 0) {
      command.unshift('setpriv', '--bounding-set=-dac_override,-dac_read_search');
    }
    this.#driver = spawn(command[0], command.slice(1), {
      env: { ...process.env, ...profile.env },
      detached: true,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    // A driver that cannot start (not installed) shows up in the log, not as a crash.
    this.#driver.once('error', (error) => this.#log.push(`${DRIVER_BINARY}: ${error.message}\n`));
    for (const stream of [this.#driver.stdout, this.#driver.stderr]) {
      stream.on('data', (chunk) => this.#log.push(chunk.toString()));
    }
    const ready = await waitUntil(async () => {
      const status = await this.#fetch('GET', '/status').catch(() => null);
      return status?.value?.ready === true;
    }, DRIVER_READY_TIMEOUT_MS);
    if (!ready) {
      throw new Error('WebKitWebDriver did not become ready');
    }
    const created = await this.#fetch('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } },
      },
    });
    this.#session = created.value.sessionId;
  }

  log() {
    return this.#log.join('');
  }

  async #fetch(method, route, body) {
    const response = await fetch(`http://127.0.0.1:${this.#port}${route}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
    });
    const answer = await response.json();
    if (!response.ok) {
      throw new WebDriverError(
        `${method} ${route}: ${answer.value?.error}: ${answer.value?.message}`,
      );
    }
    return answer;
  }

  // A WebDriver command of the session; answers its `value`.
  async command(method, route, body) {
    return (await this.#fetch(method, `/session/${this.#session}${route}`, body)).value;
  }

  title() {
    return this.command('GET', '/title');
  }

  url() {
    return this.command('GET', '/url');
  }

  navigate(url) {
    return this.command('POST', '/url', { url });
  }

  windowRect() {
    return this.command('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.command('POST', '/window/rect', rect);
  }

  // The window's content as PNG bytes.
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }

  async findElement(selector) {
    const found = await this.command('POST', '/element', {
      using: 'css selector',
      value: selector,
    });
    return found[ELEMENT_KEY];
  }

  clickElement(elementId) {
    return this.command('POST', `/element/${elementId}/click`, {});
  }

  // Runs one set of WebDriver input actions, then releases everything they left pressed.
  async #perform(actions) {
    await this.command('POST', '/actions', { actions });
    await this.command('DELETE', '/actions');
  }

  // A main-button click on the element while `key` is held down.
  clickWithKey(elementId, key) {
    return this.#perform([
      keyActions(key, 3),
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pause' },
          { type: 'pointerMove', origin: { [ELEMENT_KEY]: elementId }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
          { type: 'pause' },
        ],
      },
    ]);
  }

  // A main-button click on the element with the button held down for `heldMs`.
  holdClick(elementId, heldMs) {
    return this.#perform([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: { [ELEMENT_KEY]: elementId }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pause', duration: heldMs },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
  }

  pressKey(key) {
    return this.#perform([keyActions(key)]);
  }

  // One keyboard's actions in order ({ type: 'keyDown' | 'keyUp', value } or { type: 'pause',
  // duration }), so several keys can be down at once; whatever is left down is let go after.
  performKeys(steps) {
    return this.#perform([{ type: 'key', id: 'keyboard', actions: steps }]);
  }

  // Text of the first element matching the selector, or null while there is none.
  text(selector) {
    return this.execute(
      'const element = document.querySelector(arguments[0]); return element ? element.textContent : null;',
      [selector],
    );
  }

  // Polls until `read` answers something that passes `accept`; answers the last value read.
  async waitFor(read, accept, timeoutMs = 10000) {
    let value;
    await waitUntil(async () => {
      value = await read().catch(() => undefined);
      return accept(value);
    }, timeoutMs);
    return value;
  }

  // The program's own process id (not the driver's, nor a web process's).
  async programPid() {
    const group = this.#driver?.pid;
    for (const pid of group ? await groupMembers(group) : []) {
      const name = await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '');
      if (name.trim() === path.basename(APP_BINARY).slice(0, 15)) {
        return pid;
      }
    }
    return null;
  }

  // Closes the window the way a user does, so the program ends on its own and its profile is
  // written out, then stops the driver.
  async quit() {
    const driver = this.#driver?.pid;
    if (this.#session && driver) {
      await this.command('DELETE', '/window').catch(() => {});
      // Everything but the driver itself: the program and its web processes.
      await waitUntil(
        async () => (await groupMembers(driver)).every((pid) => pid === driver),
        EXIT_TIMEOUT_MS,
      );
      await this.#fetch('DELETE', `/session/${this.#session}`).catch(() => {});
      this.#session = null;
    }
    await this.stop();
  }

  // kill -9 of the program and everything with it, at once and without warning, as a crash
  // or a killed process ends it.
  async kill() {
    const group = this.#driver?.pid;
    if (!group) {
      return;
    }
    try {
      process.kill(-group, 'SIGKILL');
    } catch {
      // Gone already.
    }
    await waitUntil(async () => (await groupMembers(group)).length === 0, EXIT_TIMEOUT_MS);
    this.#session = null;
    this.#driver = null;
  }

  // Ends the driver, the program and its helper processes, whatever state they are in.
  async stop() {
    const group = this.#driver?.pid;
    if (!group) {
      return;
    }
    if (this.#session) {
      await this.#fetch('DELETE', `/session/${this.#session}`).catch(() => {});
      this.#session = null;
    }
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      const members = await groupMembers(group);
      if (members.length === 0) {
        break;
      }
      try {
        process.kill(-group, signal);
      } catch {
        // The group emptied in the meantime.
      }
      await waitUntil(async () => (await groupMembers(group)).length === 0, EXIT_TIMEOUT_MS);
    }
    this.#driver = null;
  }
}

// A profile for one test; when the test ends, every program started from it is stopped and
// the profile removed.
export async function profileFor(t) {
  const profile = await makeProfile();
  const apps = [];
  t.after(async () => {
    for (const app of apps) {
      await app.stop();
    }
    await profile.remove();
  });
  profile.launch = async (options) => {
    const app = await App.launch(profile, options);
    apps.push(app);
    return app;
  };
  return profile;
}

// Starts the program directly, without the driver, and collects how it ended.
export function runDirectly(env, timeoutMs = EXIT_TIMEOUT_MS, args = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(APP_BINARY, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${APP_BINARY} still running after ${timeoutMs} ms`));
    }, timeoutMs);
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}
