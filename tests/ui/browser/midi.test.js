// The MIDI keyboard in the page: the host path through a stand-in bridge, the Web MIDI path
// through a stand-in Web MIDI, the held notes on the live staff, and the quiz.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setUpBrowser, withoutWebMidi } from './harness.js';
import { hostStandIn, webMidiStandIn } from './midi-stand-ins.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

// What the page shows of the MIDI connection and the keys held.
const midiView = (page) =>
  page.evaluate(() => ({
    status: midiStatusText.textContent,
    dot: midiDot.classList.contains('connected'),
    live: !liveStaffWrapper.hidden,
    stacked: document.querySelector('.score-area').classList.contains('stacked'),
    held: [..._midi.currentPressedNotes].sort((a, b) => a - b),
    // The keys drawn; notes marked missing after "Try again" are not keys.
    heads: liveOutput.querySelectorAll('.vf-notehead:not(.note-missing)').length,
  }));

const verdict = (page) =>
  page.evaluate(() => ({
    classes: checkResult.className,
    text: checkResult.textContent,
    parts: [...checkResult.children].map((c) => c.className),
  }));

const NO_VERDICT = { classes: 'check-result', text: '', parts: [] };

// Opens the page on a stopped fake clock, so the poll and verdict timers run only when the
// test moves the clock on. page.consoleLines collects what the page writes to its console.
const openWith = (initScript, initArg, options = {}) =>
  env.open({
    initScript,
    initArg,
    beforeLoad: async (page) => {
      page.consoleLines = [];
      page.on('console', (message) => page.consoleLines.push(message.text()));
      await page.clock.install({ time: 0 });
      await page.clock.pauseAt(60_000);
    },
    ...options,
  });

