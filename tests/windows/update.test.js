// The Windows update end to end under Wine: the updater probe, installed as keyvane.exe, checks
// a loopback HTTPS server's manifest, downloads and verifies the NSIS installer and starts it
// through the real Windows self-installer with the program's arguments, then ends; the
// installer waits for it to end, installs the new program over it and starts it with the same
// arguments.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { UpdateServer, makeSigningKey, makeWorkFolder } from '../e2e/update-fixtures.js';
import {
  INSTALLED,
  STAND_IN,
  packInstaller,
  registryEntry,
  runs,
  uninstall,
  useNullDisplay,
  waitFor,
  windowsTemp,
  wineEnv,
} from './installer-fixtures.js';
import { makeWinePki } from './wine-pki.js';
import { WINDOWS_BUILD, runWindows, windowsPath } from './wine.js';

const PROBE = path.join(WINDOWS_BUILD, 'keyvane_updater_probe.exe');

let work;
let pki;
let server;
let maker;
let other;
let setup;
let log;
let temp;

const updateFolders = () =>
  existsSync(temp) ? readdirSync(temp).filter((n) => n.startsWith('Keyvane-0.2.0-')) : [];

// The probe in the install folder, as the running program.
function installProbe() {
  rmSync(INSTALLED, { recursive: true, force: true });
  mkdirSync(INSTALLED, { recursive: true });
  copyFileSync(PROBE, path.join(INSTALLED, 'keyvane.exe'));
}

const update = (args) =>
  runWindows(
    path.join(INSTALLED, 'keyvane.exe'),
    [
      'install',
      '--ca',
      windowsPath(pki.caFile),
      '--pubkey',
      maker.publicKey,
      server.url('/update.json'),
      '--args',
      ...args,
    ],
    { env: wineEnv(log) },
  );

before(async () => {
  work = await makeWorkFolder('keyvane-windows-update-');
  log = work.file('arguments.txt');
  pki = await makeWinePki(work);
  server = await UpdateServer.start(pki.server);
  maker = await makeSigningKey(work, 'maker');
  other = await makeSigningKey(work, 'other');
  setup = work.file('Keyvane_0.2.0_x64-setup.exe');
  packInstaller(setup, { version: '0.2.0' });
  server.route('/Keyvane_0.2.0_x64-setup.exe', { body: readFileSync(setup) });
  await useNullDisplay(log);
  temp = await windowsTemp(log);
});

after(async () => {
  await uninstall(log);
  rmSync(INSTALLED, { recursive: true, force: true });
  await server?.stop();
  await work?.remove();
});

const manifest = (signature) =>
  JSON.stringify({
    version: '0.2.0',
    notes: 'New chords',
    platforms: {
      'linux-x86_64': { url: server.url('/nothing'), signature: 'c2ln' },
      'windows-x86_64-nsis': { url: server.url('/Keyvane_0.2.0_x64-setup.exe'), signature },
    },
  });

test('a signature by another key: nothing is saved, started or replaced', async () => {
  installProbe();
  rmSync(log, { force: true });
  const earlier = updateFolders();
  server.route('/update.json', {
    body: manifest(await other.sign(setup, { version: '0.2.0' })),
  });
  const { code, stdout } = await update(['a']);
  assert.equal(code, 0);
  assert.deepEqual(JSON.parse(stdout), {
    err: 'The signature was created with a different key than the one provided',
  });
  await sleep(1000);
  assert.deepEqual(runs(log), []);
  assert.deepEqual(updateFolders(), earlier);
  assert.deepEqual(readFileSync(path.join(INSTALLED, 'keyvane.exe')), readFileSync(PROBE));
});

test("installs over the probe's folder and restarts with the exact arguments", async () => {
  installProbe();
  rmSync(log, { force: true });
  const earlier = updateFolders();
  server.route('/update.json', {
    body: manifest(await maker.sign(setup, { version: '0.2.0' })),
  });
  server.requests.length = 0;
  const { code, stdout } = await update(['a', 'b c']);
  assert.equal(code, 0, stdout);
  assert.deepEqual(JSON.parse(stdout), { ok: { version: '0.2.0' } });
  assert.deepEqual(
    server.requests.map(({ url }) => url),
    ['/update.json', '/Keyvane_0.2.0_x64-setup.exe'],
  );

  // The installer waited for the probe, put the new program in its place and started it.
  await waitFor(() => runs(log).length > 0, 'the restarted program', 60_000);
  assert.deepEqual(runs(log), ['run [a] [b c]']);
  assert.deepEqual(readFileSync(path.join(INSTALLED, 'keyvane.exe')), readFileSync(STAND_IN));
  assert.equal((await registryEntry(log)).DisplayVersion, '0.2.0');
  // The installer was saved in a new folder named after the version, and left there.
  const saved = updateFolders().filter((name) => !earlier.includes(name));
  assert.equal(saved.length, 1);
  assert.deepEqual(
    readFileSync(path.join(temp, saved[0], 'Keyvane-0.2.0.exe')),
    readFileSync(setup),
  );
});
