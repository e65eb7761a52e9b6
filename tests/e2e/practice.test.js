// The practice record in the real program: a quiz session played on a JACK keyboard is
// kept with plausible times, shown in the Progress view, there after a restart and after a
// kill -9 right after an answer; "Advance on correct" advances; Export writes CSV files into
// the documents folder that user-dirs.dirs names, never overwriting one.
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { App, makeProfile } from './harness.js';
import { deliverChord, recordMidiMessages, startMidiSystem } from './midi-system.js';

const POLL_WAIT_MS = 15000;
// CMaj7 as written: C4 E4 G4 B4 over C3.
const CMAJ7 = [60, 64, 67, 71, 48];

describe('practice record', () => {
  let midi;
  let profile;
  let app;
  let keyboard;
  let documents;

  const launch = async () => {
    app = await App.launch(profile);
    await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
    assert.equal(await recordMidiMessages(app), true);
    const connected = await app.waitFor(
      () => app.execute('return midiDot.classList.contains("connected")'),
      Boolean,
      POLL_WAIT_MS,
    );
    assert.equal(connected, true, 'the keyboard is found');
    await app.execute(`setCheckMode('check');`);
  };

  const call = (name, args = {}) =>
    app.executeAsync(
      `const done = arguments[arguments.length - 1];
       keyvaneHost.call(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
      [name, args],
    );

  const summary = async () => (await call('practice_summary', { days: 30 })).value;
  const answersIn = (rows) => rows.reduce((sum, row) => sum + row.answers, 0);

  // Held until the page has judged them: it waits until the keys have been still for 120 ms.
  const play = async (...notes) => {
    await deliverChord(app, keyboard, 0x90, notes, 100);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await deliverChord(app, keyboard, 0x80, notes, 0);
  };

  before(async () => {
    midi = await startMidiSystem();
    profile = await makeProfile();
    documents = path.join(profile.root, 'Practice papers');
    await mkdir(profile.env.XDG_CONFIG_HOME, { recursive: true });
    await writeFile(
      path.join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'),
      `XDG_DOCUMENTS_DIR="${documents}"\n`,
    );
    // No session bus: a reveal opens the folder through the stand-in xdg-open.
    Object.assign(profile.env, midi.env, {
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${profile.root}/no-bus`,
    });
    keyboard = await midi.sender('practice-keys');
    await launch();
  });

  after(async () => {
    await app?.stop();
    await profile?.remove();
    await midi?.stop();
  });

  test('quiz answers are recorded with plausible times and shown in the Progress view', async () => {
    assert.deepEqual(await summary(), []);
    const started = Date.now();
    await app.execute(`renderChord('C', 'maj7', 0);`);
    await new Promise((resolve) => setTimeout(resolve, 400));
    await play(60, 64, 67, 71, 49); // one wrong key
    await play(...CMAJ7);
    const tookMs = Date.now() - started;
    const rows = await app.waitFor(summary, (list) => answersIn(list ?? []) === 2);
    assert.deepEqual(
      rows.map(({ medianMs, p90Ms, ...row }) => row),
      [{ root: 'C', quality: 'maj7', inversion: 0, voicing: 'close', answers: 2, correct: 1 }],
    );
    // From the chord shown to the right answer: after the pause, within the test's own time.
    assert.ok(
      rows[0].medianMs >= 400 && rows[0].medianMs <= tookMs,
      `median ${rows[0].medianMs} of ${tookMs} ms`,
    );

    await app.clickElement(await app.findElement('#progressOpen'));
    const view = await app.waitFor(
      () =>
        app.execute(`return progressView.dataset.state === 'drawn' && {
          cells: [...progressMap.querySelectorAll('.progress-cell:not(.unseen)')].map((c) => c.dataset.chord),
          canvases: progressView.querySelectorAll('canvas').length,
          note: !progressSessionNote.hidden,
        }`),
      Boolean,
    );
    assert.deepEqual(view, { cells: ['C|maj7'], canvases: 2, note: false });
    await app.pressKey('\uE00C'); // Escape
    assert.equal(await app.execute('return progressView.hidden'), true);
  });

  test('"Advance on correct" brings the next chord by itself', async () => {
    await app.clickElement(await app.findElement('#advanceOnCorrect'));
    await app.execute(`
      clearAllChips('keys');
      document.querySelector('.chip[data-group="keys"][data-value="D"]').click();
      renderChord('C', 'maj7', 0);`);
    await play(...CMAJ7);
    const name = await app.waitFor(
      () => app.text('#chordName'),
      (text) => text?.startsWith('D'),
    );
    assert.match(name, /^D(?!♭)/);
    assert.equal(await app.execute(`return localStorage.getItem('kv-advance-on-correct')`), 'on');
  });

  test('the record and the switch are there after a restart', async () => {
    const before = answersIn(await summary());
    assert.equal(before, 3);
    await app.quit();
    await launch();
    assert.equal(answersIn(await summary()), before);
    assert.equal(await app.execute('return advanceOnCorrect.checked'), true);
  });

  test('an answer is kept through a kill -9 right after it', async () => {
    await app.execute(`renderChord('G', 'dom7', 1);`);
    await play(71, 74, 77, 79, 55); // G7, first inversion
    // Killed the moment the host has it.
    await app.waitFor(summary, (list) => answersIn(list ?? []) === 4, 10000);
    await app.kill();
    await launch();
    const rows = await summary();
    assert.equal(answersIn(rows), 4);
    assert.ok(
      rows.some((row) => row.root === 'G' && row.quality === 'dom7' && row.inversion === 1),
    );
    // The file came back whole: nothing was reported or moved aside.
    assert.deepEqual((await call('practice_status')).value, { recording: true, problem: null });
    const data = path.join(profile.env.XDG_DATA_HOME, 'app.keyvane.desktop');
    assert.deepEqual(
      (await readdir(data)).filter((name) => name.includes('damaged')),
      [],
    );
  });

  test('Export writes CSV into the documents folder, a second one beside it, and reveals it', async () => {
    await app.clickElement(await app.findElement('#progressOpen'));
    await app.clickElement(await app.findElement('#progressExport'));
    const first = await app.waitFor(
      () => app.text('#progressExportResult'),
      (text) => text?.startsWith('Saved to '),
    );
    const firstPath = first.slice('Saved to '.length, first.lastIndexOf('.csv') + 4);
    assert.equal(path.dirname(firstPath), documents);
    assert.match(path.basename(firstPath), /^keyvane-practice-\d{4}-\d{2}-\d{2}\.csv$/);
    const csv = await readFile(firstPath, 'utf8');
    const lines = csv.split('\r\n').filter(Boolean);
    assert.equal(
      lines[0],
      'answered_at,root,quality,inversion,mode,first_key_ms,verdict_ms,correct,wrong_before,downbeat_offset_ms,voicing',
    );
    assert.equal(lines.length, 1 + 4);

    await app.clickElement(await app.findElement('#progressExport'));
    const second = await app.waitFor(
      () => app.text('#progressExportResult'),
      (text) => text?.includes('-2.csv'),
    );
    const secondPath = second.slice('Saved to '.length, second.lastIndexOf('.csv') + 4);
    assert.equal(secondPath, firstPath.replace(/\.csv$/, '-2.csv'));
    assert.deepEqual(
      (await readdir(documents)).sort(),
      [path.basename(firstPath), path.basename(secondPath)].sort(),
    );
    assert.equal(await readFile(firstPath, 'utf8'), csv, 'the first export is untouched');
    assert.equal(await readFile(secondPath, 'utf8'), csv);

    await app.clickElement(await app.findElement('#progressReveal'));
    const opened = await app.waitFor(
      () => profile.openedUrls(),
      (urls) => urls?.length > 0,
    );
    assert.deepEqual(opened, [documents]);
  });
});