describe('host path', () => {
  const calls = (page) => page.evaluate(() => __host.calls.splice(0));
  const setPorts = (page, ports) => page.evaluate((p) => (__host.ports = p), ports);
  const poll = (page) => page.clock.runFor(3000);

  test('polls at start and every 3000 ms: opens port 0 when one appears, closes when none is left', async () => {
    const page = await openWith(hostStandIn, {}, { storage: { 'kv-lang': 'ko' } });
    await page.waitForFunction(() => __host.calls.length === 1);
    assert.deepEqual(await calls(page), [['list_midi_ports']]);
    assert.equal((await midiView(page)).status, 'MIDI 장치 없음');

    await page.clock.runFor(2999);
    assert.deepEqual(await calls(page), []);
    await page.clock.runFor(1);
    assert.deepEqual(await calls(page), [['list_midi_ports']]);

    await setPorts(page, ['Keystation 61', 'Digital Piano']);
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports'], ['connect_midi', { portIndex: 0 }]]);
    assert.deepEqual(await midiView(page), {
      status: 'Keystation 61', dot: true, live: true, stacked: true, held: [], heads: 0,
    });

    // Connected: more or fewer ports change nothing while the one shown is there.
    await setPorts(page, ['Keystation 61']);
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports']]);

    await page.evaluate(() => __host.emit([144, 60, 100]));
    await page.evaluate(() => __host.emit([153, 64, 90]));
    assert.deepEqual((await midiView(page)).held, [60, 64]);
    assert.equal((await midiView(page)).heads, 2);

    await setPorts(page, []);
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports'], ['disconnect_midi']]);
    // In English whatever the language; the keys held went with the keyboard.
    assert.deepEqual(await midiView(page), {
      status: 'No MIDI device', dot: false, live: false, stacked: false, held: [], heads: 0,
    });
    assert.equal(await page.$eval('.score-area', (e) => getComputedStyle(e).justifyContent), 'safe center');
  });

  test('a rejected call is logged, changes nothing, and the next poll tries again', async () => {
    const page = await openWith(hostStandIn, {
      ports: ['Keystation 61'],
      failNext: { connect_midi: 'could not open JACK MIDI input port: busy' },
    });
    const lines = page.consoleLines;
    await page.waitForFunction(() => __host.calls.length === 2);
    const midiLines = () => lines.filter((line) => line.startsWith('MIDI'));
    assert.deepEqual(midiLines(), ['MIDI poll error: could not open JACK MIDI input port: busy']);
    assert.deepEqual(await midiView(page), {
      status: 'No MIDI device', dot: false, live: false, stacked: false, held: [], heads: 0,
    });

    await page.evaluate(() => (__host.failNext.list_midi_ports = 'Command list_midi_ports ended without an answer'));
    await poll(page);
    assert.equal(lines.at(-1), 'MIDI poll error: Command list_midi_ports ended without an answer');
    await poll(page);
    assert.equal((await midiView(page)).status, 'Keystation 61');

    await setPorts(page, []);
    await page.evaluate(() => (__host.failNext.disconnect_midi = 'nope'));
    await poll(page);
    assert.equal(lines.at(-1), 'MIDI poll error: nope');
    assert.equal((await midiView(page)).dot, true, 'still connected until disconnect_midi answers');
    await poll(page);
    assert.equal((await midiView(page)).status, 'No MIDI device');
  });

  test('a poll that comes while one waits on the host does nothing', async () => {
    const page = await openWith(hostStandIn, {});
    await page.waitForFunction(() => __host.calls.length === 1);
    await calls(page);
    await page.evaluate(() => {
      __host.ports = ['Keystation 61'];
      __host.holdNext.connect_midi = true;
    });
    await poll(page); // lists, then waits on connect_midi
    await poll(page);
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports'], ['connect_midi', { portIndex: 0 }]]);
    await page.evaluate(() => __host.release());
    await page.waitForFunction(() => midiStatusText.textContent === 'Keystation 61');

    // The same while closing.
    await page.evaluate(() => {
      __host.ports = [];
      __host.holdNext.disconnect_midi = true;
    });
    await poll(page);
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports'], ['disconnect_midi']]);
    await page.evaluate(() => __host.release());
    await page.waitForFunction(() => midiStatusText.textContent === 'No MIDI device');
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports']]);
  });

  test('the open keyboard unplugged while another remains: port 0 is opened again', async () => {
    const page = await openWith(hostStandIn, { ports: ['Keystation 61', 'Digital Piano'] });
    await page.waitForFunction(() => midiStatusText.textContent === 'Keystation 61');
    await calls(page);
    // Unplugging the other one changes nothing.
    await setPorts(page, ['Keystation 61']);
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports']]);
    await setPorts(page, ['Keystation 61', 'Digital Piano']);
    await poll(page);
    await calls(page);

    await setPorts(page, ['Digital Piano']);
    await poll(page);
    assert.deepEqual(await calls(page), [['list_midi_ports'], ['connect_midi', { portIndex: 0 }]]);
    assert.deepEqual(await midiView(page), {
      status: 'Digital Piano', dot: true, live: true, stacked: true, held: [], heads: 0,
    });
  });

  test('the host says the open port went away: keys released, and the port there now opened at once', async () => {
    const page = await openWith(hostStandIn, { ports: ['Keystation 61'] });
    await page.waitForFunction(() => midiStatusText.textContent === 'Keystation 61');
    await page.evaluate(() => __host.emit([144, 60, 100]));
    await calls(page);
    // The MIDI system restarted and the keyboard is back under its name before any poll.
    await page.evaluate(() => __host.lose());
    await page.waitForFunction(() => __host.calls.length === 2);
    assert.deepEqual(await calls(page), [['list_midi_ports'], ['connect_midi', { portIndex: 0 }]]);
    assert.deepEqual(await midiView(page), {
      status: 'Keystation 61', dot: true, live: true, stacked: true, held: [], heads: 0,
    });
    // Gone for good: "No MIDI device" once the host has closed the port.
    await setPorts(page, []);
    await page.evaluate(() => __host.lose());
    await page.waitForFunction(() => __host.calls.length === 1);
    assert.deepEqual(await calls(page), [['list_midi_ports']]);
    assert.deepEqual(await midiView(page), {
      status: 'No MIDI device', dot: false, live: false, stacked: false, held: [], heads: 0,
    });
  });

  test('another keyboard in place of the open one: its held keys no longer count', async () => {
    const page = await openWith(hostStandIn, { ports: ['Keystation 61', 'Digital Piano'] });
    await page.waitForFunction(() => midiStatusText.textContent === 'Keystation 61');
    await page.evaluate(() => __host.emit([144, 60, 100]));
    await setPorts(page, ['Digital Piano']);
    await poll(page);
    assert.deepEqual(await midiView(page).then((v) => [v.status, v.held, v.heads]), ['Digital Piano', [], 0]);
  });

  test('without the subscription no poll runs and the status stays', async () => {
    const page = await openWith(hostStandIn, { ports: ['Keystation 61'], subscribeFails: true });
    await poll(page);
    await poll(page);
    assert.deepEqual(await calls(page), []);
    assert.equal((await midiView(page)).status, 'No MIDI device');
  });
});

