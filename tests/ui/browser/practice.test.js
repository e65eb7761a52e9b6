// The practice record in the page: answers timed and kept (for the session only outside the
// host, through the host's commands inside it), the Progress view with its map and plots,
// the two switches, Export with its reveal link, and the quiet problem line.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setUpBrowser } from './harness.js';
import { webMidiStandIn } from './midi-stand-ins.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

// A fake clock that moves only when the test moves it; console lines collected.
const onFakeClock = async (page) => {
  page.consoleLines = [];
  page.on('console', (message) => page.consoleLines.push(message.text()));
  await page.clock.install({ time: new Date(2026, 2, 10, 12).getTime() });
  await page.clock.pauseAt(new Date(2026, 2, 10, 12, 1).getTime());
};

const play = (page, ...notes) =>
  page.evaluate((list) => {
    for (const note of list) __webMidi.send(0, [0x90, note, 100]);
  }, notes);

const release = (page, ...notes) =>
  page.evaluate((list) => {
    for (const note of list) __webMidi.send(0, [0x80, note, 0]);
  }, notes);

// CMaj7 as written: C4 E4 G4 B4 over C3.
const CMAJ7 = [60, 64, 67, 71, 48];

async function openProgress(page) {
  await page.click('#progressOpen');
  await page.waitForFunction(() => progressView.dataset.state === 'drawn');
}

const progressShown = (page) =>
  page.evaluate(() => ({
    open: !progressView.hidden,
    cells: [...progressMap.querySelectorAll('.progress-cell:not(.unseen)')].map((cell) => [
      cell.className,
      cell.title,
    ]),
    unseen: progressMap.querySelectorAll('.progress-cell.unseen').length,
    plots: [progressAnswersPlot, progressTimesPlot].map(
      (box) => box.querySelectorAll('canvas').length,
    ),
    sessionNote: progressSessionNote.hidden ? null : progressSessionNote.textContent,
    exportShown: !progressExport.hidden,
    empty: !progressEmpty.hidden,
    problem: progressProblem.hidden ? null : progressProblem.textContent,
  }));

