// A profile folder that cannot be written: the program runs as ever and says, quietly, that
// settings will not last.
import assert from 'node:assert/strict';
import { chmod, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { profileFor } from './harness.js';

test('a read-only profile is reported and everything else works', async (t) => {
  const profile = await profileFor(t);
  const folder = path.join(profile.env.XDG_DATA_HOME, 'app.keyvane.desktop');
  await mkdir(folder, { recursive: true });
  await chmod(folder, 0o555);
  t.after(() => chmod(folder, 0o755).catch(() => {}));

  const app = await profile.launch({ asOrdinaryUser: true });
  assert.equal(await app.waitFor(() => app.text('#chordName'), Boolean), 'CMaj7');
  const problem = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.keyvaneHost.call('settings_storage_problem').then(done, (error) => done({ error }));`);
  assert.equal(problem, `${folder}: Permission denied`);
});
