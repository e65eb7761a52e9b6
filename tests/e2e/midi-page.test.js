// The page and a keyboard on a real MIDI system: the JACK server and the project's JACK
// sender play the keyboard; the real executable finds it by itself.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { deliver, deliverChord, launchOnMidiSystem } from './midi-system.js';

// One poll every 3000 ms, and the answers after it; generous, for a busy machine.
const POLL_WAIT_MS = 15000;

const pageMidi = (app) =>
  app.execute(`return {
    status: midiStatusText.textContent,
    dot: midiDot.classList.contains('connected'),
    live: !liveStaffWrapper.hidden,
    held: [..._midi.currentPressedNotes].sort((a, b) => a - b),
    // The keys drawn; notes marked missing after "Try again" are not keys.
    heads: liveOutput.querySelectorAll('.vf-notehead:not(.note-missing)').length,
    verdict: checkResult.textContent,
    verdicts: window.__verdicts,
  };`);

// Every verdict the page shows, in order, however briefly: a correct one clears itself.
const recordVerdicts = (app) =>
  app.execute(`
    window.__verdicts = [];
    new MutationObserver((records) => {
      for (const record of records) {
        const text = [...record.addedNodes].map((node) => node.textContent).join('');
        if (text) window.__verdicts.push(text);
      }
    }).observe(checkResult, { childList: true });`);

