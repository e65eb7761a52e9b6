// Playing without a MIDI keyboard: the on-screen keyboard (clicks latch, holds and drags play
// while pressed, Clear, the keyboard-only walk) and the computer keyboard as piano (several
// keys at once, repeat, octave shift, H and V moved to Shift, text fields left alone), both
// feeding the one held-note set that the live staff and the Quiz read.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ARTIFACTS_DIR, setUpBrowser } from './harness.js';
import { webMidiStandIn } from './midi-stand-ins.js';
import { LANGS } from '../../../ui/view/languages.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

// On a stopped fake clock, so the settle judge and the length of a press are the test's to say.
const openPaused = (options = {}) =>
  env.open({
    ...options,
    beforeLoad: async (page) => {
      await page.clock.install({ time: 0 });
      await page.clock.pauseAt(60_000);
    },
  });

const held = (page) => page.evaluate(() => [..._midi.currentPressedNotes].sort((a, b) => a - b));
const keyState = (page) =>
  page.evaluate(() => ({
    lit: [...document.querySelectorAll('.screen-key.lit')].map((k) => Number(k.dataset.note)),
    latched: [...document.querySelectorAll('.screen-key[aria-pressed="true"]')].map((k) =>
      Number(k.dataset.note),
    ),
    heads: liveOutput.querySelectorAll('.vf-notehead:not(.note-missing)').length,
  }));
const verdictText = (page) => page.evaluate(() => checkResult.textContent);
const key = (page, note) => page.locator(`.screen-key[data-note="${note}"]`);
const clickKeys = async (page, ...notes) => {
  for (const note of notes) await key(page, note).click();
};
// The keys are judged once they have been still for 120 ms.
const still = (page) => page.clock.runFor(120);

// CMaj7 in root position: C3 in the bass, C4 E4 G4 B4 above.
const CMAJ7 = [48, 60, 64, 67, 71];
const quizOn = (page) =>
  page.evaluate(() => {
    setCheckMode('check');
    renderChord('C', 'maj7', 0);
  });