describe('Web MIDI path', () => {
  test('every input is heard and the first is named; none left reads "No MIDI device"', async () => {
    const page = await openWith(webMidiStandIn, { names: ['Keystation 61', 'Digital Piano'] });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
    assert.deepEqual(await page.evaluate(() => [__webMidi.requests, __webMidi.options]), [1, []]);
    assert.deepEqual(await midiView(page), {
      status: 'Keystation 61', dot: true, live: true, stacked: true, held: [], heads: 0,
    });
    await page.evaluate(() => {
      __webMidi.send(0, [0x90, 60, 100]);
      __webMidi.send(1, [0x99, 64, 80]); // channel 10 counts too
      __webMidi.send(1, [0x90, 67, 1]);
      __webMidi.send(0, [0xb0, 64, 127]); // the sustain pedal is ignored
      __webMidi.send(0, [0xfe]);
      __webMidi.send(1, [0x90, 60, 0]); // velocity 0 releases, from either input
      __webMidi.send(0, [0x80, 67, 64]);
      __webMidi.send(0, [0x80, 70, 64]); // a key not held changes nothing
    });
    assert.deepEqual((await midiView(page)).held, [64]);
    assert.equal(await page.evaluate(() => playedNotes.textContent), 'E4');

    // A change of inputs releases the keys held: none of them will send its release.
    await page.evaluate(() => __webMidi.unplug(0));
    assert.deepEqual(await midiView(page).then((v) => [v.status, v.held, v.heads]), ['Digital Piano', [], 0]);
    await page.evaluate(() => __webMidi.send(0, [0x90, 62, 100]));
    await page.evaluate(() => __webMidi.unplug(0));
    assert.deepEqual(await midiView(page), {
      status: 'No MIDI device', dot: false, live: false, stacked: false, held: [], heads: 0,
    });
    await page.evaluate(() => __webMidi.plug('Digital Piano'));
    assert.equal((await midiView(page)).status, 'Digital Piano');
  });

  for (const [name, initScript, initArg] of [
    ['no Web MIDI', withoutWebMidi, undefined],
    ['a refused request', webMidiStandIn, { refuse: true }],
  ]) {
    test(`${name} reads "MIDI not supported" until the language changes`, async () => {
      const page = await env.open({ initScript, initArg, storage: { 'kv-lang': 'ja' } });
      await page.waitForFunction(() => midiStatusText.textContent === 'MIDI not supported');
      assert.deepEqual((await midiView(page)).dot, false);
      await page.selectOption('#langSelect', 'ko');
      assert.equal((await midiView(page)).status, 'MIDI 장치 없음');
    });
  }
});

