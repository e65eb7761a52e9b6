import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setUpBrowser, textOf } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

/**
 * Init script: an AudioContext stand-in whose clock follows the page's own clock and
 * which records every click (oscillator start and stop, frequency, gain set-up), plus a
 * log of what the bar label and chord name showed at which audio time. With
 * `{ outsideGesture: true }` it behaves as an engine does with a context created outside a
 * user gesture: suspended, its clock standing at 0 until resume() lets it run (20 ms later);
 * window.__contexts records each construction and resume.
 */
function recordingAudio({ outsideGesture = false } = {}) {
  const origin = performance.now();
  let clockStart = outsideGesture ? null : origin;
  const now = () => (clockStart === null ? 0 : (performance.now() - clockStart) / 1000);
  window.__audioNow = now;
  window.__clicks = [];
  window.__log = [];
  window.__contexts = [];
  class Param {
    constructor(owner, name) {
      this.owner = owner;
      this.name = name;
      this.events = [];
    }
    set value(v) {
      this.owner[this.name] = v;
    }
    exponentialRampToValueAtTime(value, time) {
      this.events.push(['ramp', value, time]);
    }
  }
  window.AudioContext = class {
    constructor() {
      this.state = outsideGesture ? 'suspended' : 'running';
      this.destination = { kind: 'destination' };
      window.__contexts.push({ chordShown: !!document.querySelector('#output svg'), resumes: 0 });
    }
    get currentTime() {
      return now();
    }
    createGain() {
      const node = { connect: (to) => (node.to = to) };
      node.gain = new Param(node, 'gainValue');
      return node;
    }
    createOscillator() {
      const click = {};
      const node = {
        connect: (to) => (click.gain = to),
        frequency: new Param(click, 'frequency'),
        start: (t) => {
          click.start = t;
          click.gainValue = click.gain.gainValue;
          click.ramp = click.gain.gain.events;
          click.toOutput = click.gain.to?.kind === 'destination';
          window.__clicks.push(click);
        },
        stop: (t) => (click.stop = t),
      };
      return node;
    }
    resume() {
      window.__contexts.at(-1).resumes += 1;
      return new Promise((resolve) =>
        setTimeout(() => {
          this.state = 'running';
          clockStart = performance.now();
          resolve();
        }, 20),
      );
    }
  };
  addEventListener('DOMContentLoaded', () => {
    for (const id of ['barLabel', 'chordName']) {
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

const clicks = (page) =>
  page.evaluate(() =>
    window.__clicks.map(({ gain, ...click }) => ({
      ...click,
      ramp: click.ramp.map((e) => [...e]),
    })),
  );
const waitForClicks = (page, n) =>
  page.waitForFunction((count) => window.__clicks.length >= count, n, { timeout: 20000 });
const setSlider = (page, id, value) =>
  page.$eval(
    `#${id}`,
    (slider, v) => {
      slider.value = String(v);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    value,
  );

test('clicks are 60/BPM apart on the audio clock; downbeats high and louder; the view follows', async () => {
  const page = await env.open({ initScript: recordingAudio });
  await setSlider(page, 'bpmSlider', 200);
  assert.equal(await textOf(page, 'bpmDisplay'), '200');
  // The press happens between these two readings of the audio clock; the view is read in
  // the same task, before the first click can sound.
  const [pressedAfter, pressedBefore, view] = await page.evaluate(() => {
    const clock = new AudioContext();
    const before = clock.currentTime;
    toggleMetronome();
    const shown = [
      playBtn.textContent,
      playBtn.className,
      document.querySelector('.beat-bar').className,
      barProgress.className,
      barLabel.textContent,
    ];
    return [before, clock.currentTime, shown];
  });
  assert.deepEqual(view, [
    '⏸\uFE0E',
    'btn-play playing',
    'beat-bar visible',
    'bar-progress visible',
    'Bar 1/2',
  ]);
  await waitForClicks(page, 10);
  const recorded = await clicks(page);
  const first = recorded[0].start;
  assert.ok(
    first >= pressedAfter + 0.05 && first <= pressedBefore + 0.05,
    'first click 0.05 s after the press',
  );
  recorded.forEach((click, n) => {
    assert.ok(Math.abs(click.start - (first + n * 0.3)) < 1e-9, `click ${n} on time`);
    assert.ok(Math.abs(click.stop - (click.start + 0.06)) < 1e-9);
    const downbeat = n % 4 === 0;
    assert.equal(click.frequency, downbeat ? 1000 : 700);
    assert.equal(click.gainValue, downbeat ? 0.15 : 0.075, 'volume 50');
    assert.deepEqual(click.ramp, [['ramp', 0.001, click.start + 0.06]]);
    assert.equal(click.toOutput, true);
  });

  // Two bars per chord: the first click already counts, the chord changes at the 2nd downbeat.
  await page.waitForFunction(
    () => window.__log.filter(([id]) => id === 'chordName').length >= 2,
    null,
    { timeout: 20000 },
  );
  const log = await page.evaluate(() => window.__log);
  const labels = log.filter(([id]) => id === 'barLabel');
  assert.deepEqual(
    labels.slice(0, 4).map(([, text]) => text),
    ['Bar 1/2', 'Bar 2/2', 'Bar 1/2', 'Bar 2/2'],
  );
  const chordChanges = log.filter(([id]) => id === 'chordName').map(([, , time]) => time);
  for (const [index, downbeat] of [
    [0, 4],
    [1, 12],
  ]) {
    const due = first + downbeat * 0.3;
    // Never early, and before the following downbeat (one bar later) even on a loaded machine.
    assert.ok(
      chordChanges[index] >= due - 0.001 && chordChanges[index] < due + 1.2,
      `change ${index} at click ${downbeat}`,
    );
  }

  // Read in the stopping task: a click already scheduled may still light its dot afterwards.
  const stopped = await page.evaluate(() => {
    toggleMetronome();
    return [
      playBtn.textContent,
      playBtn.className,
      document.querySelector('.beat-bar').className,
      barProgress.className,
      document.querySelectorAll('.beat-dot.active').length,
    ];
  });
  assert.deepEqual(stopped, ['▶\uFE0E', 'btn-play', 'beat-bar', 'bar-progress', 0]);
  await page.waitForTimeout(300);
  const afterStop = (await clicks(page)).length;
  await page.waitForTimeout(500);
  assert.equal((await clicks(page)).length, afterStop, 'no clicks after stopping');
});

test('the audio context is made suspended after the first chord and the press resumes it', async () => {
  const page = await env.open({ initScript: recordingAudio, initArg: { outsideGesture: true } });
  await page.waitForFunction(() => window.__contexts.length === 1);
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.deepEqual(await page.evaluate(() => window.__contexts), [
    { chordShown: true, resumes: 0 },
  ]);
  await page.click('#playBtn');
  await waitForClicks(page, 2);
  assert.deepEqual(await page.evaluate(() => window.__contexts), [
    { chordShown: true, resumes: 1 },
  ]);
  // The clock stood at 0 at the press: the first click comes 0.05 s after it once it runs.
  const [first, second] = await clicks(page);
  assert.equal(first.start, 0.05);
  assert.ok(Math.abs(second.start - (0.05 + 0.5)) < 1e-9, 'the beat after it at 120 BPM');
});

test('the play button held down starts the audio output, and the metronome starts at its release', async () => {
  const page = await env.open({ initScript: recordingAudio, initArg: { outsideGesture: true } });
  await page.waitForFunction(() => window.__contexts.length === 1);
  const box = await page.locator('#playBtn').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(150);
  const held = await page.evaluate(() => ({
    clicks: window.__clicks.length,
    playing: playBtn.classList.contains('playing'),
  }));
  assert.deepEqual(held, { clicks: 0, playing: false }, 'nothing starts before the release');
  await page.mouse.up();
  const releasedAt = await page.evaluate(() => window.__audioNow());
  await waitForClicks(page, 1);
  assert.deepEqual(await page.evaluate(() => window.__contexts[0]), {
    chordShown: true,
    resumes: 1,
  });
  // The clock ran while the button was held: the first click is 0.05 s after the release on it.
  const [first] = await clicks(page);
  assert.ok(
    first.start > 0.1,
    `the clock was running at the release (first click at ${first.start} s)`,
  );
  assert.ok(
    first.start <= releasedAt + 0.05 + 1e-9,
    `${first.start} s, released at ${releasedAt} s`,
  );
});

test('tempo and volume apply from the next click scheduled', async () => {
  const page = await env.open({ initScript: recordingAudio });
  await setSlider(page, 'bpmSlider', 200);
  await setSlider(page, 'volSlider', 0);
  await page.click('#playBtn');
  await waitForClicks(page, 3);
  await setSlider(page, 'bpmSlider', 150);
  await setSlider(page, 'volSlider', 100);
  const changedAt = (await clicks(page)).length;
  await waitForClicks(page, changedAt + 3);
  await page.click('#playBtn');
  const recorded = await clicks(page);
  assert.equal(recorded[0].gainValue, 0, 'silent at volume 0');
  assert.equal(recorded.at(-1).gainValue > 0, true, 'audible at volume 100');
  const gaps = recorded.slice(1).map((c, n) => +(c.start - recorded[n].start).toFixed(6));
  assert.equal(gaps[0], 0.3);
  assert.equal(gaps.at(-1), 0.4);
  assert.deepEqual(
    gaps.filter((g) => g !== 0.3 && g !== 0.4),
    [],
    'no irregular gap',
  );
});

test('bars per chord: label, dots and the moment of the change', async () => {
  const page = await env.open({ initScript: recordingAudio });
  await page.click('.bar-btn[data-bars="8"]');
  const dots = () =>
    page.$$eval('#barDots .bar-dot', (all) =>
      all.map((d) => d.className.replace('bar-dot', '').trim()),
    );
  assert.deepEqual(await page.$$eval('.bar-btn.active', (b) => b.map((x) => x.dataset.bars)), [
    '8',
  ]);
  assert.equal(await textOf(page, 'barLabel'), 'Bar 1/8');
  assert.deepEqual(await dots(), ['current', '', '', '', '', '', '', '']);

  await setSlider(page, 'bpmSlider', 200);
  await page.click('#playBtn');
  // Label and dots read together, in the task that sees Bar 4/8.
  const atBarFour = await page.waitForFunction(
    () =>
      barLabel.textContent === 'Bar 4/8' &&
      [...barDots.children].map((d) => d.className.replace('bar-dot', '').trim()),
    null,
    { timeout: 20000 },
  );
  assert.deepEqual(await atBarFour.jsonValue(), [
    'filled',
    'filled',
    'filled',
    'current',
    '',
    '',
    '',
    '',
  ]);

  // One bar per chord while running: Bar 1/1 at once, and every downbeat brings a chord.
  await page.click('.bar-btn[data-bars="1"]');
  assert.equal(await textOf(page, 'barLabel'), 'Bar 1/1');
  await page.evaluate(() => (window.__log.length = 0));
  await page.waitForFunction(
    () => window.__log.filter(([id]) => id === 'chordName').length >= 2,
    null,
    { timeout: 20000 },
  );
  assert.deepEqual(
    [
      ...new Set(
        await page.evaluate(() =>
          window.__log.filter(([id]) => id === 'barLabel').map(([, t]) => t),
        ),
      ),
    ],
    ['Bar 1/1'],
  );
  await page.click('#playBtn');
});

test('an advance with an empty filter group shows nothing new but still restarts the bar count', async () => {
  const page = await env.open({ initScript: recordingAudio });
  await page.evaluate(() => clearAllChips('keys'));
  await setSlider(page, 'bpmSlider', 200);
  await page.click('#playBtn');
  await waitForClicks(page, 10); // three downbeats
  await page.waitForTimeout(100);
  await page.click('#playBtn');
  const log = await page.evaluate(() => window.__log);
  assert.deepEqual(
    log.filter(([id]) => id === 'chordName'),
    [],
  );
  assert.deepEqual(
    log
      .filter(([id]) => id === 'barLabel')
      .map(([, text]) => text)
      .slice(0, 4),
    ['Bar 1/2', 'Bar 2/2', 'Bar 1/2', 'Bar 2/2'],
  );
});
