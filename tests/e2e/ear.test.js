// The piano, the marks of a wrong chord and the timing of a chord in the real window, with
// a keyboard on a real MIDI system (the JACK server and the project's JACK sender).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { deliverChord, launchWithKeyboard } from './midi-system.js';

const PIANO_DIR = fileURLToPath(new URL('../../build/vendor/piano/', import.meta.url));
const POLL_WAIT_MS = 15000;

/** Frames in an Ogg Vorbis file: the granule position of its last page, at 48 kHz. */
function oggFrames(file) {
  const bytes = readFileSync(file);
  const last = bytes.lastIndexOf(Buffer.from('OggS'));
  return Number(bytes.readBigUInt64LE(last + 6));
}

describe('the piano and the quiz in the real window', () => {
  let system;
  let app;
  let keyboard;

  before(async () => {
    system = await launchWithKeyboard('ear-keys', POLL_WAIT_MS);
    ({ app, keyboard } = system);
  });

  after(() => system?.stop());

  const press = async (...notes) => {
    await deliverChord(app, keyboard, 0x90, notes, 100);
  };
  const release = async (...notes) => {
    await deliverChord(app, keyboard, 0x80, notes, 0);
  };
  const quizOn = (root, quality) =>
    app.execute(`setCheckMode('check'); renderChord('${root}', '${quality}', 0);`);

  test('the speaker button starts the audio, and every sample decodes at its full length', async () => {
    await app.clickElement(await app.findElement('#hearBtn'));
    const decoded = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      Promise.all([import('/session/piano.js'), import('/session/audio-context.js')])
        .then(async ([piano, audio]) => {
          const buffers = await piano.loadAllSamples();
          const context = audio.existingAudio();
          const started = context.currentTime;
          await new Promise((resolve) => setTimeout(resolve, 300));
          done({
            state: context.state,
            advanced: context.currentTime > started,
            sampleRate: context.sampleRate,
            buffers: [...buffers].map(([note, buffer]) => [note, buffer.length, buffer.numberOfChannels]),
          });
        })
        .catch((error) => done(String(error)));`);
    assert.equal(typeof decoded, 'object', String(decoded));
    assert.equal(decoded.state, 'running', 'created from a real click, the context runs');
    assert.equal(decoded.advanced, true);
    assert.equal(decoded.buffers.length, 30);
    for (const [note, length, channels] of decoded.buffers) {
      const expected =
        (oggFrames(path.join(PIANO_DIR, `${note}.ogg`)) * decoded.sampleRate) / 48000;
      assert.ok(
        Math.abs(length - expected) <= expected * 0.002 + 64,
        `sample ${note}: ${length} frames, ${expected} expected`,
      );
      assert.equal(channels, 2, `sample ${note} is stereo`);
    }
  });

  test('a wrong chord shows the missing and the extra notes on the live staff', async () => {
    await quizOn('C', 'maj7');
    await press(48, 60, 64, 67, 70);
    const marked = await app.waitFor(
      () =>
        app.execute(`return [checkResult.textContent,
          liveOutput.querySelectorAll('.note-missing').length, liveOutput.querySelectorAll('.note-extra').length];`),
      (state) => state?.[0] === '✗Try again',
    );
    assert.deepEqual(marked, ['✗Try again', 1, 1]);
    await release(48, 60, 64, 67, 70);
    await app.execute(`renderChord('C', 'maj7', 0);`);
    assert.equal(
      await app.execute(`return liveOutput.querySelectorAll('.note-missing, .note-extra').length`),
      0,
    );
  });

  test('with the metronome running, a chord completed just after a downbeat shows a late offset', async (t) => {
    // 40 BPM: a bar of 6 s; the chord on screen at the start belongs to the first downbeat.
    await app.execute(`
      bpmSlider.value = '40';
      bpmSlider.dispatchEvent(new Event('input', { bubbles: true }));
      setBarsPerChord(8);`);
    await quizOn('C', 'maj7');
    await press(60, 64, 67, 71);
    await app.clickElement(await app.findElement('#playBtn'));
    try {
      // Until the audio clock is 300 ms past the first downbeat: on a busy machine the
      // audio clock can fall behind the page's, so the page's timers would not do.
      const waited = await app.executeAsync(`
        const done = arguments[arguments.length - 1];
        Promise.all([import('/session/metronome.js'), import('/session/audio-context.js')]).then(async ([metronome, audio]) => {
          const past = () => metronome.offsetFromChordDownbeat(audio.existingAudio().currentTime);
          while (!(past() >= 300)) await new Promise((resolve) => setTimeout(resolve, 10));
          done(past());
        }, (error) => done(String(error)));`);
      await press(48);
      const shown = await app.waitFor(
        () =>
          app.execute(`return [checkResult.querySelector('.check-text')?.textContent,
          document.getElementById('timingResult')?.textContent];`),
        (state) => state?.[0] === 'Correct!',
      );
      t.diagnostic(
        `the last key sent ${waited} ms after the downbeat on the audio clock; shown: ${shown[1]}`,
      );
      const late = Number(shown[1]?.match(/^late (\d+) ms$/)?.[1]);
      // Later than the ±30 ms of "on the beat" even after the output's latency, and in the
      // first half of the bar.
      assert.ok(late > 30 && late < 3000, `late by ${shown[1]}`);

      // The record keeps the offset shown: the last row of an export has it, before the
      // voicing type.
      const exported = await app.executeAsync(`
        const done = arguments[arguments.length - 1];
        keyvaneHost.call('export_practice').then(done, (error) => done({ error: String(error) }));`);
      assert.equal(typeof exported, 'string', JSON.stringify(exported));
      const rows = readFileSync(exported, 'utf8').split('\r\n').filter(Boolean);
      assert.match(rows[0], /,downbeat_offset_ms,voicing$/);
      assert.match(rows.at(-1), new RegExp(`,C,maj7,0,random,\\d+,\\d+,true,\\d+,${late},close$`));
    } finally {
      await app.execute(`if (playBtn.classList.contains('playing')) toggleMetronome();`);
      await release(48, 60, 64, 67, 71);
    }
  });
});