describe('a JACK keyboard in the page', () => {
  let system;
  let midi;
  let app;
  let keyboard;

  before(async () => {
    system = await launchOnMidiSystem();
    ({ midi, app } = system);
    await recordVerdicts(app);
  });

  after(() => system?.stop());

  const waitForMidi = (accept, timeoutMs = POLL_WAIT_MS) =>
    app.waitFor(
      () => pageMidi(app),
      (state) => state && accept(state),
      timeoutMs,
    );

  const press = async (...notes) => {
    await deliverChord(app, keyboard, 0x90, notes, 100);
  };
  const release = async (...notes) => {
    await deliverChord(app, keyboard, 0x80, notes, 0);
  };
  const newChord = () => app.execute(`renderChord('C', 'maj7', 0); __verdicts.length = 0;`);

  test('plugged in while the program runs: connected within a poll, notes drawn at once', async () => {
    assert.deepEqual(await pageMidi(app), {
      status: 'No MIDI device',
      dot: false,
      live: false,
      held: [],
      heads: 0,
      verdict: '',
      verdicts: [],
    });
    keyboard = await midi.sender('stage-piano');
    assert.deepEqual(await waitForMidi((s) => s.dot), {
      status: 'stage-piano:out',
      dot: true,
      live: true,
      held: [],
      heads: 0,
      verdict: '',
      verdicts: [],
    });
    await deliver(app, keyboard, 0x90, 60, 100);
    assert.deepEqual(await pageMidi(app).then((s) => [s.held, s.heads]), [[60], 1]);
    await deliver(app, keyboard, 0x9f, 64, 90); // channel 16
    assert.deepEqual(await pageMidi(app).then((s) => [s.held, s.heads]), [[60, 64], 2]);
    await deliver(app, keyboard, 0x90, 60, 0);
    await deliver(app, keyboard, 0x8f, 64, 0);
    assert.deepEqual(await pageMidi(app).then((s) => [s.held, s.heads]), [[], 0]);
  });

  test('quiz: the keys are judged once still, whatever their count; after "Try again" the next key is judged anew', async () => {
    await app.execute(`setCheckMode('check');`);
    await newChord();
    // CMaj7 as written: C3, then C4 E4 G4 B4 (MIDI 60 is middle C).
    await press(60, 64, 67, 71, 48);
    const judged = await waitForMidi((s) => s.verdicts.length > 0, 5000);
    assert.deepEqual(judged.verdicts, ['✓Correct!']);
    // 800 ms later the verdict is gone; the keys, still down, are still drawn.
    const cleared = await waitForMidi((s) => s.verdict === '', 5000);
    assert.deepEqual([cleared.held, cleared.heads], [[48, 60, 64, 67, 71], 5]);
    await release(48, 60, 64, 67, 71);

    await newChord();
    await press(48, 60, 64, 67, 72, 74);
    await release(74, 72);
    const released = await waitForMidi((s) => s.verdicts.length > 0, 5000);
    assert.deepEqual([released.heads, released.verdicts], [4, ['✗Try again']]);
    await press(71);
    const again = await waitForMidi((s) => s.verdicts.length > 1, 5000);
    assert.deepEqual(again.verdicts, ['✗Try again', '✓Correct!']);
    await release(48, 60, 64, 67, 71);
  });

  test('a chord held across the advance stays drawn and is not judged against the next chord', async () => {
    await newChord();
    await press(48, 60, 64, 67, 71);
    await app.execute(`renderChord('D', 'min7', 0); __verdicts.length = 0;`);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const held = await pageMidi(app);
    assert.deepEqual([held.held, held.heads, held.verdicts], [[48, 60, 64, 67, 71], 5, []]);
    await release(48, 60, 64, 67, 71);
    // Dmin7 as written: D3, then D4 F4 A4 C5.
    await press(50, 62, 65, 69, 72);
    const judged = await waitForMidi((s) => s.verdicts.length > 0, 5000);
    assert.deepEqual(judged.verdicts, ['✓Correct!']);
    await release(50, 62, 65, 69, 72);
  });

  test('the open keyboard unplugged while another remains: the page listens to that one', async () => {
    const second = await midi.sender('synth');
    await keyboard.stop();
    const state = await waitForMidi((s) => s.status === 'synth:out');
    assert.deepEqual([state.status, state.dot, state.live], ['synth:out', true, true]);
    keyboard = second;
    await newChord();
    await press(72);
    assert.deepEqual((await pageMidi(app)).held, [72]);
    await release(72);
  });

  test('a key held when its keyboard goes away does not count on the next one', async () => {
    await app.execute(`setCheckMode('check');`);
    await newChord();
    await press(40);
    assert.deepEqual((await pageMidi(app)).held, [40]);
    await keyboard.stop();
    await waitForMidi((s) => !s.dot);
    keyboard = await midi.sender('grand');
    await waitForMidi((s) => s.status === 'grand:out');
    // Counted with the five, the key would make them wrong.
    await press(48, 60, 64, 67, 71);
    const judged = await waitForMidi((s) => s.verdicts.includes('✓Correct!'), 5000);
    assert.equal(judged.verdicts.at(-1), '✓Correct!');
  });

  test('the last keyboard unplugged: "No MIDI device" and the live staff hidden', async () => {
    await keyboard.stop();
    const state = await waitForMidi((s) => !s.dot);
    assert.deepEqual([state.status, state.live], ['No MIDI device', false]);
    assert.doesNotMatch(app.log(), /Keyvane:/, 'nothing went wrong on the way');
  });
});

describe('a quick restart of the JACK server', () => {
  test('the keyboard back under its name within one poll is heard again, its old keys released', async () => {
    const system = await launchOnMidiSystem();
    try {
      const { midi, app } = system;
      let keyboard = await midi.sender('stage');
      await app.waitFor(
        () => pageMidi(app),
        (s) => s?.status === 'stage:out',
        POLL_WAIT_MS,
      );
      await deliver(app, keyboard, 0x90, 60, 100);
      await midi.restart();
      keyboard = await midi.sender('stage');
      // Heard again once the page has opened the port anew; it is sent again until then.
      const deadline = Date.now() + POLL_WAIT_MS;
      for (;;) {
        try {
          await deliver(app, keyboard, 0x90, 62, 100);
          break;
        } catch (error) {
          if (Date.now() > deadline) throw error;
        }
      }
      const state = await pageMidi(app);
      assert.deepEqual(
        [state.status, state.dot, state.live, state.held],
        ['stage:out', true, true, [62]],
      );
    } finally {
      await system.stop();
    }
  });
});
