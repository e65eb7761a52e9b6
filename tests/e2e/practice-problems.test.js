// The practice record's problems in the real program: a record its user cannot open is left
// as it is, and a full disk freed again records again, the Progress view's line following.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, mkdir, readdir, rm, stat } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { profileFor } from './harness.js';

const run = promisify(execFile);
const FOLDER = 'app.keyvane.desktop';
const ANSWER = {
  root: 'C',
  quality: 'maj7',
  inversion: 0,
  mode: 'random',
  firstKeyMs: 300,
  verdictMs: 900,
  correct: true,
  wrongBefore: 0,
};

const call = (app, name, args = {}) =>
  app.executeAsync(
    `const done = arguments[arguments.length - 1];
     keyvaneHost.call(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [name, args],
  );

// An answer as the page records it: through its own record, its status taken as after a verdict.
const answer = (app) =>
  app.executeAsync(
    `const done = arguments[arguments.length - 1];
     import('/session/practice-log.js').then(async (practice) => {
       const status = await practice.practiceRecord.record(arguments[0]);
       practice.takeStatus(status);
       done(status);
     }).catch((error) => done({ error: String(error) }));`,
    [ANSWER],
  );

async function started(profile, options) {
  const app = await profile.launch(options);
  // The first chord drawn: the page's scripts have run (the name is in the markup before).
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  return app;
}

// What the Progress view's quiet line says once opened (and the host's words under it), then
// closed again.
async function problemLine(app) {
  await app.clickElement(await app.findElement('#progressOpen'));
  const line = await app.waitFor(
    () =>
      app.execute(`return progressView.dataset.state === 'drawn' &&
        (progressProblem.hidden ? [] : [progressProblem.textContent, progressProblem.title])`),
    Array.isArray,
  );
  await app.pressKey('\uE00C'); // Escape
  return line;
}

test('a record its user cannot open is left as it is, and practice goes on unrecorded', async (t) => {
  const profile = await profileFor(t);
  const record = path.join(profile.env.XDG_DATA_HOME, FOLDER, 'practice.sqlite3');
  let app = await started(profile);
  assert.deepEqual(await answer(app), { recording: true, problem: null });
  await app.quit();
  await chmod(record, 0o000);
  const before = await stat(record);

  // Root reads anything: the program runs without the power to ignore permissions.
  app = await started(profile, { asOrdinaryUser: true });
  assert.deepEqual(await problemLine(app), [
    'Practice is not being recorded.',
    `The practice record ${record} cannot be opened (Permission denied); it is left as it is and practice goes on unrecorded`,
  ]);
  assert.deepEqual(await answer(app), { recording: false, problem: null });
  const names = await readdir(path.dirname(record));
  assert.ok(!names.some((name) => name.includes('damaged')), names.join(' '));
  const after = await stat(record);
  assert.deepEqual(
    [after.size, after.mtimeMs, after.mode & 0o777],
    [before.size, before.mtimeMs, 0],
  );
});

test(
  'a full disk freed again: answers are recorded again and the view stops saying they are not',
  { skip: process.getuid?.() !== 0 && 'mounting a small tmpfs needs root' },
  async (t) => {
    const profile = await profileFor(t);
    const disk = profile.env.XDG_DATA_HOME;
    await mkdir(disk, { recursive: true });
    await run('mount', ['-t', 'tmpfs', '-o', 'size=2m,mode=0700', 'tmpfs', disk]);
    let app;
    // Unmounted before the profile's clean-up removes the folder.
    try {
      const filler = path.join(disk, 'filler');
      const fill = () => run('sh', ['-c', `cat /dev/zero > '${filler}' 2>/dev/null; sync; true`]);
      await fill();

      app = await started(profile);
      const record = path.join(disk, FOLDER, 'practice.sqlite3');
      assert.deepEqual(await problemLine(app), [
        'Practice is not being recorded.',
        `The practice record ${record} cannot be written (database or disk is full); practice goes on unrecorded`,
      ]);

      // Freed: the next answer opens the record and is kept; the line goes.
      await rm(filler);
      assert.deepEqual(await answer(app), { recording: true, problem: null });
      assert.deepEqual(await problemLine(app), []);

      // Full again while running: said again; freed again: recorded again.
      await fill();
      const failed = await answer(app);
      assert.deepEqual([failed.recording, failed.problem?.kind], [false, 'notRecorded']);
      assert.deepEqual(await problemLine(app), [
        'Practice is not being recorded.',
        'The answer could not be recorded: database or disk is full',
      ]);
      await rm(filler);
      assert.deepEqual(await answer(app), { recording: true, problem: null });
      assert.deepEqual(await problemLine(app), []);
      const summary = (await call(app, 'practice_summary', { days: 1 })).value;
      assert.equal(summary[0].answers, 2);
    } finally {
      await app?.stop();
      await run('umount', [disk]);
    }
  },
);
