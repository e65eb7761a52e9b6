// Voicings played on a JACK keyboard into the real window: a rootless voicing judged by each
// rule, and a ii–V–I led smoothly with the motion the hands made shown after "Correct!".
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { deliverChord, launchWithKeyboard } from './midi-system.js';

let system;
let app;
let keyboard;

before(async () => {
  system = await launchWithKeyboard('voicing-keys');
  ({ app, keyboard } = system);
  // Every verdict the page shows, in order, with the motion line under it when there is one;
  // a correct one clears itself 800 ms later.
  await app.execute(`
    window.__verdicts = [];
    new MutationObserver(() => {
      const text = checkResult.querySelector('.check-text')?.textContent;
      if (!text) return;
      const motion = document.getElementById('motionLine')?.textContent ?? null;
      const last = __verdicts.at(-1);
      if (last && last.done === false) Object.assign(last, { text, motion });
      else __verdicts.push({ text, motion, done: false });
    }).observe(checkResult, { childList: true, subtree: true });`);
});

after(() => system?.stop());

// Works a control as the user does, through its change event.
const choose = (id, value) =>
  app.execute(
    `const control = document.getElementById(arguments[0]);
     if (control.type === 'checkbox') control.checked = arguments[1]; else control.value = arguments[1];
     control.dispatchEvent(new Event('change', { bubbles: true }));`,
    [id, value],
  );

const shownNotes = () =>
  app.executeAsync(`
    const done = arguments[arguments.length - 1];
    import('/session/held-notes.js').then((m) => done([...m.currentExpectedNotes].sort((a, b) => a - b)));`);

// Strikes the keys together and answers the verdict given once they are still, with its
// motion line; then lets them go.
async function play(notes) {
  await app.execute('for (const v of __verdicts) v.done = true;');
  const before = await app.execute('return __verdicts.length');
  await deliverChord(app, keyboard, 0x90, notes, 100);
  const verdict = await app.waitFor(
    () => app.execute('return __verdicts[arguments[0]] ?? null', [before]),
    Boolean,
    5000,
  );
  // The motion line is written just after the verdict, in the same task.
  await deliverChord(app, keyboard, 0x80, notes, 0);
  return verdict && { text: verdict.text, motion: verdict.motion };
}

test('a rootless C9 is "Try again" under Exact, "Correct!" under Any voicing with rootless allowed', async () => {
  await app.execute(`setCheckMode('check');`);
  await app.execute(`renderChord('C', 'dom9', 0);`);
  // Drawn in close position over the root; played as rootless A: E4 G4 B♭4 D5.
  const rootless = [64, 67, 70, 74];
  const cases = [
    ['exact', false, rootless, 'Try again'],
    ['any', false, rootless, 'Try again'], // the lowest key is not the root
    ['any', true, rootless, 'Correct!'],
    ['any', true, [76, 79, 82, 86], 'Correct!'], // an octave up
    ['any', false, [36, 48, 70, 74, 76], 'Correct!'], // the root below, doubled, no 5th
    ['any', true, [64, 67, 74], 'Try again'], // the 7th missing
    ['any', true, [64, 67, 70, 73], 'Try again'], // ♭9 for 9
    ['exact', false, await shownNotes(), 'Correct!'],
  ];
  for (const [rule, rootlessAllowed, notes, expected] of cases) {
    await choose('judgingRule', rule);
    await choose('rootlessAllowed', rootlessAllowed);
    const label = `${notes.join(' ')} under ${rule}, rootless allowed ${rootlessAllowed}`;
    assert.deepEqual(await play(notes), { text: expected, motion: null }, label);
  }
});

test('a ii–V–I in C led smoothly: the motion the hands made is shown under "Correct!"', async () => {
  await choose('voicingType', 'rootlessA');
  await choose('judgingRule', 'any');
  await choose('rootlessAllowed', true);
  await app.execute(
    `clearAllChips('inv'); iiViKey.value = 'C'; modeSelect.value = '251'; setMode('251');`,
  );
  await choose('smoothVoiceLeading', true);
  await app.execute(`setCheckMode('check');`);
  assert.equal(await app.execute('return chordName.textContent'), 'Dmin7');
  // The first chord has nothing to move from.
  assert.deepEqual(await play(await shownNotes()), { text: 'Correct!', motion: null });

  await app.execute('renderNext();');
  assert.equal(await app.execute('return chordName.textContent'), 'G7');
  // Drawn as the rootless G7 nearest to the Dm7 before it, F A B D: the 7th of Dm7 falls to
  // the 3rd of G7.
  assert.deepEqual(await shownNotes(), [65, 69, 71, 74]);
  assert.deepEqual(await play([65, 69, 71, 74]), {
    text: 'Correct!',
    motion: 'moved 3 semitones — the 7th fell to the 3rd (smallest: 3)',
  });

  await app.execute('renderNext();');
  assert.equal(await app.execute('return chordName.textContent'), 'CMaj7');
  // The root on top instead of the 9th: more motion than the least possible.
  assert.deepEqual(await play([64, 67, 71, 72]), {
    text: 'Correct!',
    motion: 'moved 5 semitones — the 7th fell to the 3rd (smallest: 3)',
  });
});