describe('on-screen keyboard', () => {
  test('clicks latch keys into a chord the Quiz judges; a second click, Clear and the next chord let them go', async () => {
    const page = await openPaused({ storage: { 'kv-screen-keyboard': 'on' } });
    assert.deepEqual(
      await page.evaluate(() => [
        screenKeyboardDock.hidden,
        liveStaffWrapper.hidden,
        screenKeyboardOffer.hidden,
      ]),
      [false, false, true],
      'shown at start from the stored switch, with the live staff',
    );
    await quizOn(page);
    // A hand on a mouse: far slower than the settle time, and no verdict on a chord half built.
    for (const note of [48, 60, 64, 67]) {
      await clickKeys(page, note);
      await page.clock.runFor(400);
      assert.equal(await verdictText(page), '', `after ${note}`);
    }
    await clickKeys(page, 70);
    await still(page);
    assert.equal(await verdictText(page), '✗Try again');
    assert.deepEqual(await keyState(page), {
      lit: [48, 60, 64, 67, 70],
      latched: [48, 60, 64, 67, 70],
      heads: 5,
    });
    await clickKeys(page, 70, 71);
    await still(page);
    assert.equal(await verdictText(page), '✓Correct!');
    assert.deepEqual(await held(page), CMAJ7);

    await page.locator('#screenKeysClear').click();
    assert.deepEqual(await held(page), []);
    assert.deepEqual(await keyState(page), { lit: [], latched: [], heads: 0 });

    // Latched keys could not count for the next chord: it lets them go.
    await clickKeys(page, 60, 64);
    await page.evaluate(() => renderNext());
    assert.deepEqual(await held(page), []);
    assert.deepEqual((await keyState(page)).latched, []);
    await page.context().close();
  });

  test('a press of 250 ms or more, or a drag across keys, sounds only while the button is down', async () => {
    const page = await openPaused({ storage: { 'kv-screen-keyboard': 'on' } });
    const centre = async (note) => {
      const box = await key(page, note).boundingBox();
      return [box.x + box.width / 2, box.y + box.height * 0.85];
    };
    await page.mouse.move(...(await centre(60)));
    await page.mouse.down();
    assert.deepEqual(await held(page), [60], 'down as soon as it is pressed');
    await page.clock.runFor(250);
    await page.mouse.up();
    assert.deepEqual(await held(page), []);
    assert.deepEqual((await keyState(page)).latched, []);

    // A glissando C–D–E: each key sounds while the pointer is on it; none stays.
    await page.mouse.move(...(await centre(60)));
    await page.mouse.down();
    await page.mouse.move(...(await centre(62)), { steps: 4 });
    assert.deepEqual(await held(page), [62]);
    await page.mouse.move(...(await centre(64)), { steps: 4 });
    assert.deepEqual(await held(page), [64]);
    await page.mouse.up();
    assert.deepEqual(await keyState(page), { lit: [], latched: [], heads: 0 });

    // A press on a latched key held long keeps it latched.
    await clickKeys(page, 67);
    await page.mouse.move(...(await centre(67)));
    await page.mouse.down();
    await page.clock.runFor(400);
    await page.mouse.up();
    assert.deepEqual(await held(page), [67]);
    await page.context().close();
  });

  test('one held-note set: a note held on MIDI and on the screen stays until both let it go', async () => {
    const page = await openPaused({
      storage: { 'kv-screen-keyboard': 'on' },
      initScript: webMidiStandIn,
      initArg: { names: ['Keystation 61'] },
    });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
    await page.evaluate(() => __webMidi.send(0, [0x90, 60, 100]));
    assert.deepEqual((await keyState(page)).lit, [60], 'a MIDI key is lit on the screen too');
    await clickKeys(page, 60, 64);
    await page.evaluate(() => __webMidi.send(0, [0x80, 60, 0]));
    assert.deepEqual(await held(page), [60, 64], 'still latched on the screen');
    await page.evaluate(() => __webMidi.send(0, [0x90, 67, 100]));
    await clickKeys(page, 60);
    assert.deepEqual(await held(page), [64, 67]);
    // The keyboard unplugged takes its own keys with it, not the screen's.
    await page.evaluate(() => __webMidi.unplug(0));
    assert.deepEqual(await held(page), [64]);
    assert.equal(await page.evaluate(() => liveStaffWrapper.hidden), false);
    await page.context().close();
  });

  for (const [width, height] of [
    [900, 600],
    [1920, 1080],
  ]) {
    test(`at ${width} × ${height}: whole keys in view, and offered in the no-keyboard line`, async () => {
      const page = await openPaused({ viewport: { width, height }, storage: { 'kv-lang': 'ko' } });
      assert.equal(await page.locator('#screenKeyboardOffer').textContent(), '화면 건반으로 연주');
      await page.locator('#screenKeyboardOffer').click();
      assert.equal(await page.evaluate(() => localStorage.getItem('kv-screen-keyboard')), 'on');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.note), '60');
      const layout = await page.evaluate(() => {
        const keys = [...document.querySelectorAll('.screen-key')];
        const whites = keys.filter((k) => k.classList.contains('white'));
        const blacks = keys.filter((k) => k.classList.contains('black'));
        const dock = screenKeyboardDock.getBoundingClientRect();
        const area = document.querySelector('.score-area').getBoundingClientRect();
        return {
          narrowestWhite: Math.min(...whites.map((k) => k.getBoundingClientRect().width)),
          blackToWhite:
            blacks[0].getBoundingClientRect().width / whites[0].getBoundingClientRect().width,
          scrolls: screenKeyboard.scrollWidth > screenKeyboard.clientWidth,
          dockInView: dock.top >= area.top && dock.bottom <= area.bottom + 0.5,
          middleCInView: (() => {
            const c = keys.find((k) => k.dataset.note === '60').getBoundingClientRect();
            const board = screenKeyboard.getBoundingClientRect();
            return c.left >= board.left && c.right <= board.right;
          })(),
        };
      });
      assert.ok(layout.narrowestWhite >= 20, `white keys ${layout.narrowestWhite} px`);
      assert.ok(Math.abs(layout.blackToWhite - 13.7 / 23.5) < 0.03, String(layout.blackToWhite));
      assert.equal(layout.scrolls, width < 1200, 'scrolls sideways only where it must');
      assert.equal(layout.dockInView, true);
      assert.equal(layout.middleCInView, true);
      await page.evaluate(() => renderChord('F', 'dom7', 1));
      await clickKeys(page, 53, 57, 60, 63);
      for (const theme of ['light', 'dark']) {
        await page.evaluate(
          (name) => document.documentElement.setAttribute('data-theme', name),
          theme,
        );
        // The theme's colours ease in; the picture is of where they end.
        await page.screenshot({
          animations: 'disabled',
          path: path.join(ARTIFACTS_DIR, `onscreen-keyboard-${width}x${height}-${theme}.png`),
        });
      }
      await page.context().close();
    });
  }

  test('keyboard only: one Tab stop, arrows walk the keys, Enter and Space latch, Clear is reached', async () => {
    const page = await openPaused({
      viewport: { width: 900, height: 600 },
      storage: { 'kv-screen-keyboard': 'on' },
    });
    const focused = () =>
      page.evaluate(() => ({
        id: document.activeElement.id,
        note: document.activeElement.dataset.note,
        name: document.activeElement.getAttribute('aria-label'),
      }));
    let stops = 0;
    while ((await focused()).note === undefined && stops < 12) {
      await page.keyboard.press('Tab');
      stops += 1;
    }
    assert.deepEqual(await focused(), { id: '', note: '60', name: 'C4' });
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await focused(), { id: '', note: '61', name: 'D♭4' });
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Space');
    assert.deepEqual(await held(page), [60, 61]);
    assert.deepEqual((await keyState(page)).latched, [60, 61]);
    assert.equal(await page.evaluate(() => chordName.textContent), 'CMaj7', 'Space worked the key');
    await page.keyboard.press('Space');
    assert.deepEqual(await held(page), [61]);
    // The next Tab leaves the keys; Shift+Tab back and once more reaches Clear.
    await page.keyboard.press('Tab');
    assert.equal((await focused()).note, undefined);
    await page.keyboard.press('Shift+Tab');
    assert.equal((await focused()).note, '60', 'the key last walked to keeps the stop');
    await page.keyboard.press('Shift+Tab');
    assert.equal((await focused()).id, 'screenKeysClear');
    await page.keyboard.press('Enter');
    assert.deepEqual(await held(page), []);
    // A mouse click leaves the focus where it was, so Space goes on advancing.
    await page.evaluate(() => document.activeElement.blur());
    await clickKeys(page, 72);
    await page.keyboard.press('Space');
    assert.notEqual(await page.evaluate(() => document.activeElement.dataset.note), '72');
    await page.context().close();
  });
});