describe('outside the host', () => {
  let page;
  before(async () => {
    page = await env.open({
      initScript: webMidiStandIn,
      initArg: { names: ['Keystation'] },
      beforeLoad: onFakeClock,
    });
    await page.waitForFunction(() => midiDot.classList.contains('connected'));
    await page.evaluate(() => setCheckMode('check'));
  });

  test('the view says the record lasts for the session; with no answers the map is all unseen', async () => {
    await openProgress(page);
    assert.deepEqual(await progressShown(page), {
      open: true,
      cells: [],
      unseen: 12 * 26,
      plots: [1, 1],
      sessionNote: 'Outside the Keyvane program the record is kept for this session only.',
      exportShown: false,
      empty: true,
      problem: null,
    });
    // Over the score area, whatever it was scrolled to; the sidebar stays beside it.
    assert.deepEqual(
      await page.evaluate(() => {
        const box = (element) => {
          const { x, y, width, height } = element.getBoundingClientRect();
          return [x, y, width, height].map(Math.round);
        };
        return [box(progressView), box(document.querySelector('.score-area')), box(sidebar)[0]];
      }),
      [[0, 0, 920, 800], [0, 0, 920, 800], 920],
    );
    await page.keyboard.press('Escape');
    assert.equal((await progressShown(page)).open, false);
  });

  test('quiz answers are timed from the chord shown; the map shows them by accuracy and time', async () => {
    // Each answer is judged once its keys have been still for 120 ms.
    await page.evaluate(() => renderChord('C', 'maj7', 0));
    await page.clock.runFor(800);
    await play(page, 60, 64);
    await page.clock.runFor(100);
    await play(page, 67, 71, 49); // wrong: 49 for 48
    await page.clock.runFor(1100);
    await release(page, 49);
    await play(page, 50); // wrong again: 50 for 48
    await page.clock.runFor(500);
    await release(page, 50);
    await page.clock.runFor(880);
    await play(page, 48); // right, judged 3.5 s after the chord was shown
    await page.clock.runFor(120);
    await page.evaluate(() => renderChord('Bb', 'min7', 2));
    await page.clock.runFor(1380);
    await play(page, 77, 80, 82, 85, 58); // B♭min7, 2nd inversion, right at once
    await page.clock.runFor(120);
    await release(page, 48, 60, 64, 67, 71, 77, 80, 82, 85, 58);
    await page.clock.runFor(1000);

    await openProgress(page);
    const shown = await progressShown(page);
    // C: 3 answers, 1 right at 3.5 s. B♭m7: 1 answer, right at 1.5 s.
    assert.deepEqual(shown.cells, [
      ['progress-cell level-2', 'CMaj7 · 3 · 33% · 3.5 s'],
      ['progress-cell level-4', 'B♭min7 · 1 · 100% · 1.5 s'],
    ]);
    assert.equal(shown.empty, false);
    // Both plots were drawn, with today's bar at the right end of the answers plot.
    await page.click('#progressClose');
    assert.equal((await progressShown(page)).open, false);
  });

  test('"Advance on correct" brings the next chord after a correct answer, and is kept', async () => {
    assert.deepEqual(
      await page.evaluate(() => [
        focusWeak.checked,
        advanceOnCorrect.checked,
        localStorage.getItem('kv-advance-on-correct'),
      ]),
      [false, false, null],
    );
    await page.evaluate(() => {
      clearAllChips('keys');
      document.querySelector('.chip[data-group="keys"][data-value="D"]').click();
      renderChord('C', 'maj7', 0);
    });
    await play(page, ...CMAJ7);
    await page.clock.runFor(2000);
    assert.equal(await page.textContent('#chordName'), 'CMaj7', 'off: the chord stays');
    await release(page, ...CMAJ7);

    await page.click('#advanceOnCorrect');
    await page.evaluate(() => renderChord('C', 'maj7', 0));
    await play(page, ...CMAJ7);
    await page.clock.runFor(120);
    await release(page, ...CMAJ7);
    await page.clock.runFor(499);
    assert.equal(await page.textContent('#chordName'), 'CMaj7');
    await page.clock.runFor(1);
    assert.match(await page.textContent('#chordName'), /^D/);
    // A wrong answer does not advance.
    const shownNow = await page.textContent('#chordName');
    await play(page, 30, 31, 32, 33, 34, 35);
    await page.clock.runFor(2000);
    await release(page, 30, 31, 32, 33, 34, 35);
    assert.equal(await page.textContent('#chordName'), shownNow);

    await page.click('#focusWeak');
    assert.deepEqual(
      await page.evaluate(() => [
        localStorage.getItem('kv-focus-weak'),
        localStorage.getItem('kv-advance-on-correct'),
      ]),
      ['on', 'on'],
    );
    // Focused, the draw still keeps to the active chips.
    for (let i = 0; i < 10; i += 1) {
      await page.keyboard.press('Space');
      assert.match(await page.textContent('#chordName'), /^D(?!♭)/);
    }
  });

  test('the switches come back on after a reload, and their texts follow the language', async () => {
    await page.reload();
    await page.waitForSelector('#output svg');
    assert.deepEqual(await page.evaluate(() => [focusWeak.checked, advanceOnCorrect.checked]), [
      true,
      true,
    ]);
    await page.selectOption('#langSelect', 'ja');
    assert.deepEqual(
      await page.evaluate(() =>
        [
          ...document.querySelectorAll(
            '#focusWeak + span, #advanceOnCorrect + span, #progressOpen span:last-child',
          ),
        ].map((e) => e.textContent),
      ),
      ['苦手なコードを重点的に', '正解で次へ', '進捗'],
    );
    await page.selectOption('#langSelect', 'en');
  });
});

