// Voicing types in the page: each drawn hand by hand and heard as drawn, judged exactly or as
// any voicing once the keys are still, voice-led through a ii–V–I with the motion shown, the
// controls worked from the keyboard, and the choices kept (screenshots in test-results/).
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { VOICING_TYPE_IDS, voicingFor } from '../../../ui/theory/voicings.js';
import { LANGS } from '../../../ui/view/languages.js';
import { ARTIFACTS_DIR, setUpBrowser } from './harness.js';
import { webMidiStandIn } from './midi-stand-ins.js';
import { readStaff } from './staff-reader.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

const heads = (notes) => notes.flatMap((note) => note.heads.map((head) => head.midi));
const inversionLine = (page) => page.textContent('#chordInversion');
const verdictText = (page) => page.evaluate(() => checkResult.textContent);

// Opens the page with one Web MIDI keyboard on a fake clock that moves only when the test
// moves it.
async function openWithKeyboard(options = {}) {
  const page = await env.open({
    initScript: webMidiStandIn,
    initArg: { names: ['Keystation 61'] },
    beforeLoad: async (p) => {
      await p.clock.install({ time: 0 });
      await p.clock.pauseAt(60_000);
    },
    ...options,
  });
  await page.waitForFunction(() => midiDot.classList.contains('connected'));
  return page;
}

const press = (page, notes) =>
  page.evaluate((list) => list.forEach((n) => __webMidi.send(0, [0x90, n, 100])), notes);
const releaseAll = (page) =>
  page.evaluate(() => {
    for (const note of [..._midi.currentPressedNotes]) __webMidi.send(0, [0x80, note, 0]);
  });
const shownNotes = (page) =>
  page.evaluate(async () =>
    [...(await import('/session/held-notes.js')).currentExpectedNotes].sort((a, b) => a - b),
  );

describe('each voicing type on the staff', () => {
  const CHORDS = [
    ['D', 'min9', 0],
    ['Bb', 'dom13', 1],
    ['Gb', 'alt', 2],
    ['E', 'maj7', 3],
  ];
  const LINES_CLOSE = ['Root Position', '1st Inversion', '2nd Inversion', '3rd Inversion'];
  const LINES = {
    close: LINES_CLOSE,
    shell: ['Shell · right hand 3–7', 'Shell · right hand 7–3'],
    rootlessA: ['Rootless A', 'Rootless B'],
    rootlessB: ['Rootless B', 'Rootless A'],
    drop2: LINES_CLOSE.map((line) => `Drop 2 · ${line}`),
    twoHanded: ['Two-handed · left hand root–7', 'Two-handed · left hand root–3–7'],
  };

  test('left hand on the bass staff, right hand on the treble, heard and expected as drawn', async () => {
    await mkdir(ARTIFACTS_DIR, { recursive: true });
    const page = await env.open();
    // What H plays, instead of the sampled piano.
    await page.evaluate(async () => {
      const sampler = (await import('/session/piano.js')).pianoSampler();
      sampler.playVoicing = (notes) => {
        window.__played = [...notes].sort((a, b) => a - b);
        return Promise.resolve([]);
      };
    });
    for (const type of VOICING_TYPE_IDS) {
      await page.selectOption('#voicingType', type);
      for (const [root, quality, inversion] of CHORDS) {
        const label = `${type} ${root}${quality} inversion ${inversion}`;
        await page.evaluate((chord) => renderChord(...chord), [root, quality, inversion]);
        const expected = voicingFor(
          type,
          root,
          quality,
          type === 'close' || type === 'drop2' ? inversion : inversion % 2,
        );
        const staff = await readStaff(page, 'output');
        assert.deepEqual(heads(staff.treble), expected.right, `${label}: treble`);
        assert.deepEqual(heads(staff.bass), expected.left, `${label}: bass`);
        assert.equal(await inversionLine(page), LINES[type][expected.variant], label);
        await page.evaluate(() => document.activeElement.blur());
        await page.keyboard.press('h');
        assert.deepEqual(
          await page.evaluate(() => window.__played),
          [...expected.left, ...expected.right],
          `${label}: heard`,
        );
        assert.deepEqual(await shownNotes(page), [...expected.left, ...expected.right], label);
      }
      await page.evaluate(() => renderChord('D', 'min9', 0));
      await page
        .locator('#output')
        .screenshot({ path: path.join(ARTIFACTS_DIR, `voicing-${type}.png`) });
    }
  });

  test('a type the chord has no voicing of falls back, and the line says so', async () => {
    const page = await env.open();
    await page.selectOption('#voicingType', 'rootlessA');
    await page.evaluate(() => renderChord('C', 'add9', 0));
    assert.equal(
      await inversionLine(page),
      'Shell (no Rootless A voicing of this chord) · right hand 3–7',
    );
    const staff = await readStaff(page, 'output');
    assert.deepEqual([heads(staff.bass), heads(staff.treble)], [[48], [64, 74]]);
  });

  test("close is today's voicing exactly, and a new type redraws the chord on screen", async () => {
    const page = await env.open();
    await page.evaluate(() => renderChord('Eb', 'min7', 1));
    const close = await readStaff(page, 'output');
    assert.deepEqual([heads(close.bass), heads(close.treble)], [[51], [66, 70, 73, 75]]);
    await page.selectOption('#voicingType', 'drop2');
    assert.equal(await inversionLine(page), 'Drop 2 · 1st Inversion');
    const drop2 = await readStaff(page, 'output');
    // The second voice from the top (D♭5) an octave down, still in the right hand.
    assert.deepEqual([heads(drop2.bass), heads(drop2.treble)], [[51], [61, 66, 70, 75]]);
  });
});