describe('computer keyboard as piano', () => {
  // Every note event the page's sources report, as [type, note, source].
  const recordNotes = (page) =>
    page.evaluate(async () => {
      window.__notes = [];
      const { onNoteInput } = await import('/session/note-input.js');
      onNoteInput((e) => window.__notes.push([e.type, e.note, e.source]));
    });
  const notes = (page) => page.evaluate(() => window.__notes.splice(0));
  // How many times the chord on screen was played on the piano.
  const countHearings = (page) =>
    page.evaluate(async () => {
      window.__heard = 0;
      const { Sampler } = await import('/session/sampler.js');
      const play = Sampler.prototype.playVoicing;
      Sampler.prototype.playVoicing = function playVoicing(...args) {
        window.__heard += 1;
        return play.apply(this, args);
      };
    });
  const heard = (page) => page.evaluate(() => window.__heard);

  test('off at first; switched on it is stored, and several keys held at once make a chord the Quiz judges', async () => {
    const page = await openPaused();
    await recordNotes(page);
    await page.keyboard.down('KeyA');
    await page.keyboard.up('KeyA');
    assert.deepEqual(await notes(page), [], 'off by default');
    await page.locator('#typingPianoSwitch').check();
    assert.equal(await page.evaluate(() => localStorage.getItem('kv-typing-piano')), 'on');
    assert.equal(await page.evaluate(() => liveStaffWrapper.hidden), false);
    await page.evaluate(() => document.activeElement.blur());
    await quizOn(page);

    // An octave down, C3 on the comma; back up, C4 E4 G4 B4 on Q E T U. The comma stays
    // down throughout.
    await page.keyboard.press('BracketLeft');
    await page.keyboard.down('Comma');
    await page.keyboard.press('BracketRight');
    for (const code of ['KeyQ', 'KeyE', 'KeyT', 'KeyU']) await page.keyboard.down(code);
    assert.deepEqual(await held(page), CMAJ7);
    await still(page);
    assert.equal(await verdictText(page), '✓Correct!');
    // Held down, a key repeats: nothing is struck again.
    await page.keyboard.down('KeyU');
    await page.keyboard.down('KeyU');
    assert.deepEqual(
      (await notes(page)).map(([type, note]) => `${type}${note}`),
      ['on48', 'on60', 'on64', 'on67', 'on71'],
    );
    // The comma lets go of its own note, not of the C4 it would strike now.
    await page.keyboard.up('Comma');
    assert.deepEqual(await held(page), [60, 64, 67, 71]);
    // The window losing the focus lets go of every key it holds.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.deepEqual(await held(page), []);
    assert.deepEqual((await notes(page)).map(([type]) => type).sort(), Array(5).fill('off'));
    await page.context().close();
  });

  test('H and V play notes while it is on, Shift+H the chord, Shift+V the peek, and the keys help says so', async () => {
    const page = await openPaused({ storage: { 'kv-typing-piano': 'on', 'kv-lang': 'ja' } });
    await recordNotes(page);
    await countHearings(page);
    await page.keyboard.down('KeyH');
    assert.deepEqual(await held(page), [56]);
    await page.keyboard.up('KeyH');
    assert.equal(await heard(page), 0, 'H heard no chord');
    await page.keyboard.press('Shift+KeyH');
    assert.equal(await heard(page), 1, 'Shift+H plays the chord');
    // In "Symbol only", V plays its note and Shift+V held shows the staff.
    await page.evaluate(() => {
      symbolOnly.click();
      document.activeElement.blur();
    });
    const staffShown = () => page.evaluate(() => !output.classList.contains('symbol-hidden'));
    await page.keyboard.press('KeyV');
    assert.equal(await staffShown(), false, 'V is a note');
    await page.keyboard.down('Shift');
    await page.keyboard.down('KeyV');
    assert.equal(await staffShown(), true, 'Shift+V peeks');
    await page.keyboard.up('KeyV');
    await page.keyboard.up('Shift');
    assert.equal(await staffShown(), false);
    assert.deepEqual(await notes(page), [
      ['on', 56, 'typing'],
      ['off', 56, 'typing'],
      ['on', 53, 'typing'],
      ['off', 53, 'typing'],
    ]);

    await page.keyboard.press('Shift+Slash');
    const help = () =>
      page.evaluate(() => ({
        hear: [keyHearKbd.textContent, keyHearText.textContent],
        tap: keyTapKbd.textContent,
        peek: [keyPeekKbd.textContent, symbolOnly.labels[0].textContent.trim()],
        typing: [...document.querySelectorAll('.typing-help')].map((e) => !e.hidden),
        title: hearBtn.title,
      }));
    assert.deepEqual(await help(), {
      hear: ['Shift+H', LANGS.ja.keyHearShifted],
      tap: 'Shift+T',
      peek: ['Shift+V', LANGS.ja.symbolOnlyShifted],
      typing: Array(6).fill(true),
      title: LANGS.ja.hearChordShifted,
    });
    await page.keyboard.press('Escape');
    await page.locator('#typingPianoSwitch').uncheck();
    assert.deepEqual(await help(), {
      hear: ['H', LANGS.ja.keyHear],
      tap: 'T',
      peek: ['V', LANGS.ja.symbolOnly],
      typing: Array(6).fill(false),
      title: LANGS.ja.hearChord,
    });
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('KeyH');
    assert.deepEqual(await notes(page), [], 'off again: H is the chord once more');
    assert.equal(await heard(page), 2);
    await page.context().close();
  });

  test('keys typed into a text field stay text', async () => {
    const page = await openPaused({ storage: { 'kv-typing-piano': 'on' } });
    await recordNotes(page);
    await page.selectOption('#modeSelect', 'my-add');
    await page.locator('#myProgName').focus();
    await page.keyboard.type('Ask the keys');
    assert.equal(await page.inputValue('#myProgName'), 'Ask the keys');
    assert.deepEqual(await notes(page), []);
    // A key struck outside the field and let go inside it still comes up.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.down('KeyS');
    await page.locator('#myProgChords').focus();
    await page.keyboard.up('KeyS');
    assert.deepEqual(await notes(page), [
      ['on', 49, 'typing'],
      ['off', 49, 'typing'],
    ]);
    assert.equal(await page.inputValue('#myProgChords'), '');
    await page.context().close();
  });
});
