// Forms played in time on a fake clock: the metronome's worker and the audio clock are stood
// in for by the page's own timers, which page.clock moves on. Screenshots of the lead sheet go
// to test-results/forms-*.png.

import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { ARTIFACTS_DIR, setUpBrowser, textOf } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

/**
 * Init script: the metronome's worker ticks on the page's timers, the audio clock is the page's
 * clock, and window.__log records the chord name, the bar label and every form-run event with
 * the audio time they came at.
 */
function timedPage() {
  const now = () => performance.now() / 1000;
  window.__log = [];
  window.Worker = class {
    postMessage(message) {
      clearInterval(this.timer);
      if (message === 'start') this.timer = setInterval(() => this.onmessage({ data: 'tick' }), 25);
    }
  };
  const param = () => ({ value: 0, exponentialRampToValueAtTime() {} });
  window.AudioContext = class {
    state = 'running';
    destination = {};
    get currentTime() {
      return now();
    }
    createGain() {
      return { gain: param(), connect() {} };
    }
    createOscillator() {
      return { frequency: param(), connect() {}, start() {}, stop() {} };
    }
    resume() {
      return Promise.resolve();
    }
  };
  addEventListener('DOMContentLoaded', () => {
    for (const id of ['chordName', 'barLabel', 'leadSheetKey']) {
      new MutationObserver(() =>
        window.__log.push([id, document.getElementById(id).textContent, now()]),
      ).observe(document.getElementById(id), {
        childList: true,
        characterData: true,
        subtree: true,
      });
    }
  });
}

async function openTimed({ storage, viewport } = {}) {
  const page = await env.open({
    initScript: timedPage,
    storage,
    viewport,
    beforeLoad: async (p) => {
      await p.clock.install({ time: 0 });
      await p.clock.pauseAt(10_000);
    },
  });
  await page.evaluate(async () => {
    const { onFormPass } = await import('/session/form-pass-events.js');
    const now = () => performance.now() / 1000;
    const record =
      (name) =>
      ({ formId, key, index, complete, time }) =>
        window.__log.push([
          name,
          [formId, key, index, complete].filter((v) => v !== undefined).join(' '),
          time ?? now(),
        ]);
    onFormPass({
      passStarted: record('passStarted'),
      chordAtDownbeat: record('chordAtDownbeat'),
      passEnded: record('passEnded'),
    });
  });
  return page;
}

