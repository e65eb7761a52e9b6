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
      status: 'Keystation 61',
      dot: true,
      live: true,
      stacked: true,
      held: [],
      heads: 0,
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
      status: 'No MIDI device',
      dot: false,
      live: false,
      stacked: false,
      held: [],
      heads: 0,
    });
    assert.equal(
      await page.$eval('.score-area', (e) => getComputedStyle(e).justifyContent),
      'safe center',
    );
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
      status: 'No MIDI device',
      dot: false,
      live: false,
      stacked: false,
      held: [],
      heads: 0,
    });

    await page.evaluate(
      () => (__host.failNext.list_midi_ports = 'Command list_midi_ports ended without an answer'),
    );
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
      status: 'Digital Piano',
      dot: true,
      live: true,
      stacked: true,
      held: [],
      heads: 0,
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
      status: 'Keystation 61',
      dot: true,
      live: true,
      stacked: true,
      held: [],
      heads: 0,
    });
    // Gone for good: "No MIDI device" once the host has closed the port.
    await setPorts(page, []);
    await page.evaluate(() => __host.lose());
    await page.waitForFunction(() => __host.calls.length === 1);
    assert.deepEqual(await calls(page), [['list_midi_ports']]);
    assert.deepEqual(await midiView(page), {
      status: 'No MIDI device',
      dot: false,
      live: false,
      stacked: false,
      held: [],
      heads: 0,
    });
  });

  test('another keyboard in place of the open one: its held keys no longer count', async () => {
    const page = await openWith(hostStandIn, { ports: ['Keystation 61', 'Digital Piano'] });
    await page.waitForFunction(() => midiStatusText.textContent === 'Keystation 61');
    await page.evaluate(() => __host.emit([144, 60, 100]));
    await setPorts(page, ['Digital Piano']);
    await poll(page);
    assert.deepEqual(await midiView(page).then((v) => [v.status, v.held, v.heads]), [
      'Digital Piano',
      [],
      0,
    ]);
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
      status: 'Keystation 61',
      dot: true,
      live: true,
      stacked: true,
      held: [],
      heads: 0,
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
    assert.deepEqual(await midiView(page).then((v) => [v.status, v.held, v.heads]), [
      'Digital Piano',
      [],
      0,
    ]);
    await page.evaluate(() => __webMidi.send(0, [0x90, 62, 100]));
    await page.evaluate(() => __webMidi.unplug(0));
    assert.deepEqual(await midiView(page), {
      status: 'No MIDI device',
      dot: false,
      live: false,
      stacked: false,
      held: [],
      heads: 0,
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
      for (const [down, note] of list)
        __webMidi.send(0, down ? [0x90, note, 100] : [0x80, note, 0]);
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

  // A verdict given anew pops in again: the class "animate" comes back.
  const settled = async () => {
    await page.clock.runFor(300);
    return (await verdict(page)).classes;
  };
  const answers = () =>
    page.evaluate(
      async () => (await import('/session/practice-log.js')).practiceRecord.answers.length,
    );
  const releaseAll = () =>
    page.evaluate(() => {
      for (const note of [..._midi.currentPressedNotes]) __webMidi.send(0, [0x80, note, 0]);
    });

  // The keys are judged once they have been still for 120 ms.
  const still = () => page.clock.runFor(120);

  test('keys struck within the settle time are judged together; "Correct!" clears 800 ms later while the keys stay drawn', async () => {
    await freshChord();
    // CMaj7 is written C3 with C4 E4 G4 B4: the notes that sound there.
    await press(60, 64, 67, 71);
    await page.clock.runFor(100);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    await press(48);
    await page.clock.runFor(119);
    assert.deepEqual(await verdict(page), NO_VERDICT, 'each key starts the wait again');
    await page.clock.runFor(1);
    assert.deepEqual(await verdict(page), {
      classes: 'check-result correct animate',
      text: '✓Correct!',
      parts: ['check-icon', 'check-text'],
    });
    await page.clock.runFor(300);
    assert.equal((await verdict(page)).classes, 'check-result correct');
    await page.clock.runFor(500);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    assert.deepEqual(
      (await midiView(page)).held,
      [48, 60, 64, 67, 71],
      'the keys still down are still drawn',
    );
    assert.equal((await midiView(page)).heads, 5);
    // Letting go changes nothing; striking the chord again is a new attempt.
    await release(48, 60, 64, 67, 71);
    await still();
    assert.deepEqual(await verdict(page), NO_VERDICT);
    await press(48, 60, 64, 67, 71);
    await still();
    assert.equal((await verdict(page)).text, '✓Correct!');
    await releaseAll();
  });

  test('after "Correct!" nothing more is judged until every key is up; after "Try again" the next key is', async () => {
    // A doubled C after the five right keys: "Correct!" only.
    await freshChord();
    const before = await answers();
    await press(48, 60, 64, 67, 71);
    await still();
    assert.equal((await verdict(page)).text, '✓Correct!');
    assert.equal(await settled(), 'check-result correct');
    await press(72);
    await still();
    assert.equal((await verdict(page)).classes, 'check-result correct', 'no second verdict');
    await releaseAll();
    // The doubled C among five keys: "Try again", and again with the sixth key added.
    await freshChord();
    await press(48, 60, 72, 64, 67);
    await still();
    assert.equal((await verdict(page)).text, '✗Try again');
    assert.equal(await settled(), 'check-result wrong');
    await press(71);
    await still();
    assert.equal((await verdict(page)).classes, 'check-result wrong animate', 'judged anew');
    // The same key twice (two channels) is one key; too few keys are wrong too.
    await releaseAll();
    await freshChord();
    await press(48, 60, 64, 67);
    await page.evaluate(() => __webMidi.send(0, [0x91, 67, 100]));
    await still();
    assert.equal((await verdict(page)).text, '✗Try again');
    await releaseAll();
    assert.equal((await answers()) - before, 4, 'one answer kept per verdict');
  });

  test('a slip let go before the wait ends is not judged; a release after a verdict judges nothing', async () => {
    await freshChord();
    await press(48, 60, 64, 67, 71, 73);
    await page.clock.runFor(60);
    await release(73);
    await still();
    assert.equal((await verdict(page)).text, '✓Correct!');
    await releaseAll();
    await freshChord();
    await press(48, 60, 64, 67, 72);
    await still();
    assert.equal((await verdict(page)).text, '✗Try again');
    await page.clock.runFor(300);
    await release(72);
    assert.equal((await midiView(page)).heads, 4, 'four keys held; the missing one still marked');
    await page.clock.runFor(2000);
    assert.equal((await verdict(page)).text, '✗Try again', 'a release never judges');
    await press(71);
    await still();
    assert.equal((await verdict(page)).text, '✓Correct!');
    await releaseAll();
  });

  test('the right notes an octave low, as they were once judged, are wrong', async () => {
    await freshChord();
    await press(36, 48, 52, 55, 59);
    await still();
    assert.equal((await verdict(page)).text, '✗Try again');
    await releaseAll();
  });

  test('keys held across a new chord stay drawn and count for nothing; keys struck after it count', async () => {
    await freshChord();
    const before = await answers();
    await press(48, 60, 64, 67, 71);
    await page.clock.runFor(400);
    await page.evaluate(() => renderChord('D', 'min7', 0));
    await page.clock.runFor(1000);
    assert.deepEqual((await midiView(page)).held, [48, 60, 64, 67, 71]);
    assert.equal((await midiView(page)).heads, 5);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    // The five held are not judged with Dmin7's keys: its five struck are right.
    await press(50, 62, 65, 69, 72);
    await still();
    assert.equal((await verdict(page)).text, '✓Correct!');
    await releaseAll();
    assert.equal((await answers()) - before, 2);
  });

  test('a chord changed in the middle of an attempt ends it without a verdict', async () => {
    await freshChord();
    const before = await answers();
    await press(48, 60, 64);
    await page.clock.runFor(60);
    await page.evaluate(() => renderChord('C', 'maj7', 1));
    await page.clock.runFor(1000);
    assert.deepEqual(await verdict(page), NO_VERDICT);
    await releaseAll();
    assert.equal(await answers(), before, 'nothing kept');
  });

  test('with the metronome running a correct verdict stays, and so do the keys', async () => {
    await freshChord();
    await page.evaluate(() => toggleMetronome());
    try {
      await press(48, 60, 64, 67, 71);
      await page.clock.runFor(2000);
      // Beside it, how far from the downbeat the chord came (this page's clock is stopped).
      assert.match((await verdict(page)).text, /^✓Correct!/);
      assert.equal((await midiView(page)).held.length, 5);
    } finally {
      await page.evaluate(() => toggleMetronome());
      await releaseAll();
    }
  });

  test('Practice never judges; switching tabs clears the verdict and its marks and keeps the live staff', async () => {
    await freshChord('free');
    await press(48, 60, 64, 67, 71);
    await still();
    assert.deepEqual(await verdict(page), NO_VERDICT);
    await page.evaluate(() => setCheckMode('check'));
    await still();
    assert.deepEqual(
      await verdict(page),
      NO_VERDICT,
      'switching to Quiz does not judge the keys held',
    );
    // Struck again, B alone is the attempt: the four keys held since Practice do not count.
    await release(71);
    await press(71);
    await still();
    assert.equal(
      (await verdict(page)).text,
      '✗Try again',
      'the keys held before the switch were counted',
    );
    await releaseAll();
    await press(48, 60, 64, 67, 72);
    await still();
    assert.equal((await verdict(page)).text, '✗Try again');
    const marks = () =>
      page.evaluate(() => liveOutput.querySelectorAll('.note-missing, .note-extra').length);
    assert.equal(await marks(), 2);
    await page.evaluate(() => setCheckMode('free'));
    assert.deepEqual(await verdict(page), NO_VERDICT);
    assert.equal(await marks(), 0, 'the marks go with the verdict');
    assert.equal((await midiView(page)).heads, 5);
    assert.equal(await page.evaluate(() => playedNotes.textContent), '');
    await releaseAll();
  });
});
