// A pass through a form in the Quiz: scored from the verdicts, its summary under the verdict,
// every chord kept as an answer, the run kept in the record and listed in the Progress view
// per form and key, newest first, in a window of the smallest size.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ARTIFACTS_DIR, setUpBrowser } from './harness.js';
import { webMidiStandIn } from './midi-stand-ins.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

const SMALLEST = { width: 900, height: 600 };

const onFakeClock = async (page) => {
  await page.clock.install({ time: new Date(2026, 2, 10, 12).getTime() });
  await page.clock.pauseAt(new Date(2026, 2, 10, 12, 1).getTime());
};

const send = (page, status, notes) =>
  page.evaluate(
    ([s, list]) => list.forEach((note) => __webMidi.send(0, [s, note, 100])),
    [status, notes],
  );

// Close voicings over the bass root, as the quiz expects them.
const NOTES = {
  C7: [48, 60, 64, 67, 70],
  C7_WRONG: [48, 60, 63, 67, 70], // E♭ for E
};

// The form playback's calls, as the lead's code makes them; `steps` run in the page.
const pass = (page, steps) =>
  page.evaluate(async (list) => {
    const run = await import('/session/form-run.js');
    let result;
    for (const [name, ...args] of list) result = run[name](...args);
    return result ?? null;
  }, steps);

// Shows chord `index` of the pass as the playback does: on screen, then handed to the score.
const chord = (page, index, root, quality) =>
  page.evaluate(
    async ([i, r, q]) => {
      renderChord(r, q, 0);
      const run = await import('/session/form-run.js');
      run.formChordShown(i, { root: r, quality: q, inversion: 0, voicing: 'close', downbeatAt: i });
    },
    [index, root, quality],
  );

async function playAndRelease(page, notes) {
  await send(page, 0x90, notes);
  await page.clock.runFor(200);
  await send(page, 0x80, notes);
  await page.clock.runFor(100);
}

const summaryShown = (page) =>
  page.evaluate(() => (runSummary.hidden ? null : runSummary.textContent));

async function openProgress(page) {
  await page.click('#progressOpen');
  await page.waitForFunction(() => progressView.dataset.state === 'drawn');
}

const runsListed = (page) =>
  page.evaluate(() =>
    [...progressRuns.querySelectorAll('details')].map((group) => ({
      heading: group.querySelector('summary').textContent,
      open: group.open,
      runs: [...group.querySelectorAll('.progress-run-result')].map((r) => r.textContent),
    })),
  );

