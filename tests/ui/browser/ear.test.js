// Hearing the chord on the sampled piano, "Symbol only", the marks of what was wrong on the
// live staff, and the timing of a chord against the metronome's downbeat.
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { blurFocus, setUpBrowser } from './harness.js';

const PIANO_DIR = fileURLToPath(new URL('../../../build/vendor/piano/', import.meta.url));

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

/**
 * Init script: Web MIDI with one keyboard, and an AudioContext stand-in on the page's clock
 * that records every buffer source started (its buffer, rate, start and stop) and every
 * gain change. A "decoded" buffer is the size of the bytes it was decoded from.
 */
function recordingPiano(names) {
  const origin = performance.now();
  const now = () => (performance.now() - origin) / 1000;
  window.__sources = [];
  window.__decoded = 0;
  class Param {
    constructor(value) {
      this.value = value;
      this.events = [];
    }
    setTargetAtTime(target, time, constant) {
      this.events.push(['target', target, time, constant]);
    }
    cancelScheduledValues(time) {
      this.events.push(['cancel', time]);
    }
    exponentialRampToValueAtTime(value, time) {
      this.events.push(['ramp', value, time]);
    }
  }
  const node = (extra) => ({
    connect(to) {
      this.to = to;
    },
    ...extra,
  });
  window.AudioContext = class {
    constructor() {
      this.state = 'running';
      this.destination = { kind: 'destination' };
      window.__context = this;
    }
    get currentTime() {
      return now();
    }
    createGain() {
      return node({ gain: new Param(1) });
    }
    createOscillator() {
      return node({
        frequency: new Param(0),
        start(time) {
          window.__firstClick ??= time;
        },
        stop() {},
      });
    }
    createBufferSource() {
      const source = node({
        playbackRate: new Param(1),
        start(time) {
          this.startTime = time;
          window.__sources.push(this);
        },
        stop(time) {
          this.stopTime = time;
        },
      });
      return source;
    }
    decodeAudioData(bytes) {
      window.__decoded += 1;
      return Promise.resolve({ bytes: bytes.byteLength });
    }
    resume() {}
  };
  const inputs = new Map([['in', { id: 'in', name: names[0], onmidimessage: null }]]);
  window.__send = (...messages) => {
    for (const bytes of messages) inputs.get('in').onmidimessage({ data: Uint8Array.from(bytes) });
  };
  // A message stamped as arrived at `audioTime` on the stand-in's audio clock.
  window.__sendStamped = (audioTime, bytes) =>
    inputs
      .get('in')
      .onmidimessage({ data: Uint8Array.from(bytes), timeStamp: origin + audioTime * 1000 });
  Navigator.prototype.requestMIDIAccess = () => Promise.resolve({ inputs, onstatechange: null });
}

const sources = (page) =>
  page.evaluate(() =>
    window.__sources.map((s) => ({
      bytes: s.buffer.bytes,
      rate: s.playbackRate.value,
      start: s.startTime,
      stop: s.stopTime,
      level: s.to.gain.value,
      fades: s.to.gain.events.map((e) => [...e]),
      toPiano: s.to.to.to.kind === 'destination',
    })),
  );

const sampleBytes = (note) => statSync(path.join(PIANO_DIR, `${note}.ogg`)).size;