async function chooseForm(page, mode, { key = 'C', order = 'random', bpm = 120 } = {}) {
  await page.$eval('#iiViKey', (select, value) => (select.value = value), key);
  await page.selectOption('#modeSelect', mode);
  await page.selectOption('#keyOrder', order);
  await page.$eval(
    '#bpmSlider',
    (slider, value) => {
      slider.value = String(value);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    bpm,
  );
}

/** Starts the metronome, the log emptied, and answers the audio time of its first click. */
async function startMetronome(page) {
  await page.evaluate(() => window.__log.splice(0));
  const first = await page.evaluate(() => performance.now() / 1000 + 0.05);
  await page.evaluate(() => toggleMetronome());
  return first;
}

/** The log from `first` on, each entry as [what, text, beat number since the first click]. */
async function beatsLog(page, first, beat) {
  const log = await page.evaluate(() => window.__log.splice(0));
  return log.map(([id, text, time]) => [
    id,
    text,
    Math.round(((time - first) / beat) * 100) / 100 || 0,
  ]);
}

// The entries of one kind, each text once where it is written again unchanged.
const only = (log, id) =>
  log
    .filter(([what]) => what === id)
    .map(([, text, at]) => [text, at])
    .filter(([text], index, entries) => index === 0 || entries[index - 1][0] !== text);

test('the jazz blues in F: a bar of count-in, then bar by bar, two-chord bars changing at beat 3', async () => {
  const page = await openTimed();
  await chooseForm(page, 'jazzBlues', { key: 'F' });
  assert.equal(await textOf(page, 'chordName'), 'F7');
  assert.equal(await page.isChecked('#countIn'), true, 'count-in on at first start');
  const first = await startMetronome(page);
  // Four beats of count-in, a pass of 48 beats at 0.5 s, and the first beat of the next pass.
  await page.clock.runFor(50 + (4 + 48) * 500 + 100);
  const log = await beatsLog(page, first, 0.5);

  assert.deepEqual(only(log, 'barLabel').slice(0, 6), [
    // Shown from the press, 0.05 s before the first click.
    ['Count-in 1/4', -0.1],
    ['Count-in 2/4', 1],
    ['Count-in 3/4', 2],
    ['Count-in 4/4', 3],
    ['Bar 1/12', 4],
    ['Bar 2/12', 8],
  ]);
  assert.deepEqual(only(log, 'chordName'), [
    ['B♭7', 8],
    ['F7', 12],
    ['Cmin7', 16],
    ['F7', 18],
    ['B♭7', 20],
    ['Bdim7', 24],
    ['F7', 28],
    ['D7', 32],
    ['Gmin7', 36],
    ['C7', 40],
    ['F7', 44],
    ['D7', 46],
    ['Gmin7', 48],
    ['C7', 50],
    // The next pass, in the same key: the starting key says F.
    ['F7', 52],
  ]);
  const runs = log.filter(
    ([what]) => what !== 'chordName' && what !== 'barLabel' && what !== 'leadSheetKey',
  );
  assert.deepEqual(runs.slice(0, 3), [
    ['passStarted', 'jazzBlues F', 4],
    ['chordAtDownbeat', 'jazzBlues F 0', 4],
    ['chordAtDownbeat', 'jazzBlues F 1', 8],
  ]);
  assert.deepEqual(runs.slice(-4), [
    ['chordAtDownbeat', 'jazzBlues F 14', 50],
    ['passEnded', 'jazzBlues F true', 52],
    ['passStarted', 'jazzBlues F', 52],
    ['chordAtDownbeat', 'jazzBlues F 0', 52],
  ]);
  assert.equal(runs.filter(([what]) => what === 'chordAtDownbeat').length, 16);

  // Stopping breaks the pass off; starting again counts in again and plays from the top.
  await page.evaluate(() => toggleMetronome());
  assert.deepEqual(
    (await beatsLog(page, first, 0.5))
      .filter(([what]) => what === 'passEnded')
      .map(([, text]) => text),
    ['jazzBlues F false'],
  );
  assert.deepEqual(page.consoleErrors, []);
});

test('without count-in the first click is the first chord; the lead sheet follows bar and chord', async () => {
  const page = await openTimed({ storage: { 'kv-count-in': 'off' } });
  assert.equal(await page.isChecked('#countIn'), false);
  await chooseForm(page, 'jazzBlues', { key: 'C' });
  const bar = () =>
    page.$$eval('#leadSheetBars .lead-bar', (bars) => [
      bars.findIndex((b) => b.classList.contains('current')),
      bars.length,
      bars[3].textContent,
    ]);
  assert.deepEqual(await bar(), [0, 12, 'Gmin7C7']);
  assert.equal(await textOf(page, 'nextChord'), 'next: F7');
  assert.equal(await textOf(page, 'leadSheetKey'), 'Key: C');
  const first = await startMetronome(page);
  // Into the second half of bar 4 (beats 14 and 15 of the pass).
  await page.clock.runFor(50 + 14 * 500 + 100);
  assert.deepEqual(await bar(), [3, 12, 'Gmin7C7']);
  assert.equal(await textOf(page, 'chordName'), 'C7');
  assert.equal(await textOf(page, 'nextChord'), 'next: F7');
  const log = await beatsLog(page, first, 0.5);
  assert.deepEqual(only(log, 'passStarted'), [['jazzBlues C', 0]]);
  assert.deepEqual(only(log, 'chordName'), [
    ['F7', 4],
    ['C7', 8],
    ['Gmin7', 12],
    ['C7', 14],
  ]);

  // Back to random chords while running: the bars per chord take over again (two at start),
  // and the pass is broken off.
  await page.selectOption('#modeSelect', 'random');
  await page.clock.runFor(2 * 2000);
  const after = await beatsLog(page, first, 0.5);
  assert.deepEqual(
    after.filter(([what]) => what.startsWith('pass')).map(([what, text]) => [what, text]),
    [['passEnded', 'jazzBlues C false']],
  );
  // Downbeats at beats 16 and 20: the second brings a new chord.
  assert.deepEqual(
    only(after, 'barLabel').map(([text]) => text),
    ['Bar 2/2', 'Bar 1/2'],
  );
  assert.equal(only(after, 'chordName').length, 1);
  assert.equal(await page.isHidden('#leadSheet'), true);
});

test('key orders move the key after each pass; a key picked mid-pass is the next pass’s', async () => {
  const page = await openTimed({ storage: { 'kv-count-in': 'off' } });
  await chooseForm(page, 'iiVICycle', { key: 'C', order: 'fourths', bpm: 200 });
  const first = await startMetronome(page);
  // Three passes of 16 beats at 0.3 s.
  await page.clock.runFor(50 + 48 * 300 + 100);
  const log = await beatsLog(page, first, 0.3);
  assert.deepEqual(
    only(log, 'chordName').map(([name]) => name),
    ['G7', 'CMaj7', 'Gmin7', 'C7', 'FMaj7', 'Cmin7', 'F7', 'B♭Maj7', 'Fmin7'],
  );
  assert.deepEqual(only(log, 'passStarted'), [
    ['iiVICycle C', 0],
    ['iiVICycle F', 16],
    ['iiVICycle Bb', 32],
    ['iiVICycle Eb', 48],
  ]);
  await page.evaluate(() => toggleMetronome());

  // By hand, chromatic down from the key on screen (E♭), with D♭ picked during the pass.
  await page.selectOption('#keyOrder', 'chromaticDown');
  await page.evaluate(() => document.activeElement.blur());
  const pressSpace = async (times) => {
    for (let i = 0; i < times; i += 1) await page.keyboard.press('Space');
    return textOf(page, 'leadSheetKey');
  };
  // The cycle holds three chords, its tonic two bars long: the pass in E♭ ends on E♭Maj7.
  assert.equal(await pressSpace(2), 'Key: E♭');
  assert.equal(await textOf(page, 'chordName'), 'E♭Maj7');
  assert.equal(await textOf(page, 'nextChord'), 'next: Emin7');
  await page.selectOption('#iiViKey', 'Db');
  assert.equal(await textOf(page, 'nextChord'), 'next: E♭min7');
  await page.evaluate(() => document.activeElement.blur());
  assert.equal(await pressSpace(1), 'Key: D♭');
  assert.equal(await pressSpace(3), 'Key: C');
  // The order is kept for the next start.
  assert.equal(await page.evaluate(() => localStorage.getItem('kv-key-order')), 'chromaticDown');
});

test('T tapped four times sets the tempo; not while typing; the keys help lists it', async () => {
  const page = await openTimed();
  for (let tap = 0; tap < 4; tap += 1) {
    if (tap) await page.clock.runFor(400);
    await page.keyboard.press('t');
  }
  assert.equal(await textOf(page, 'bpmDisplay'), '150');
  assert.equal(await page.inputValue('#bpmSlider'), '150');
  assert.equal(await textOf(page, 'announcer'), 'Tempo 150');

  await page.selectOption('#modeSelect', 'my-add');
  await page.focus('#myProgName');
  for (let tap = 0; tap < 4; tap += 1) {
    await page.clock.runFor(1000);
    await page.keyboard.press('t');
  }
  assert.equal(await page.inputValue('#myProgName'), 'tttt');
  assert.equal(await textOf(page, 'bpmDisplay'), '150');

  await page.evaluate(() => showKeysHelp());
  const keys = await page.$$eval('.keys-help-list dt', (terms) => terms.map((t) => t.textContent));
  assert.ok(keys.includes('T'));
  assert.equal(
    await page.$eval('dd[data-i18n="keyTapTempo"]', (d) => d.textContent),
    'Tap four times to set the tempo',
  );
});

test('the lead sheet fits at 900 × 600 and at 1920 × 1080, rhythm changes moving by line', async () => {
  await mkdir(ARTIFACTS_DIR, { recursive: true });
  for (const [width, height, lines] of [
    [900, 600, 2],
    [1920, 1080, 4],
  ]) {
    const page = await openTimed({
      viewport: { width, height },
      storage: { 'kv-count-in': 'off' },
    });
    await chooseForm(page, 'rhythmChanges', { key: 'Bb' });
    await page.evaluate(() => document.activeElement.blur());
    // Into the bridge: bar 17, the 32nd chord (the A sections hold 16 and 15).
    for (let i = 0; i < 31; i += 1) await page.keyboard.press('Space');
    const layout = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const area = document.querySelector('.score-area');
      const strip = box(document.getElementById('leadSheetBars'));
      const current = box(document.querySelector('.lead-bar.current'));
      return {
        chord: document.getElementById('chordName').textContent,
        currentBar: [...document.querySelectorAll('.lead-bar')].findIndex((b) =>
          b.classList.contains('current'),
        ),
        fits: area.scrollHeight <= area.clientHeight && area.scrollWidth <= area.clientWidth,
        currentShown: current.top >= strip.top - 0.5 && current.bottom <= strip.bottom + 0.5,
        linesShown: Math.round(strip.height / document.querySelector('.lead-line').offsetHeight),
        aboveStaff:
          box(document.getElementById('leadSheet')).bottom <=
          box(document.getElementById('output')).top,
        nextShown: box(document.getElementById('nextChord')).right <= box(area).right,
        staffWidth: box(document.getElementById('output')).width,
      };
    });
    assert.equal(layout.chord, 'D7', `${width}`);
    assert.equal(layout.currentBar, 16, `${width}`);
    assert.ok(layout.fits, `${width} × ${height}: the score area does not scroll`);
    assert.ok(layout.currentShown, `${width}: the current bar is in view`);
    assert.ok(layout.aboveStaff && layout.nextShown, `${width}`);
    assert.ok(Math.abs(layout.linesShown - lines) <= 0.5, `${width}: ${layout.linesShown} lines`);
    assert.ok(layout.staffWidth >= 220, `${width}: the staff keeps its room`);
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, `forms-${width}x${height}.png`) });
  }
});

