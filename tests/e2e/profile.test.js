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
  const notice = await app.waitFor(
    () =>
      app.execute(`const notice = document.getElementById('storageNotice');
      return { shown: !notice.hidden && notice.offsetHeight > 0, text: notice.textContent };`),
    (value) => value?.shown,
  );
  assert.deepEqual(notice, {
    shown: true,
    text: `Settings can't be saved: ${folder}: Permission denied`,
  });
  // Everything else goes on: another chord, and a language change shown at once.
  await app.execute('renderChord("D", "min7", 1); setLang("ja")');
  assert.equal(await app.text('#chordName'), 'Dmin7');
  assert.equal(
    await app.text('#storageNotice'),
    `設定を保存できません：${folder}: Permission denied`,
  );
});