describe('hearing the chord', () => {
  test('H plays the voicing from the nearest samples: the bass, then the upper notes together', async () => {
    const page = await env.open({ initScript: recordingPiano, initArg: ['Keys'] });
    await page.evaluate(() => renderChord('D', 'min7', 0));
    await page.keyboard.press('h');
    await page.waitForFunction(() => window.__sources.length === 5);
    const played = await sources(page);
    // Dm7 as written: bass D3 (50), then D4 F4 A4 C5 from 62.
    const expected = [
      [50, 51, -1],
      [62, 63, -1],
      [65, 66, -1],
      [69, 69, 0],
      [72, 72, 0],
    ];
    played.forEach((source, i) => {
      const [note, sample, semitones] = expected[i];
      assert.equal(source.bytes, sampleBytes(sample), `note ${note} from sample ${sample}`);
      assert.ok(Math.abs(source.rate - 2 ** (semitones / 12)) < 1e-12, `note ${note} rate`);
      assert.equal(source.toPiano, true);
      assert.ok(
        Math.abs(source.start - (played[0].start + (i === 0 ? 0 : 0.35))) < 1e-9,
        `note ${note} time`,
      );
    });
    assert.equal(await page.evaluate(() => window.__decoded), 5, 'each sample decoded once');

    // The speaker button plays it again from the decoded samples, and the first chord
    // makes way with a short fade instead of a cut.
    await page.click('#hearBtn');
    await page.waitForFunction(() => window.__sources.length === 10);
    const [first, again] = [(await sources(page)).slice(0, 5), (await sources(page)).slice(5)];
    assert.equal(await page.evaluate(() => window.__decoded), 5);
    for (const source of first) {
      const [, target, time] = source.fades.at(-1);
      assert.equal(target, 0);
      assert.ok(Math.abs(time - again[0].start) < 1e-9, 'fades from the new chord on');
      assert.ok(Math.abs(source.stop - (again[0].start + 0.1)) < 1e-9, 'stops 0.1 s later');
    }
  });

  test('the volume slider sets the piano alone; the switches are off at first and stored', async () => {
    const page = await env.open({ initScript: recordingPiano, initArg: ['Keys'] });
    assert.deepEqual(
      await page.evaluate(() => [pianoVolume.value, playEachChord.checked, symbolOnly.checked]),
      ['80', false, false],
    );
    await page.keyboard.press('h');
    await page.waitForFunction(() => window.__sources.length === 5);
    await page.$eval('#pianoVolume', (slider) => {
      slider.value = '25';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal(await page.evaluate(() => window.__sources[0].to.to.gain.value), 0.25);
    assert.equal(await page.evaluate(() => volSlider.value), '50', 'the metronome keeps its own');

    // "Play each new chord": every chord shown from now on sounds.
    await page.click('#playEachChord');
    await blurFocus(page);
    await page.keyboard.press('Space');
    // Every chord has five notes or more.
    await page.waitForFunction(() => window.__sources.length >= 10);
    assert.deepEqual(await page.evaluate(() => ({ ...localStorage })), {
      'kv-piano-volume': '25',
      'kv-play-each-chord': 'on',
    });
    await page.reload();
    await page.waitForSelector('#output svg');
    assert.deepEqual(await page.evaluate(() => [pianoVolume.value, playEachChord.checked]), [
      '25',
      true,
    ]);
    // The first chord at start is not a press: no audio runs yet, so it is not played.
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.__sources.length), 0);
  });
});

// Class of the target staff's drawing and whether it can be seen.
const targetShown = (page) =>
  page.evaluate(
    () => getComputedStyle(document.querySelector('#output svg')).visibility === 'visible',
  );

describe('with the keyboard', () => {
  let page;
  before(async () => {
    page = await env.open({ initScript: recordingPiano, initArg: ['Keys'] });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
  });
  const play = (...notes) =>
    page.evaluate(
      (list) => __send(...list.map((n) => (n > 0 ? [0x90, n, 90] : [0x80, -n, 0]))),
      notes,
    );
  // The verdict comes once the keys have been still for a moment.
  const verdictShows = (text) =>
    page.waitForFunction((expected) => checkResult.textContent === expected, text);

  test('symbol only hides the target staff until a verdict or while V is held', async () => {
    await page.evaluate(() => {
      setCheckMode('check');
      renderChord('C', 'maj7', 0);
    });
    assert.equal(await targetShown(page), true);
    await page.click('#symbolOnly');
    await blurFocus(page);
    assert.equal(await targetShown(page), false);
    assert.equal(await page.evaluate(() => chordName.textContent), 'CMaj7', 'the name stays');
    await page.keyboard.down('v');
    assert.equal(await targetShown(page), true);
    await page.keyboard.up('v');
    assert.equal(await targetShown(page), false);

    await play(48, 60, 64, 67, 70);
    await verdictShows('✗Try again');
    assert.equal(await targetShown(page), true, 'revealed by "Try again"');
    await play(-48, -60, -64, -67, -70);
    assert.equal(await targetShown(page), true, 'and stays for this chord');
    await page.keyboard.press('Space');
    assert.equal(await targetShown(page), false, 'hidden again for the next chord');
    await page.click('#symbolOnly');
    await blurFocus(page);
    assert.equal(await targetShown(page), true);
  });

  // Each marked note head as its class list and written key, decoded from its position
  // (treble bottom line e/4 at y 95, bass bottom line g/2 at y 190, 5 units a step).
  const marks = () =>
    page.evaluate(() =>
      [...liveOutput.querySelectorAll('.note-missing, .note-extra')].map((group) => {
        const box = group.querySelector('path').getBBox();
        const y = box.y + box.height / 2;
        const [bottom, step] = y < 125 ? [95, 30] : [190, 18];
        const at = step + Math.round((bottom - y) / 5);
        return `${[...group.classList].filter((c) => c !== 'vf-notehead').join(' ')} ${'cdefgab'[at % 7]}/${Math.floor(at / 7)}`;
      }),
    );

  test('after "Try again" the live staff marks the missing and the extra notes until the next verdict or chord', async () => {
    await page.evaluate(() => {
      setCheckMode('check');
      renderChord('C', 'maj7', 0);
    });
    // B♭ instead of B: B is missing (b/4, where 71 sounds), B♭ extra.
    await play(48, 60, 64, 67, 70);
    await verdictShows('✗Try again');
    assert.deepEqual(await marks(), ['note-extra a/4', 'note-missing b/4']);
    const colours = await page.evaluate(() =>
      ['.note-missing', '.note-extra'].map(
        (s) => getComputedStyle(liveOutput.querySelector(`${s} path`)).fill,
      ),
    );
    assert.deepEqual(colours, ['rgb(154, 154, 154)', 'rgb(239, 68, 68)']);
    // Letting B♭ go takes it off the staff; B stays marked as missing.
    await play(-70);
    assert.deepEqual(await marks(), ['note-missing b/4']);
    await play(71);
    await verdictShows('✓Correct!');
    assert.deepEqual(await marks(), [], 'the next verdict takes them away');

    // The bass an octave too low: displaced, beside its missing note.
    await play(-48, -60, -64, -67, -71);
    await page.evaluate(() => renderChord('C', 'maj7', 0));
    await play(36, 60, 64, 67, 71);
    await verdictShows('✗Try again');
    assert.deepEqual(await marks(), ['note-extra note-displaced c/2', 'note-missing c/3']);
    assert.equal(
      await page.evaluate(() => liveOutput.querySelectorAll('.vf-stavenote').length),
      2,
      'in the chords, not beside them',
    );
    await page.keyboard.press('Space');
    assert.deepEqual(await marks(), [], 'the next chord takes them away');
  });
});