test('forms, key order and count-in are reachable from the keyboard at 900 × 600', async () => {
  const page = await openTimed({ viewport: { width: 900, height: 600 } });
  await page.focus('#modeSelect');
  const formEntries = await page.$$eval('#formsGroup option', (options) =>
    options.map((o) => o.textContent),
  );
  assert.deepEqual(formEntries, [
    '12-Bar Jazz Blues',
    'Minor Blues',
    'Bird Blues',
    'Rhythm Changes (AABA)',
    'ii–V–I Cycle',
  ]);
  await page.selectOption('#modeSelect', 'minorBlues');
  const reached = [];
  for (let i = 0; i < 40 && reached.length < 3; i += 1) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => document.activeElement.id);
    if (['iiViKey', 'keyOrder', 'countIn'].includes(id) && !reached.includes(id)) reached.push(id);
  }
  assert.deepEqual(reached, ['iiViKey', 'keyOrder', 'countIn']);
  await page.keyboard.press('Space');
  assert.equal(await page.isChecked('#countIn'), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('kv-count-in')), 'off');

  await page.evaluate(() => setLang('ja'));
  assert.equal(await page.$eval('#formsGroup', (group) => group.label), 'フォーム');
  assert.match(await textOf(page, 'leadSheetKey'), /^キー: [A-G]/);
});