describe('outside the host', () => {
  let page;
  before(async () => {
    page = await env.open({
      initScript: webMidiStandIn,
      initArg: { names: ['Keystation'] },
      beforeLoad: onFakeClock,
      viewport: SMALLEST,
    });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
  });

  test('in the Practice tab a pass is not scored', async () => {
    await pass(page, [['formPassStarted', { form: 'jazzBlues', key: 'F', name: 'Jazz blues' }]]);
    await chord(page, 0, 'C', 'dom7');
    await playAndRelease(page, NOTES.C7);
    assert.equal(await pass(page, [['formPassEnded']]), null);
    assert.equal(await summaryShown(page), null);
  });

  test('a pass in the Quiz: one chord right, one timed late, one wrong, one missed', async () => {
    await page.evaluate(() => setCheckMode('check'));
    await pass(page, [['formPassStarted', { form: 'jazzBlues', key: 'F', name: 'Jazz blues' }]]);
    await chord(page, 0, 'C', 'dom7');
    await playAndRelease(page, NOTES.C7); // right, without the metronome: untimed
    await chord(page, 1, 'F', 'dom7');
    // Right, 60 ms after its downbeat, as the metronome would time it.
    await page.evaluate(async () => (await import('/session/quiz.js')).showCheckResult(true, 60));
    await chord(page, 2, 'C', 'dom7');
    await playAndRelease(page, NOTES.C7_WRONG);
    await chord(page, 3, 'G', 'dom7');
    await page.clock.runFor(2000); // not a key struck
    const run = await pass(page, [['formPassEnded']]);
    assert.deepEqual(
      run.chords.map((c) => [c.root + c.quality, c.correct, c.offsetMs]),
      [
        ['Cdom7', true, null],
        ['Fdom7', true, 60],
        ['Cdom7', false, null],
        ['Gdom7', false, null],
      ],
    );
    assert.equal(
      await summaryShown(page),
      'Jazz blues in F2 of 4 chords, mean 60 ms late; slowest: F7',
    );
    assert.equal(
      await page.evaluate(() => announcer.textContent),
      'Jazz blues in F: 2 of 4 chords, mean 60 ms late; slowest: F7',
    );
    // In the smallest window, with the live staff shown, it fits between the verdict and the
    // live staff, and the score area still needs no scrolling.
    await page.clock.runFor(50); // the staves are fitted in a later frame
    const layout = await page.evaluate(() => {
      const area = document.querySelector('.score-area');
      const box = (element) => element.getBoundingClientRect();
      return {
        scrolls: area.scrollHeight > area.clientHeight,
        order: [checkResult, runSummary, liveOutput].map((e) => [box(e).top, box(e).bottom]),
        inside: box(runSummary).right <= box(area).right && box(runSummary).left >= box(area).left,
      };
    });
    assert.equal(layout.scrolls, false);
    assert.ok(layout.inside, JSON.stringify(layout));
    for (let i = 1; i < layout.order.length; i += 1) {
      assert.ok(layout.order[i - 1][1] <= layout.order[i][0] + 0.5, JSON.stringify(layout));
    }
    await mkdir(ARTIFACTS_DIR, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS_DIR, 'run-summary-900x600.png') });
    // Every chord is an answer: the judged ones as they were judged, the missed one at the end.
    const answers = await page.evaluate(async () =>
      (await import('/session/practice-log.js')).practiceRecord.answers.map((a) => [
        a.root + a.quality,
        a.correct,
        a.mode,
        a.verdictMs >= a.firstKeyMs,
      ]),
    );
    assert.deepEqual(answers.slice(-4), [
      ['Cdom7', true, 'random', true],
      ['Fdom7', true, 'random', true],
      ['Cdom7', false, 'random', true],
      ['Gdom7', false, 'jazzBlues', true],
    ]);
    // The summary follows the language.
    await page.selectOption('#langSelect', 'ko');
    assert.equal(
      await summaryShown(page),
      'F 키의 Jazz blues4개 중 2개 코드, 평균 60 ms 늦음; 가장 늦은 코드: F7',
    );
    await page.selectOption('#langSelect', 'en');
  });

  test('the Progress view lists runs per form and key, newest first, from the keyboard', async () => {
    await page.clock.runFor(60_000);
    await pass(page, [['formPassStarted', { form: 'iiVICycle', key: 'Bb', name: 'ii–V–I' }]]);
    await chord(page, 0, 'C', 'min7');
    await chord(page, 1, 'F', 'dom7');
    await page.clock.runFor(1000);
    await pass(page, [['formPassEnded']]);
    assert.equal(await summaryShown(page), 'ii–V–I in B♭None of the 2 chords was played right');

    await openProgress(page);
    assert.deepEqual(await runsListed(page), [
      {
        heading: 'ii–V–I Cycle in B♭ (1)',
        open: true,
        runs: ['None of the 2 chords was played right'],
      },
      {
        heading: '12-Bar Jazz Blues in F (1)',
        open: false,
        runs: ['2 of 4 chords, mean 60 ms late; slowest: F7'],
      },
    ]);
    // The older group opens from the keyboard and stays in the window's width.
    const older = page.locator('#progressRuns summary').nth(1);
    await older.focus();
    await page.keyboard.press('Enter');
    assert.deepEqual(
      (await runsListed(page)).map((group) => group.open),
      [true, true],
    );
    await older.scrollIntoViewIfNeeded();
    const box = await older.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= SMALLEST.height, JSON.stringify(box));
    assert.ok(
      await page.evaluate(() => progressView.scrollWidth <= progressView.clientWidth),
      'no sideways scrolling',
    );
    assert.equal(
      await page.evaluate(() => document.activeElement.textContent),
      '12-Bar Jazz Blues in F (1)',
    );
    await page.keyboard.press('Escape');
    // Leaving the Quiz takes the summary away and drops a pass under way.
    await pass(page, [['formPassStarted', { form: 'jazzBlues', key: 'F' }]]);
    await page.evaluate(() => setCheckMode('free'));
    assert.equal(await summaryShown(page), null);
    assert.equal(await pass(page, [['formPassEnded']]), null);
  });
});