describe('quiz', () => {
  let page;
  const keys = (...events) =>
    page.evaluate((list) => {
      for (const [down, note] of list) __webMidi.send(0, down ? [0x90, note, 100] : [0x80, note, 0]);
    }, events);
  const press = (...notes) => keys(...notes.map((n) => [true, n]));
  const release = (...notes) => keys(...notes.map((n) => [false, n]));

  before(async () => {
    page = await openWith(webMidiStandIn, { names: ['Keystation 61'] });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
  });

  const freshChord = async (mode = 'check') => {
    await page.evaluate((m) => {
      setCheckMode(m);
      renderChord('C', 'maj7', 0);
    }, mode);
    await page.clock.runFor(1000);
  };

  test('four of five keys say nothing; the fifth says "Correct!", which clears with the keys 800 ms later', async () => {
    await freshChord();
    await press(48, 52, 55, 59);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    await press(36);
    assert.deepEqual(await verdict(page), {
      classes: 'check-result correct animate', text: '✓Correct!', parts: ['check-icon', 'check-text'],
    });
    await page.clock.runFor(300);
    assert.equal((await verdict(page)).classes, 'check-result correct');
    await page.clock.runFor(499);
    assert.equal((await midiView(page)).held.length, 5);
    await page.clock.runFor(1);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    assert.deepEqual((await midiView(page)).held, []);
    assert.equal((await midiView(page)).heads, 0);
    // The keys are still down; letting go changes nothing, striking again counts again.
    await release(36, 48, 52, 55, 59);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    await press(36, 48, 52, 55, 59);
    assert.equal((await verdict(page)).text, '✓Correct!');
  });

  test('a wrong key says "Try again" until a full right chord is held', async () => {
    await freshChord();
    await press(36, 48, 52, 55, 60);
    assert.deepEqual(await verdict(page), {
      classes: 'check-result wrong animate', text: '✗Try again', parts: ['check-icon', 'check-text'],
    });
    await page.clock.runFor(300);
    await press(62);
    assert.equal((await verdict(page)).classes, 'check-result wrong animate', 'a sixth key judges again');
    await release(62, 60);
    assert.equal((await midiView(page)).heads, 4);
    assert.equal((await verdict(page)).text, '✗Try again', 'a release never judges');
    await page.clock.runFor(2000);
    assert.equal((await verdict(page)).text, '✗Try again', 'a wrong verdict stays');
    await press(59);
    assert.equal((await verdict(page)).text, '✓Correct!');
  });

  test('the right notes in other octaves are wrong', async () => {
    await freshChord();
    await press(36 + 12, 48 + 12, 52 + 12, 55 + 12, 59 + 12);
    assert.equal((await verdict(page)).text, '✗Try again');
  });

  test('keys struck for a chord shown within 800 ms of a correct verdict stay', async () => {
    await freshChord();
    await press(36, 48, 52, 55, 59);
    await page.clock.runFor(400);
    await page.evaluate(() => renderChord('D', 'min7', 0));
    await press(38);
    await page.clock.runFor(1000);
    assert.deepEqual((await midiView(page)).held, [38]);
    assert.equal((await midiView(page)).heads, 1);
  });

  test('with the metronome running a correct verdict stays, and so do the keys', async () => {
    await freshChord();
    await page.evaluate(() => toggleMetronome());
    try {
      await press(36, 48, 52, 55, 59);
      await page.clock.runFor(2000);
      // Beside it, how far from the downbeat the chord came (this page's clock is stopped).
      assert.match((await verdict(page)).text, /^✓Correct!/);
      assert.equal((await midiView(page)).held.length, 5);
    } finally {
      await page.evaluate(() => toggleMetronome());
    }
  });

  test('Practice never judges; switching tabs clears the verdict and keeps the live staff', async () => {
    await freshChord('free');
    await press(36, 48, 52, 55, 59);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    await page.evaluate(() => setCheckMode('check'));
    assert.deepEqual(await verdict(page), NO_VERDICT, 'switching to Quiz does not judge the keys held');
    await press(60);
    assert.equal((await verdict(page)).text, '✗Try again');
    await page.evaluate(() => setCheckMode('free'));
    assert.deepEqual(await verdict(page), NO_VERDICT);
    assert.equal((await midiView(page)).heads, 6);
    assert.equal(await page.evaluate(() => playedNotes.textContent), '');
  });
});