test('an own progression written in bars plays in its rhythm; one without bar lines as before', async () => {
  const page = await openTimed({ storage: { 'kv-count-in': 'off' } });
  const save = async (name, chords) => {
    await page.selectOption('#modeSelect', 'my-add');
    await page.fill('#myProgName', name);
    await page.fill('#myProgChords', chords);
    await page.click('#myProgSave');
  };
  const bars = () =>
    page.$$eval('#leadSheetBars .lead-bar:not(.empty)', (all) => all.map((b) => b.textContent));
  await page.$eval('#iiViKey', (select) => (select.value = 'C'));
  await save('Plain', 'iimin7 V7 IMaj7');
  // Bars per chord (2 at start): each chord, then its held bar.
  assert.deepEqual(await bars(), ['Dmin7', 'Dmin7', 'G7', 'G7', 'CMaj7', 'CMaj7']);
  await save('Barred', '| iimin7 V7 | IMaj7 |');
  assert.deepEqual(await bars(), ['Dmin7G7', 'CMaj7']);
  const first = await startMetronome(page);
  await page.clock.runFor(50 + 8 * 500 + 100);
  const log = await beatsLog(page, first, 0.5);
  assert.deepEqual(only(log, 'chordName'), [
    ['G7', 2],
    ['CMaj7', 4],
    ['Dmin7', 8],
  ]);
  assert.deepEqual(
    log.filter(([what]) => what.startsWith('pass')),
    [
      ['passStarted', 'my-2 C', 0],
      ['passEnded', 'my-2 C true', 8],
      ['passStarted', 'my-2 C', 8],
    ],
  );
  assert.equal(
    await page.evaluate(() => JSON.parse(localStorage.getItem('kv-my-progressions')).version),
    1,
  );
});

