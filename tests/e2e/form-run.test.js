// A run through the 12-bar jazz blues in the real window, in time with its metronome, played
// on a JACK keyboard: every chord answered at its downbeat but one played late and one wrong.
// The summary at the end of the form says so, and the practice record keeps the run.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { deliverChord, launchWithKeyboard } from './midi-system.js';

// A bar of 1.5 s: a chord of half a bar stays 750 ms, time to play it on a busy machine.
const BPM = 160;
const LATE_MS = 400;

let system;
let app;
let keyboard;

before(async () => {
  system = await launchWithKeyboard('blues-keys');
  ({ app, keyboard } = system);
});

after(() => system?.stop());

const call = (name, args = {}) =>
  app.executeAsync(
    `const done = arguments[arguments.length - 1];
     keyvaneHost.call(arguments[0], arguments[1]).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [name, args],
  );

// Works a control as the user does, through its change or input event.
const choose = (id, value, event = 'change') =>
  app.execute(
    `const control = document.getElementById(arguments[0]);
     if (control.type === 'checkbox') control.checked = arguments[1]; else control.value = arguments[1];
     control.dispatchEvent(new Event(arguments[2], { bubbles: true }));`,
    [id, value, event],
  );

// Waits in the page for the next chord of the pass (`count` chords shown so far), and answers
// its name and the notes written for it; null once the summary is up.
const nextChord = (count) =>
  app.executeAsync(
    `const [count, done] = arguments;
     const check = () => {
       if (!runSummary.hidden) return done(null);
       if (window.__shown.length > count) return done(window.__shown[count]);
       setTimeout(check, 2);
     };
     check();`,
    [count],
  );

test('the 12-bar blues played through in time: the summary names the late chord, the record keeps the run', async (t) => {
  await choose('bpmSlider', String(BPM), 'input');
  await choose('keyOrder', 'fixed');
  await choose('iiViKey', 'C');
  await choose('modeSelect', 'jazzBlues');
  await choose('countIn', true);
  await app.execute(`setCheckMode('check');`);
  // Each chord as it comes on its downbeat (the first after the count-in): its name and the
  // keys written for it.
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__shown = [];
    Promise.all([import('/session/held-notes.js'), import('/session/form-pass-events.js')]).then(
      ([held, events]) => {
        events.onFormPass({
          chordAtDownbeat: () =>
            __shown.push({ name: chordName.textContent, notes: [...held.currentExpectedNotes] }),
        });
        done();
      });`);
  await app.clickElement(await app.findElement('#playBtn'));

  const played = [];
  for (let count = 0; ; count += 1) {
    const chord = await nextChord(count);
    if (chord === null) break;
    // The sixth chord late, the ninth a wrong key in place of its top note.
    if (count === 5) await new Promise((resolve) => setTimeout(resolve, LATE_MS));
    const notes = count === 8 ? [...chord.notes.slice(0, -1), chord.notes.at(-1) + 1] : chord.notes;
    await deliverChord(app, keyboard, 0x90, notes, 100);
    await new Promise((resolve) => setTimeout(resolve, 200));
    await deliverChord(app, keyboard, 0x80, notes, 0);
    played.push(chord.name);
    assert.ok(count < 40, 'the pass ends');
  }
  await app.clickElement(await app.findElement('#playBtn'));
  assert.equal(played.length, 15, played.join(' '));
  assert.deepEqual(played.slice(0, 4), ['C7', 'F7', 'C7', 'Gmin7']);

  const summary = await app.execute('return runSummary.textContent');
  t.diagnostic(summary);
  const late = played[5];
  assert.match(summary, new RegExp(`14 of 15 chords, mean \\d+ ms late; slowest: ${late}$`));

  const runs = await call('list_runs', { limit: 10 });
  assert.equal(runs.error, undefined, runs.error);
  assert.equal(runs.value.length, 1);
  assert.deepEqual(
    [runs.value[0].form, runs.value[0].key, runs.value[0].chordCount, runs.value[0].correctCount],
    ['jazzBlues', 'C', 15, 14],
  );
  // Every chord of the pass is an answer too.
  const answers = await call('practice_summary', { days: 1 });
  const counted = answers.value.reduce((sum, row) => sum + row.answers, 0);
  assert.equal(counted, 15);
});
