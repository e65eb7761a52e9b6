// One instance per user: a second start, with no session bus (as under test), hands its
// arguments to the running window and ends without touching the profile.
import assert from 'node:assert/strict';
import { readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { profileFor, runDirectly } from './harness.js';

// Every file and folder under `root` with its size and modification time.
async function snapshot(root) {
  const entries = await readdir(root, { recursive: true });
  const described = await Promise.all(
    entries.sort().map(async (entry) => {
      const info = await stat(path.join(root, entry));
      return `${entry} ${info.size} ${info.mtimeMs}`;
    }),
  );
  return described;
}

test('a second start brings the first forward with its arguments and exits 0', async (t) => {
  const profile = await profileFor(t);
  const app = await profile.launch();
  await app.waitFor(() => app.text('#chordName'), Boolean);
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.e2eStarts = [];
    window.keyvaneHost.subscribe('second-instance', (record) => window.e2eStarts.push(record.payload))
      .then(() => done(), (error) => done(String(error)));`);
  const folder = path.join(profile.env.XDG_DATA_HOME, 'app.keyvane.desktop');
  // The profile is the data folder; the cache beside it fills with shader builds meanwhile.
  const before = await snapshot(profile.env.XDG_DATA_HOME);

  const env = { ...process.env, ...profile.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const args = ['--from-e2e', 'two words', 'B♭m7'];
  const second = await runDirectly(env, 10000, args);
  assert.deepEqual(second, { code: 0, signal: null, stderr: '' });

  const starts = await app.waitFor(() => app.execute('return window.e2eStarts'), (s) => s?.length);
  assert.deepEqual(starts, [{ args, cwd: process.cwd() }]);
  assert.equal((await app.command('GET', '/window/handles')).length, 1);
  assert.equal(await app.text('#chordName'), 'CMaj7', 'the running page went on');
  assert.deepEqual(await snapshot(profile.env.XDG_DATA_HOME), before);
  assert.ok((await readdir(folder)).length > 0, 'the snapshot covers the live profile');
});
