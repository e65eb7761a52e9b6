// Playing without a MIDI keyboard in the real window: WebDriver clicks on the on-screen
// keyboard, and WebDriver key actions with several keys down at once on the computer
// keyboard as piano, build the chord on the live staff and get "Correct!".
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { App, makeProfile } from './harness.js';

const ARTIFACTS_DIR = fileURLToPath(new URL('../../test-results/', import.meta.url));
// CMaj7 in root position: C3 in the bass, C4 E4 G4 B4 above.
const CMAJ7 = [48, 60, 64, 67, 71];

let profile;
let app;

before(async () => {
  profile = await makeProfile();
  app = await App.launch(profile);
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
});

after(async () => {
  await app?.stop();
  await profile?.remove();
});

// A new CMaj7 in the Quiz, with every verdict and the notes struck for it recorded.
const freshQuiz = () =>
  app.executeAsync(`
    const done = arguments[arguments.length - 1];
    import('/session/note-input.js').then(({ onNoteInput }) => {
      if (!window.__struck) {
        onNoteInput((event) => event.type === 'on' && window.__struck.push([event.note, event.source]));
        new MutationObserver(() => {
          const text = checkResult.querySelector('.check-text')?.textContent;
          if (text) window.__verdicts.push([text, [..._midi.currentPressedNotes].sort((a, b) => a - b)]);
        }).observe(checkResult, { childList: true });
      }
      if (!window.__presses) {
        window.__presses = [];
        let downAt = 0;
        document.addEventListener('pointerdown', () => (downAt = performance.now()), true);
        document.addEventListener('pointerup', (e) => window.__presses.push([e.target.dataset?.note, Math.round(performance.now() - downAt)]), true);
        document.addEventListener('pointercancel', () => window.__presses.push(['cancel']), true);
      }
      window.__struck = [];
      window.__verdicts = [];
      setCheckMode('check');
      renderChord('C', 'maj7', 0);
      done(true);
    });`);

const played = () =>
  app.execute(`return {
    struck: window.__struck,
    presses: window.__presses,
    verdicts: window.__verdicts,
    heads: liveOutput.querySelectorAll('.vf-notehead').length,
  };`);

test('clicks on the on-screen keyboard build the chord and get "Correct!"', async () => {
  await app.setWindowRect({ width: 900, height: 600 });
  // A window that loses the focus lets go of a press under way.
  await app.waitFor(() => app.execute('return document.hasFocus()'), Boolean);
  await app.clickElement(await app.findElement('#screenKeyboardOffer'));
  await app.waitFor(() => app.execute('return !screenKeyboardDock.hidden'), Boolean);
  await freshQuiz();
  for (const note of CMAJ7) {
    await app.clickElement(await app.findElement(`.screen-key[data-note="${note}"]`));
  }
  // A click is a round trip: the keys clicked so far may be judged before the next lands,
  // so the verdict that counts is the one given with the whole chord held.
  const state = await app.waitFor(played, (s) => s?.verdicts.at(-1)?.[1].length === 5);
  assert.deepEqual(
    state.struck,
    CMAJ7.map((note) => [note, 'screen']),
  );
  assert.deepEqual(state.verdicts.at(-1), ['Correct!', CMAJ7], JSON.stringify(state.presses));
  assert.equal(state.heads, 5);
  await mkdir(ARTIFACTS_DIR, { recursive: true });
  await writeFile(
    path.join(ARTIFACTS_DIR, 'e2e-onscreen-keyboard-900x600.png'),
    await app.screenshot(),
  );
  await app.clickElement(await app.findElement('#screenKeysClear'));
  assert.deepEqual(await app.execute('return [..._midi.currentPressedNotes]'), []);
});

test('several computer keys held at once build the chord and get "Correct!"', async () => {
  await app.setWindowRect({ width: 1920, height: 1080 });
  await app.waitFor(() => app.execute('return document.hasFocus()'), Boolean);
  // Where the sidebar's pinned foot does not cover it.
  await app.execute('typingPianoSwitch.scrollIntoView({ block: "center" })');
  await app.clickElement(await app.findElement('#typingPianoSwitch'));
  await app.execute('document.activeElement.blur()');
  await freshQuiz();
  const down = (value) => ({ type: 'keyDown', value });
  const up = (value) => ({ type: 'keyUp', value });
  // [: an octave down for C3 on the comma; ]: back up for C4 E4 G4 B4 on Q E T U. All five
  // stay down, the verdict comes while they are held, then each key is let go.
  await app.performKeys([
    down('['),
    up('['),
    down(','),
    down(']'),
    up(']'),
    down('q'),
    down('e'),
    down('t'),
    down('u'),
    { type: 'pause', duration: 600 },
    ...[',', 'q', 'e', 't', 'u'].map(up),
  ]);
  const state = await app.waitFor(played, (s) => s?.verdicts.length > 0);
  assert.deepEqual(
    state.struck,
    CMAJ7.map((note) => [note, 'typing']),
  );
  assert.deepEqual(state.verdicts, [['Correct!', CMAJ7]]);
  await writeFile(
    path.join(ARTIFACTS_DIR, 'e2e-onscreen-keyboard-1920x1080.png'),
    await app.screenshot(),
  );
  // WebKitWebDriver delivers the release of the last key only; the others stay down until the
  // window loses the focus, as after keys let go in another window.
  const heldAfter = await app.waitFor(
    () => app.execute('return [..._midi.currentPressedNotes].sort((a, b) => a - b)'),
    (notes) => notes?.length < 5,
  );
  assert.ok(!heldAfter.includes(71), String(heldAfter));
  await app.execute('window.dispatchEvent(new Event("blur"))');
  assert.deepEqual(await app.execute('return [..._midi.currentPressedNotes]'), []);
});
