// What is written is what is judged: every chord as a pianist reads it off the target staff
// (its signature, each head's letter and sign), played on a JACK keyboard into the real
// window, is "Correct!".
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { READER_ARGUMENTS, inPage } from '../ui/browser/staff-reader.js';
import { launchWithKeyboard } from './midi-system.js';

const POLL_WAIT_MS = 15000;
// A message the JACK server drops on a busy machine is sent again after this long.
const RESEND_AFTER_MS = 1500;

let system;
let app;
let keyboard;

before(async () => {
  system = await launchWithKeyboard('reading-keys', POLL_WAIT_MS);
  ({ app, keyboard } = system);
  await app.execute(`setCheckMode('check');`);
});

after(() => system?.stop());

// Shows the chord and reads back the note numbers its staff writes.
const showAndRead = (chord) =>
  app.executeAsync(
    `const [chord, readerArguments, done] = arguments;
     renderChord(...chord);
     (${inPage})({ containerId: 'output', ...readerArguments })
       .then((staff) => done([...staff.treble, ...staff.bass].flatMap((note) => note.heads.map((h) => h.midi))))
       .catch((error) => done(String(error)));`,
    [chord, READER_ARGUMENTS],
  );

// The held keys and the verdict once the page holds all of `notes` and has judged them, or
// with `down` false holds none of them; as they are after `timeoutMs` otherwise. The page
// judges keys once they have been still for a moment, so a "Try again" seen with every key
// down may be the verdict on the first keys alone: it counts once it has stood for
// `VERDICT_STANDS_MS`. Checked in the page at every task, so no round trip is spent on polling.
const VERDICT_STANDS_MS = 500;
const settled = (notes, down, timeoutMs) =>
  app.executeAsync(
    `const [notes, down, timeoutMs, standsMs, done] = arguments;
     const state = () => ({ held: [..._midi.currentPressedNotes], verdict: checkResult.querySelector('.check-text')?.textContent ?? '' });
     const until = performance.now() + timeoutMs;
     let allHeldSince = null;
     const check = () => {
       const s = state();
       const now = performance.now();
       const allHeld = notes.every((n) => s.held.includes(n));
       allHeldSince = allHeld ? (allHeldSince ?? now) : null;
       const reached = down
         ? allHeld && (s.verdict === 'Correct!' || (s.verdict !== '' && now - allHeldSince >= standsMs))
         : notes.every((n) => !s.held.includes(n));
       if (reached || now > until) done(s);
       else setTimeout(check, 2);
     };
     check();`,
    [notes, down, timeoutMs, VERDICT_STANDS_MS],
  );

// Sends each key's message until the page has it: struck until held and judged, let go until released.
async function keys(notes, down) {
  let missing = notes;
  let state;
  for (let attempt = 0; missing.length && attempt < 4; attempt += 1) {
    await keyboard.chord(down ? 0x90 : 0x80, missing, down ? 100 : 0);
    state = await settled(notes, down, RESEND_AFTER_MS);
    missing = notes.filter((n) => state.held.includes(n) !== down);
  }
  return state;
}

test('every chord, played as written through a JACK keyboard, is "Correct!"', async (t) => {
  // Each root with each quality, in an inversion that changes from one to the next.
  const chords = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    Promise.all([import('/theory/chords.js'), import('/theory/notes.js')]).then(([chords, notes]) =>
      done(notes.ROOTS_ARRAY.flatMap((root, r) =>
        chords.QUALITY_IDS.map((quality, q) => [root, quality, (r + q) % Math.min(4, chords.noteCount(quality))]))));`);
  assert.equal(chords.length, 12 * 26);
  const wrong = [];
  for (const chord of chords) {
    const written = await showAndRead(chord);
    assert.ok(Array.isArray(written), `${chord}: ${written}`);
    const state = await keys(written, true);
    if (state.verdict !== 'Correct!')
      wrong.push(`${chord.join(' ')} written ${written}: ${state.verdict || 'no verdict'}`);
    await keys(written, false);
  }
  t.diagnostic(`${chords.length} chords played, every inversion among them`);
  assert.deepEqual(wrong, []);
});