describe('judging', () => {
  // C9 rootless A: E G B♭ D, no root.
  const ROOTLESS_C9 = [64, 67, 70, 74];

  test('a rootless voicing: "Correct!" under Any voicing with rootless allowed, "Try again" under Exact', async () => {
    const page = await openWithKeyboard();
    await page.evaluate(() => {
      setCheckMode('check');
      renderChord('C', 'dom9', 0);
    });
    const cases = [
      ['exact', false, '✗Try again'],
      ['any', false, '✗Try again'], // the lowest key is not the root
      ['any', true, '✓Correct!'],
    ];
    for (const [rule, rootless, expected] of cases) {
      await page.selectOption('#judgingRule', rule);
      await page.setChecked('#rootlessAllowed', rootless);
      await press(page, ROOTLESS_C9);
      await page.clock.runFor(120);
      assert.equal(await verdictText(page), expected, `${rule}, rootless ${rootless}`);
      await releaseAll(page);
    }
    // Octaves, doublings and order free; a root below makes it right without the switch.
    await page.setChecked('#rootlessAllowed', false);
    await press(page, [36, 48, 76, 70, 62, 64]);
    await page.clock.runFor(120);
    assert.equal(await verdictText(page), '✓Correct!');
    await releaseAll(page);
  });

  test('the verdict waits until the keys have been still for 120 ms, however many there are', async () => {
    const page = await openWithKeyboard();
    await page.evaluate(() => {
      setCheckMode('check');
      renderChord('C', 'maj7', 0);
    });
    // Close CMaj7 is five keys: four say nothing while the fifth follows within the wait.
    await press(page, [60, 64, 67, 71]);
    await page.clock.runFor(119);
    assert.equal(await verdictText(page), '');
    await press(page, [48]);
    await page.clock.runFor(119);
    assert.equal(await verdictText(page), '', 'a new key restarts the wait');
    await page.clock.runFor(1);
    assert.equal(await verdictText(page), '✓Correct!');
    await releaseAll(page);
    // A six-key two-handed voicing under Exact is judged alike, once, after it settles.
    await page.selectOption('#voicingType', 'twoHanded');
    await page.evaluate(() => renderChord('C', 'dom13', 1));
    const notes = await shownNotes(page);
    assert.equal(notes.length, 6);
    await press(page, notes.slice(0, 4));
    await page.clock.runFor(60);
    await press(page, notes.slice(4));
    await page.clock.runFor(119);
    assert.equal(await verdictText(page), '');
    await page.clock.runFor(1);
    assert.equal(await verdictText(page), '✓Correct!');
    await releaseAll(page);
  });

  test('after "Try again" under Any voicing the live staff marks the missing tones and the wrong keys', async () => {
    const page = await openWithKeyboard();
    await page.evaluate(() => {
      setCheckMode('check');
      renderChord('C', 'dom7', 0);
    });
    await page.selectOption('#judgingRule', 'any');
    // C E F♯ over C: the 7th missing, F♯ not in C7.
    await press(page, [48, 64, 66]);
    await page.clock.runFor(120);
    assert.equal(await verdictText(page), '✗Try again');
    const marked = await page.evaluate(() =>
      ['note-missing', 'note-extra'].map((mark) => liveOutput.querySelectorAll(`.${mark}`).length),
    );
    assert.deepEqual(marked, [1, 1]);
    const live = await readStaff(page, 'liveOutput');
    // The 7th is drawn where the voicing shown has it (B♭4).
    assert.ok(heads(live.treble).includes(70), heads(live.treble).join(' '));
    await releaseAll(page);
  });
});