test('in the Quiz, keys struck in the half beat before a downbeat answer the chord coming', async () => {
  const page = await openTimed();
  await chooseForm(page, 'jazzBlues', { key: 'C', order: 'fixed' });
  await page.selectOption('#judgingRule', 'any');
  await page.evaluate(() => setCheckMode('check'));
  const first = await startMetronome(page);
  const until = async (seconds) => {
    const now = await page.evaluate(() => performance.now() / 1000);
    await page.clock.runFor(Math.round((first + seconds - now) * 1000));
  };
  const keys = (status, notes) =>
    page.evaluate(
      async ([status, notes]) => {
        const { handleMidiMessage } = await import('/session/midi-message.js');
        for (const note of notes) handleMidiMessage([status, note, status === 0x90 ? 90 : 0]);
      },
      [status, notes],
    );
  const verdict = () => textOf(page, 'checkResult');
  const C7 = [48, 52, 55, 58];
  const F7 = [53, 57, 60, 63];

  // After the count-in the first C7 comes at 2.0 s, F7 at 4.0 s and C7 again at 6.0 s.
  await until(1.9);
  await keys(0x90, C7);
  await until(1.99);
  assert.equal(await verdict(), '', 'not judged against the chord going');
  await until(2.2);
  assert.match(await verdict(), /Correct!.*early 100 ms/);

  await keys(0x80, C7);
  await until(3.85);
  await keys(0x90, F7);
  await until(3.99);
  assert.doesNotMatch(await verdict(), /Try again/, 'F7 played early is no wrong C7');
  await until(4.2);
  assert.match(await verdict(), /Correct!.*early 150 ms/);
  assert.equal(await textOf(page, 'chordName'), 'F7');

  // A whole beat ahead is too early: a wrong F7, and nothing carried over to the C7.
  await keys(0x80, F7);
  await until(5.5);
  await keys(0x90, C7);
  await until(5.7);
  assert.match(await verdict(), /Try again/);
  await until(6.2);
  assert.equal(await textOf(page, 'chordName'), 'C7');
  assert.equal(await verdict(), '');
});