// The host's practice commands and the opener's reveal, answered from window.__host.
function practiceHost({ problem = null, unreadable = null, language = null, moreRows = [] } = {}) {
  const host = { calls: [], problem, exports: 0 };
  if (language)
    Object.defineProperty(Navigator.prototype, 'language', {
      get: () => language,
      configurable: true,
    });
  window.__host = host;
  const summaryRows = [
    {
      root: 'G',
      quality: 'dom7',
      inversion: 0,
      voicing: 'close',
      answers: 4,
      correct: 1,
      medianMs: 6000,
      p90Ms: 6000,
    },
    {
      root: 'G',
      quality: 'dom7',
      inversion: 1,
      voicing: 'close',
      answers: 2,
      correct: 2,
      medianMs: 1200,
      p90Ms: 1500,
    },
    ...moreRows,
  ];
  const dayRows = () => {
    const d = new Date();
    const day = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    return [{ day, answers: 6, correct: 3, medianMs: 1500 }];
  };
  const answers = {
    list_midi_ports: () => [],
    settings_storage_problem: () => null,
    practice_status: () => {
      const status = { recording: host.problem === null, problem: host.problem };
      host.problem = null;
      return status;
    },
    record_answer: () => ({ recording: true, problem: null }),
    list_runs: () => [],
    practice_summary: () => {
      if (unreadable) throw unreadable;
      return summaryRows;
    },
    practice_days: () => {
      if (unreadable) throw unreadable;
      return dayRows();
    },
    export_practice: () => {
      host.exports += 1;
      if (host.exports > 2) throw 'Cannot write the practice export /docs/x.csv: Permission denied';
      return host.exports === 1
        ? '/docs/keyvane-practice-2026-03-10.csv'
        : '/docs/keyvane-practice-2026-03-10-2.csv';
    },
    'opener.reveal_item_in_dir': () => null,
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
  test('a problem is told once on the console and stays on the quiet line', async () => {
    const page = await env.open({
      initScript: practiceHost,
      // A web view started under LANG=C reports the language "C", which uPlot cannot take.
      initArg: {
        language: 'C',
        problem: {
          kind: 'damaged',
          message:
            'The practice record was damaged; it has been moved aside to /d/practice.sqlite3.damaged',
        },
      },
      beforeLoad: (p) => {
        p.consoleLines = [];
        p.on('console', (message) => p.consoleLines.push(message.text()));
      },
    });
    await openProgress(page);
    const shown = await progressShown(page);
    assert.deepEqual(
      [shown.problem, shown.sessionNote, shown.exportShown],
      [
        'The practice record was damaged and has been set aside; a new one was started.',
        null,
        true,
      ],
    );
    assert.equal(
      await page.getAttribute('#progressProblem', 'title'),
      'The practice record was damaged; it has been moved aside to /d/practice.sqlite3.damaged',
    );
    // Inversions fold into one cell: 6 answers, 3 right, the time weighted by right answers;
    // half wrong and a little slow is the middle colour.
    assert.deepEqual(shown.cells, [['progress-cell level-2', 'G7 · 6 · 50% · 2.8 s']]);
    assert.deepEqual([shown.plots, await page.evaluate(() => navigator.language)], [[1, 1], 'C']);
    await page.keyboard.press('Escape');
    await openProgress(page);
    assert.deepEqual(
      page.consoleLines.filter((line) => line.startsWith('Practice record:')),
      [
        'Practice record: The practice record was damaged; it has been moved aside to /d/practice.sqlite3.damaged',
      ],
    );
    await page.context().close();
  });

  test('the map shows the answers of the voicing type its filter picks, kept between openings', async () => {
    const page = await env.open({
      initScript: practiceHost,
      initArg: {
        moreRows: [
          {
            root: 'G',
            quality: 'dom7',
            inversion: 0,
            voicing: 'shell',
            answers: 2,
            correct: 0,
            medianMs: null,
            p90Ms: null,
          },
          {
            root: 'A',
            quality: 'min7',
            inversion: 1,
            voicing: 'rootlessA',
            answers: 3,
            correct: 3,
            medianMs: 900,
            p90Ms: 1000,
          },
        ],
      },
    });
    const filterShown = () =>
      page.evaluate(() => ({
        label: document.querySelector('.progress-filter span').textContent,
        options: [...progressVoicing.options].map((o) => `${o.value}:${o.textContent}`),
        picked: progressVoicing.value,
      }));
    const titles = async () => (await progressShown(page)).cells.map(([, title]) => title);
    await openProgress(page);
    assert.deepEqual(await filterShown(), {
      label: 'Voicing type',
      options: [
        'all:All types',
        'close:Close',
        'shell:Shell',
        'rootlessA:Rootless A',
        'rootlessB:Rootless B',
        'drop2:Drop 2',
        'twoHanded:Two-handed',
      ],
      picked: 'all',
    });
    // All types fold together: G7 is 8 answers, 3 right, 2.8 s over its right answers.
    assert.deepEqual(await titles(), ['Amin7 · 3 · 100% · 0.9 s', 'G7 · 8 · 38% · 2.8 s']);
    await page.selectOption('#progressVoicing', 'shell');
    assert.deepEqual(await titles(), ['G7 · 2 · 0% · –']);
    await page.selectOption('#progressVoicing', 'close');
    assert.deepEqual(await titles(), ['G7 · 6 · 50% · 2.8 s']);
    await page.selectOption('#progressVoicing', 'rootlessB');
    assert.deepEqual([await titles(), (await progressShown(page)).unseen], [[], 12 * 26]);

    await page.keyboard.press('Escape');
    await page.selectOption('#langSelect', 'ko');
    await openProgress(page);
    const korean = await filterShown();
    assert.deepEqual(
      [korean.label, korean.options[0], korean.options[3], korean.picked],
      ['보이싱 유형', 'all:모든 유형', 'rootlessA:루트리스 A', 'rootlessB'],
    );
    assert.deepEqual(await titles(), []);
    await page.context().close();
  });

  test('an unwritable record: the line says practice is not recorded, though the reads fail too', async () => {
    const unwritable =
      'The practice record /ro/practice.sqlite3 cannot be written (Permission denied); practice goes on unrecorded';
    const unavailable = 'The practice record is not available; practice goes on unrecorded';
    const page = await env.open({
      initScript: practiceHost,
      initArg: { problem: { kind: 'unwritable', message: unwritable }, unreadable: unavailable },
      beforeLoad: (p) => {
        p.consoleLines = [];
        p.on('console', (message) => p.consoleLines.push(message.text()));
      },
    });
    await openProgress(page);
    const shown = await progressShown(page);
    assert.deepEqual(
      [shown.problem, shown.cells, shown.empty],
      ['Practice is not being recorded.', [], true],
    );
    assert.deepEqual(page.consoleLines, [
      `Practice record: ${unwritable}`,
      `Practice record: ${unavailable}`,
    ]);
    await page.context().close();
  });

  test('once answers are recorded again (a disk freed), the line no longer says they are not', async () => {
    const full = 'The answer could not be recorded: database or disk is full';
    const page = await env.open({
      initScript: practiceHost,
      initArg: { problem: { kind: 'notRecorded', message: full } },
    });
    const problemAfterOpening = async () => {
      await openProgress(page);
      const { problem } = await progressShown(page);
      await page.keyboard.press('Escape');
      return problem;
    };
    assert.equal(await problemAfterOpening(), 'Practice is not being recorded.');
    // The host's status now says it records: the answer written after the disk was freed.
    assert.equal(await problemAfterOpening(), null);
    // Full again: said again.
    await page.evaluate((message) => {
      __host.problem = { kind: 'notRecorded', message };
    }, full);
    assert.equal(await problemAfterOpening(), 'Practice is not being recorded.');
    await page.context().close();
  });

  test('a damaged record set aside stays on the line while the new one records', async () => {
    const damaged = 'The practice record was damaged; it has been moved aside to /d/p.damaged';
    const page = await env.open({
      initScript: practiceHost,
      initArg: { problem: { kind: 'damaged', message: damaged } },
    });
    await openProgress(page);
    await page.keyboard.press('Escape');
    await openProgress(page);
    assert.equal(
      (await progressShown(page)).problem,
      'The practice record was damaged and has been set aside; a new one was started.',
    );
    await page.context().close();
  });

  test('Export shows the written path with a link that reveals it; a failure is shown as such', async () => {
    const page = await env.open({ initScript: practiceHost });
    await openProgress(page);
    await page.click('#progressExport');
    await page.waitForSelector('#progressReveal');
    assert.equal(
      await page.textContent('#progressExportResult'),
      'Saved to /docs/keyvane-practice-2026-03-10.csvShow in folder',
    );
    await page.click('#progressReveal');
    await page.waitForFunction(() =>
      __host.calls.some(([name]) => name === 'opener.reveal_item_in_dir'),
    );
    assert.deepEqual(
      await page.evaluate(() => __host.calls.filter(([name]) => /export|reveal/.test(name))),
      [
        ['export_practice', {}],
        ['opener.reveal_item_in_dir', { path: '/docs/keyvane-practice-2026-03-10.csv' }],
      ],
    );
    await page.click('#progressExport');
    await page.waitForFunction(() => progressExportResult.textContent.includes('-2.csv'));
    await page.click('#progressExport');
    await page.waitForFunction(() => !progressExportResult.textContent.startsWith('Saved'));
    assert.equal(
      await page.textContent('#progressExportResult'),
      'Cannot write the practice export /docs/x.csv: Permission denied',
    );
    await page.context().close();
  });

  test('the plots take the page colours in light and dark', async () => {
    const page = await env.open({ initScript: practiceHost });
    await openProgress(page);
    // Today's bar, in the accent colour of the theme.
    const barPixels = (rgb) =>
      page.evaluate((colour) => {
        const canvas = progressAnswersPlot.querySelector('canvas');
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        let count = 0;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i + 3] > 250 && colour.every((c, k) => Math.abs(data[i + k] - c) < 4))
            count += 1;
        }
        return count;
      }, rgb);
    const light = [0x1a, 0x1a, 0x1a];
    const dark = [0xe5, 0xe5, 0xe5];
    assert.ok((await barPixels(light)) > 100, 'a dark bar in the light theme');
    await page.click('#themeToggle');
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await page.waitForFunction((colour) => {
      const canvas = progressAnswersPlot.querySelector('canvas');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] > 250 && colour.every((c, k) => Math.abs(data[i + k] - c) < 4)) return true;
      }
      return false;
    }, dark);
    assert.ok((await barPixels(dark)) > 100, 'a light bar in the dark theme');
    assert.equal(await barPixels(light), 0);
    await page.context().close();
  });
});