describe('smooth voice leading', () => {
  test('a ii–V–I in C: each chord led from the one before, and the motion played shown after "Correct!"', async () => {
    const page = await openWithKeyboard({
      storage: {
        'kv-voicing-type': 'rootlessA',
        'kv-smooth-voice-leading': 'on',
        'kv-judging': 'any',
        'kv-rootless-allowed': 'on',
      },
    });
    // No inversion chip: the progression starts in root position (variant 0).
    await page.evaluate(() => {
      clearAllChips('inv');
      iiViKey.value = 'C';
      modeSelect.value = '251';
      setMode('251');
      setCheckMode('check');
    });
    assert.equal(await page.textContent('#chordName'), 'Dmin7');
    const ii = await shownNotes(page);
    await press(page, ii);
    await page.clock.runFor(120);
    assert.equal(await verdictText(page), '✓Correct!', 'the first chord has no line');
    await releaseAll(page);

    await page.evaluate(() => renderNext());
    assert.equal(await page.textContent('#chordName'), 'G7');
    // Drawn as the rootless voicing of G7 nearest to Dm7's F A C E: F A B D, the 7th C
    // falling to the 3rd B and the 9th E to the 5th D.
    assert.deepEqual(await shownNotes(page), [65, 69, 71, 74]);
    assert.equal(await inversionLine(page), 'Rootless B');
    await press(page, [65, 69, 71, 74]);
    await page.clock.runFor(120);
    assert.equal(
      await page.textContent('#motionLine'),
      'moved 3 semitones — the 7th fell to the 3rd (smallest: 3)',
    );
    assert.match(await verdictText(page), /^✓Correct!/);
    await mkdir(ARTIFACTS_DIR, { recursive: true });
    await page.screenshot({
      path: path.join(ARTIFACTS_DIR, 'voicing-motion-line.png'),
      animations: 'disabled',
    });
    await releaseAll(page);

    await page.evaluate(() => renderNext());
    assert.equal(await page.textContent('#chordName'), 'CMaj7');
    assert.deepEqual(await shownNotes(page), [64, 67, 71, 74]);
    // Played with the root on top instead of the 9th: measured from the keys played, against
    // the least the voicing type could have moved.
    await press(page, [64, 67, 71, 72]);
    await page.clock.runFor(120);
    assert.equal(
      await page.textContent('#motionLine'),
      'moved 5 semitones — the 7th fell to the 3rd (smallest: 3)',
    );
    await releaseAll(page);
    // Without smooth voice leading there is no line.
    await page.uncheck('#smoothVoiceLeading');
    await page.evaluate(() => renderNext());
    await press(page, await shownNotes(page));
    await page.clock.runFor(120);
    assert.equal(await page.locator('#motionLine').count(), 0);
  });
});

describe('the controls', () => {
  const CONTROLS = ['voicingType', 'judgingRule', 'rootlessAllowed', 'smoothVoiceLeading'];

  test('reached and worked from the keyboard alone at 900 × 600, each in view when focused', async () => {
    const page = await env.open({ viewport: { width: 900, height: 600 } });
    // Progression mode shows the panel that holds "Smooth voice leading".
    await page.selectOption('#modeSelect', '251');
    await page.focus('#themeToggle');
    const reached = [];
    for (let press = 0; press < 80 && reached.length < CONTROLS.length; press += 1) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => document.activeElement.id);
      if (CONTROLS.includes(id) && !reached.includes(id)) {
        reached.push(id);
        const inView = await page.evaluate(() => {
          const element = document.activeElement;
          const box = element.getBoundingClientRect();
          const style = getComputedStyle(element);
          // Not under the sticky dock at the foot of the sidebar either.
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return (
            (hit === element || element.contains(hit)) &&
            box.top >= 0 &&
            box.bottom <= innerHeight &&
            box.left >= 0 &&
            box.right <= innerWidth &&
            style.outlineStyle !== 'none'
          );
        });
        assert.ok(inView, `${id} out of view or without a focus ring`);
        if (id === 'voicingType' || id === 'judgingRule') await page.keyboard.press('ArrowDown');
        else await page.keyboard.press('Space');
      }
    }
    assert.deepEqual([...reached].sort(), [...CONTROLS].sort(), 'reached by Tab');
    assert.deepEqual(
      await page.evaluate(() => [
        voicingType.value,
        judgingRule.value,
        rootlessAllowed.checked,
        smoothVoiceLeading.checked,
      ]),
      ['shell', 'any', true, true],
    );
    assert.match(await inversionLine(page), /^Shell/);
  });

  test('stored and restored; texts in the language of the page; an unknown stored type is close', async () => {
    const page = await env.open();
    await page.selectOption('#voicingType', 'drop2');
    await page.selectOption('#judgingRule', 'any');
    await page.setChecked('#rootlessAllowed', true);
    // Its box is in the progression panel, hidden in random mode.
    await page.evaluate(() => smoothVoiceLeading.click());
    await page.evaluate(() => setLang('ja'));
    await page.reload();
    await page.waitForSelector('#output svg');
    assert.deepEqual(
      await page.evaluate(() => [
        voicingType.value,
        judgingRule.value,
        rootlessAllowed.checked,
        smoothVoiceLeading.checked,
        voicingType.selectedOptions[0].textContent,
        judgingRule.selectedOptions[0].textContent,
        document.querySelector('[data-i18n="smoothVoiceLeading"]').textContent,
        chordInversion.textContent,
      ]),
      [
        'drop2',
        'any',
        true,
        true,
        LANGS.ja.drop2,
        LANGS.ja.judgeAnyVoicing,
        LANGS.ja.smoothVoiceLeading,
        `${LANGS.ja.drop2} · ${LANGS.ja.rootPos}`,
      ],
    );
    const stale = await env.open({ storage: { 'kv-voicing-type': 'quartal', 'kv-judging': 'x' } });
    assert.deepEqual(
      await stale.evaluate(() => [
        voicingType.value,
        judgingRule.value,
        chordInversion.textContent,
      ]),
      ['close', 'exact', 'Root Position'],
    );
  });
});
