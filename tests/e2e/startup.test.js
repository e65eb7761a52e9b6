// Starting without any display ends at once with status 101 and the reason on stderr.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { makeProfile, runDirectly } from './harness.js';

test('exits with 101 and says why when there is no display', async (t) => {
  const profile = await makeProfile();
  t.after(() => profile.remove());
  const env = { ...process.env, ...profile.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;

  const { code, signal, stderr } = await runDirectly(env);
  assert.equal(signal, null);
  assert.equal(code, 101);
  assert.match(stderr, /^error while running Keyvane application: .*GTK.*display/m);
  assert.deepEqual(await profile.openedUrls(), []);
});
