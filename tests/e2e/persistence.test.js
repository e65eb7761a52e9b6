// Local storage lives in the profile under XDG_DATA_HOME and survives a restart.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { profileFor } from './harness.js';

test('a value stored in one run is there in the next', async (t) => {
  const profile = await profileFor(t);
  const value = randomUUID();

  let app = await profile.launch();
  await app.execute('localStorage.setItem("kv-e2e-check", arguments[0])', [value]);
  await app.quit();
  const profiles = await readdir(path.join(profile.env.XDG_DATA_HOME));
  assert.deepEqual(profiles, ['app.keyvane.desktop']);

  app = await profile.launch();
  assert.equal(await app.execute('return localStorage.getItem("kv-e2e-check")'), value);
  await app.quit();
});

test('a fresh profile starts without stored values', async (t) => {
  const profile = await profileFor(t);
  const app = await profile.launch();
  assert.equal(await app.execute('return localStorage.getItem("kv-e2e-check")'), null);
});