describe('timing', () => {
  test('with the metronome running, a correct chord shows its offset from its own downbeat', async () => {
    const page = await env.open({ initScript: recordingPiano, initArg: ['Keys'] });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
    // 120 BPM: a bar of 2 s; the first click, a downbeat, is recorded by the stand-in. The
    // chord on screen at the start belongs to it, and lasts 8 bars.
    await page.evaluate(() => {
      bpmSlider.value = '120';
      setBarsPerChord(8);
      setCheckMode('check');
      renderChord('C', 'maj7', 0);
      toggleMetronome();
    });
    await page.waitForFunction(
      () => window.__context.currentTime > window.__firstClick + 6.2,
      null,
      { timeout: 20000 },
    );
    // Completes CMaj7 with a note stamped `seconds` after the first downbeat (the message's
    // own time stamp, as Web MIDI gives it), answers what the page shows once the verdict
    // has come, and lets go.
    const completeAt = (seconds) =>
      page.evaluate(async (s) => {
        const log = (await import('/session/practice-log.js')).practiceRecord.answers;
        const before = log.length;
        __send([0x90, 60, 90], [0x90, 64, 90], [0x90, 67, 90], [0x90, 71, 90]);
        __sendStamped(window.__firstClick + s, [0x90, 48, 90]);
        while (log.length === before) await new Promise((resolve) => setTimeout(resolve, 10));
        const shown = [
          checkResult.querySelector('.check-text')?.textContent,
          document.getElementById('timingResult')?.textContent,
        ];
        __send(...[48, 60, 64, 67, 71].map((n) => [0x80, n, 0]));
        return shown;
      }, seconds);
    const cases = [
      [0.12, 'late 120 ms'],
      [-0.04, 'early 40 ms'],
      [0.0298, 'on the beat'],
      [-0.0298, 'on the beat'],
      [0.0312, 'late 31 ms'],
      [-0.0312, 'early 31 ms'],
      // From the chord's own downbeat, not the nearest one (at 2 s).
      [2.5, 'late 2500 ms'],
    ];
    for (const [seconds, text] of cases) {
      assert.deepEqual(
        await completeAt(seconds),
        ['Correct!', text],
        `${seconds} s after the first downbeat`,
      );
    }
    // A chord shown between downbeats belongs to the next one: before it, early; once it has
    // come, measured from it. Shown in the middle of a bar, well away from either downbeat.
    const middle = await page.evaluate(async () => {
      const inBar = () => (window.__context.currentTime - window.__firstClick) % 2;
      while (inBar() < 0.6 || inBar() > 1.2)
        await new Promise((resolve) => setTimeout(resolve, 20));
      renderChord('C', 'maj7', 0);
      return window.__context.currentTime - window.__firstClick;
    });
    const next = Math.ceil(middle / 2) * 2;
    assert.deepEqual(await completeAt(next - 0.04), ['Correct!', 'early 40 ms']);
    await page.waitForFunction(
      (s) => window.__context.currentTime > window.__firstClick + s,
      next + 0.2,
      { timeout: 20000 },
    );
    assert.deepEqual(await completeAt(next + 0.05), ['Correct!', 'late 50 ms']);
    // The record keeps each offset with its answer, the one shown.
    const recordedOffsets = () =>
      page.evaluate(async () =>
        (await import('/session/practice-log.js')).practiceRecord.answers.map(
          (a) => a.downbeatOffsetMs ?? null,
        ),
      );
    assert.deepEqual(await recordedOffsets(), [120, -40, 30, -30, 31, -31, 2500, -40, 50]);

    // A wrong chord has no timing; nor has a correct one with the metronome stopped.
    await page.evaluate(() => __send(...[48, 60, 64, 67, 70].map((n) => [0x90, n, 90])));
    await page.waitForFunction(() => checkResult.textContent === '✗Try again');
    assert.equal(await page.evaluate(() => document.getElementById('timingResult')), null);
    await page.evaluate(() => {
      __send(...[48, 60, 64, 67, 70].map((n) => [0x80, n, 0]));
      toggleMetronome();
      __send(...[48, 60, 64, 67, 71].map((n) => [0x90, n, 90]));
    });
    await page.waitForFunction(() => checkResult.textContent.startsWith('✓'));
    assert.deepEqual(
      await page.evaluate(() => [checkResult.textContent, document.getElementById('timingResult')]),
      ['✓Correct!', null],
    );
    assert.deepEqual(
      (await recordedOffsets()).slice(9),
      [null, null],
      'no offset for a wrong chord, nor without the metronome',
    );
  });

  test('"Advance on correct" with the metronome running brings the next chord on the next downbeat, for its full bars', async () => {
    const page = await env.open({ initScript: recordingPiano, initArg: ['Keys'] });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
    // 200 BPM: a bar of 1.2 s; the chord on screen at the start would stay until the 4th
    // downbeat, at 3.6 s.
    await page.evaluate(() => {
      bpmSlider.value = '200';
      setBarsPerChord(4);
      setCheckMode('check');
      renderChord('C', 'maj7', 0);
      document.getElementById('advanceOnCorrect').click();
      clearAllChips('keys');
    });
    // Only F chords come next, so the change is seen.
    await page.click('.chip[data-group="keys"][data-value="F"]');
    await page.evaluate(() => {
      // The audio-clock time of every chord shown from now on, even one with the same name.
      window.__chordTimes = [];
      new MutationObserver(() =>
        window.__chordTimes.push(window.__context.currentTime - window.__firstClick),
      ).observe(chordName, { childList: true });
      toggleMetronome();
    });
    const since = (seconds) =>
      page.waitForFunction((s) => window.__context.currentTime > window.__firstClick + s, seconds, {
        timeout: 20000,
      });
    await since(0.3);
    // When the verdict came, on the audio clock: a loaded machine may be late with it.
    const answeredAt = await page.evaluate(
      () =>
        new Promise((resolve) => {
          new MutationObserver((_, observer) => {
            if (!checkResult.querySelector('.check-text')) return;
            observer.disconnect();
            resolve(window.__context.currentTime - window.__firstClick);
          }).observe(checkResult, { childList: true });
          __send(...[48, 60, 64, 67, 71].map((n) => [0x90, n, 90]));
        }),
    );
    assert.match(await page.evaluate(() => checkResult.textContent), /^✓Correct!/);
    const downbeat = Math.ceil(answeredAt / 1.2) * 1.2;
    assert.ok(downbeat < 3.6, `answered at ${answeredAt.toFixed(3)} s, too late for this test`);
    // The next chord and the one after it.
    await page.waitForFunction(() => window.__chordTimes.length >= 2, null, { timeout: 20000 });
    const [changed, replaced] = await page.evaluate(() => window.__chordTimes);
    // On that downbeat (the page may be late to show it on a busy machine), not half a second
    // after the answer, nor on the first chord's own last downbeat at 3.6 s; then its four full
    // bars, replaced on the fourth downbeat after it.
    const within = (time, at) => time >= at - 0.05 && time < at + 1.1;
    assert.ok(
      within(changed, downbeat),
      `answered at ${answeredAt.toFixed(3)} s, the next chord came at ${changed.toFixed(3)} s, not on the downbeat at ${downbeat.toFixed(1)} s`,
    );
    assert.ok(
      within(replaced, downbeat + 4.8),
      `shown at ${changed.toFixed(3)} s, replaced at ${replaced.toFixed(3)} s, not after four bars`,
    );
    await page.evaluate(() => toggleMetronome());
  });
});