// The host's record_run and list_runs, answered from window.__host.
function runsHost() {
  const host = { calls: [] };
  window.__host = host;
  const answers = {
    list_midi_ports: () => [],
    settings_storage_problem: () => null,
    practice_status: () => ({ recording: true, problem: null }),
    record_answer: () => ({ recording: true, problem: null }),
    record_run: () => ({ recording: true, problem: null }),
    practice_summary: () => [],
    practice_days: () => [],
    list_runs: () => [
      {
        id: 7,
        form: 'rhythmChanges',
        key: 'Bb',
        startedAt: Date.now() - 60_000,
        chordCount: 44,
        correctCount: 40,
        meanOffsetMs: -35,
        slowest: { root: 'Eb', quality: 'dim7' },
        durationMs: 64_000,
      },
    ],
  };
  window.keyvaneHost = {
    call(name, args = {}) {
      host.calls.push([name, args]);
      return Promise.resolve().then(() => {
        if (!(name in answers)) throw `Command ${name} not found`;
        return answers[name](args);
      });
    },
    subscribe: () => Promise.resolve(() => {}),
    updater: { check: () => Promise.resolve(null) },
  };
}

describe('inside the host', () => {
  test('the run goes to record_run as the host checks it; list_runs is drawn', async () => {
    const page = await env.open({ initScript: runsHost, beforeLoad: onFakeClock });
    await page.evaluate(() => setCheckMode('check'));
    await page.evaluate(async () => {
      const run = await import('/session/form-run.js');
      run.nameFormsWith((form) => ({ rhythmChanges: 'Rhythm changes' })[form]);
      run.formPassStarted({ form: 'jazzBlues', key: 'Eb' });
      for (const [i, root, quality] of [
        [0, 'Eb', 'dom7'],
        [1, 'Ab', 'dom7'],
      ]) {
        renderChord(root, quality, 0);
        run.formChordShown(i, { root, quality, inversion: 0, voicing: 'close', downbeatAt: i });
      }
      (await import('/session/quiz.js')).showCheckResult(true, -45);
    });
    await page.clock.runFor(4000);
    await page.evaluate(async () => (await import('/session/form-run.js')).formPassEnded());
    await page.waitForFunction(() => __host.calls.some(([name]) => name === 'record_run'));
    const calls = await page.evaluate(() =>
      __host.calls.filter(([name]) => /record_run|record_answer/.test(name)),
    );
    assert.deepEqual(
      calls.map(([name, args]) => [name, args.root ?? args.form, args.correct ?? args.chordCount]),
      [
        ['record_answer', 'Ab', true],
        ['record_answer', 'Eb', false], // the first chord passed without a key struck
        ['record_run', 'jazzBlues', 2],
      ],
    );
    assert.deepEqual(calls[2][1], {
      form: 'jazzBlues',
      key: 'Eb',
      chordCount: 2,
      correctCount: 1,
      durationMs: 4000,
      meanOffsetMs: -45,
      slowestRoot: 'Ab',
      slowestQuality: 'dom7',
    });
    assert.equal(
      await summaryShown(page),
      'jazzBlues in E♭1 of 2 chords, mean 45 ms early; slowest: A♭7',
    );

    await openProgress(page);
    assert.deepEqual(await runsListed(page), [
      {
        heading: 'Rhythm changes in B♭ (1)',
        open: true,
        runs: ['40 of 44 chords, mean 35 ms early; slowest: D♯dim7'],
      },
    ]);
    assert.deepEqual(
      await page.evaluate(() => __host.calls.find(([name]) => name === 'list_runs')),
      ['list_runs', { limit: 200 }],
    );
  });
});
