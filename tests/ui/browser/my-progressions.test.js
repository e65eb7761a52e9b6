import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { queuedRandom, setUpBrowser, textOf } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

const STORED = 'kv-my-progressions';

/** The strip as text: the key line, then each step, "*" marking the current one. */
const strip = (page) =>
  page.$$eval('#progressionDisplay > :not(.prog-arrow)', (items) =>
    items.map((item) => item.textContent + (item.classList.contains('current') ? '*' : '')),
  );

const myGroup = (page) =>
  page.$eval('#modeSelect', (select) => {
    const group = select.querySelector('optgroup:last-of-type');
    return [group.label, ...[...group.children].map((o) => `${o.value}=${o.textContent}`)];
  });

const stored = (page, key = STORED) => page.evaluate((k) => localStorage.getItem(k), key);

async function setStartingKey(page, key) {
  // The selector is hidden until a progression is chosen; it is only read at a start.
  await page.$eval(
    '#iiViKey',
    (select, value) => {
      select.value = value;
    },
    key,
  );
}

async function addProgression(page, name, chords) {
  await page.selectOption('#modeSelect', 'my-add');
  await page.fill('#myProgName', name);
  await page.fill('#myProgChords', chords);
  await page.click('#myProgSave');
}

test('add with a mistake first, then use it in a fixed key', async () => {
  const page = await env.open();
  await setStartingKey(page, 'C');
  await page.selectOption('#modeSelect', 'my-add');
  assert.equal(await page.isVisible('#myProgEditor'), true);
  assert.equal(await page.inputValue('#modeSelect'), 'random', '"Add…" is no mode');
  assert.equal(await page.isHidden('#iiViOptions'), true);

  await page.fill('#myProgName', 'Blue Bossa A');
  await page.click('#myProgChords');
  // Space types into the field and does not advance.
  await page.keyboard.type('iimin7 V7 Imaj13');
  assert.equal(await page.inputValue('#myProgChords'), 'iimin7 V7 Imaj13');
  assert.equal(await textOf(page, 'chordName'), 'CMaj7');
  await page.keyboard.press('Enter');
  assert.equal(await textOf(page, 'myProgError'), 'Unknown quality "maj13" at chord 3');
  assert.equal(await stored(page), null, 'nothing stored on an error');

  await page.fill('#myProgChords', 'iimin7 V7 IMaj7 ♭VI7');
  await page.click('#myProgSave');
  assert.equal(await page.isHidden('#myProgEditor'), true);
  assert.deepEqual(await myGroup(page), ['My progressions', 'my-1=Blue Bossa A', 'my-add=Add…']);
  assert.equal(await page.inputValue('#modeSelect'), 'my-1');
  assert.deepEqual(JSON.parse(await stored(page)), {
    version: 1,
    progressions: [{ id: 'my-1', name: 'Blue Bossa A', chords: 'iimin7 V7 IMaj7 ♭VI7' }],
  });

  // It runs like a built-in progression: first chord at once, then round in C.
  assert.equal(await textOf(page, 'nextBtnLabel'), 'Next');
  assert.deepEqual(await strip(page), [
    'Key: C Major',
    'ii: Dmin7*',
    'V: G7',
    'I: CMaj7',
    '♭VI: A♭7',
  ]);
  const seen = [];
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press('Space');
    seen.push(await textOf(page, 'chordName'));
  }
  assert.deepEqual(seen, ['G7', 'CMaj7', 'A♭7', 'Dmin7']);
  assert.equal((await strip(page))[0], 'Key: C Major');
  assert.equal(await page.isVisible('#myProgEdit'), true);
  assert.deepEqual(page.consoleErrors, []);
});

test('with random keys a new key is drawn at the start and at each wrap', async () => {
  const page = await env.open({
    initScript: queuedRandom,
    storage: {
      [STORED]: JSON.stringify({
        version: 1,
        progressions: [{ id: 'my-3', name: 'Two', chords: 'ivmin7 ♭VII7' }],
      }),
    },
  });
  // Numbers in order: key, then one inversion per chord shown.
  await page.evaluate(() => window.__randomQueue.push(0.5, 0, 0, 0.95, 0));
  await page.selectOption('#modeSelect', 'my-3');
  assert.deepEqual(await strip(page), ['Key: G♭ Major', 'iv: Bmin7*', '♭VII: E7']);
  await page.keyboard.press('Space');
  assert.equal(await textOf(page, 'chordName'), 'E7');
  await page.keyboard.press('Space');
  assert.deepEqual(await strip(page), ['Key: B Major', 'iv: Emin7*', '♭VII: A7']);
  assert.equal(await page.evaluate(() => window.__randomQueue.length), 0);
});

test('edit restarts the progression with the new chords; delete goes back to random chords', async () => {
  const page = await env.open();
  await setStartingKey(page, 'F');
  await addProgression(page, 'First', 'iimin7 V7 IMaj7');
  await addProgression(page, 'Second', 'IMaj7 vimin7');
  assert.deepEqual(await myGroup(page), [
    'My progressions',
    'my-1=First',
    'my-2=Second',
    'my-add=Add…',
  ]);
  await page.selectOption('#modeSelect', 'my-1');
  await page.keyboard.press('Space');

  await page.click('#myProgEdit');
  assert.equal(await page.inputValue('#myProgName'), 'First');
  assert.equal(await page.inputValue('#myProgChords'), 'iimin7 V7 IMaj7');
  assert.equal(await page.isVisible('#myProgDelete'), true);
  assert.equal(await page.isHidden('#myProgActions'), true);
  // Another progression's name is taken.
  await page.fill('#myProgName', 'Second');
  await page.click('#myProgSave');
  assert.equal(await textOf(page, 'myProgError'), 'A progression named "Second" already exists');
  await page.fill('#myProgName', 'First, changed');
  await page.fill('#myProgChords', 'iim7♭5 V7♭9 imin7');
  await page.click('#myProgSave');
  assert.deepEqual(await myGroup(page), [
    'My progressions',
    'my-1=First, changed',
    'my-2=Second',
    'my-add=Add…',
  ]);
  assert.deepEqual(await strip(page), ['Key: F Major', 'ii: Gm7♭5*', 'V: C7♭9', 'i: Fmin7']);
  assert.equal(await textOf(page, 'chordName'), 'Gm7♭5');

  // Cancel leaves everything as it was.
  await page.click('#myProgEdit');
  await page.fill('#myProgChords', 'V7');
  await page.click('#myProgCancel');
  assert.equal(JSON.parse(await stored(page)).progressions[0].chords, 'iim7♭5 V7♭9 imin7');

  await page.click('#myProgEdit');
  await page.click('#myProgDelete');
  assert.deepEqual(await myGroup(page), ['My progressions', 'my-2=Second', 'my-add=Add…']);
  assert.equal(await page.inputValue('#modeSelect'), 'random');
  assert.equal(await textOf(page, 'nextBtnLabel'), 'Random');
  assert.equal(await page.isHidden('#iiViOptions'), true);
  assert.equal(await page.isHidden('#myProgActions'), true);
  assert.deepEqual(JSON.parse(await stored(page)).progressions, [
    { id: 'my-2', name: 'Second', chords: 'IMaj7 vimin7' },
  ]);
  assert.deepEqual(page.consoleErrors, []);
});

test('saved progressions are there after a reload, and the texts follow the language', async () => {
  const page = await env.open();
  await addProgression(page, 'Keeper', '♭IIMaj7 I6/9');
  await page.reload();
  await page.waitForSelector('#output svg');
  assert.deepEqual(await myGroup(page), ['My progressions', 'my-1=Keeper', 'my-add=Add…']);
  await setStartingKey(page, 'E');
  await page.selectOption('#modeSelect', 'my-1');
  assert.deepEqual(await strip(page), ['Key: E Major', '♭II: FMaj7*', 'I: E6/9']);

  await page.selectOption('#modeSelect', 'my-add');
  await page.click('#myProgSave');
  assert.equal(await textOf(page, 'myProgError'), 'Give the progression a name');
  await page.selectOption('#langSelect', 'ko');
  assert.deepEqual(await myGroup(page), ['내 진행', 'my-1=Keeper', 'my-add=추가…']);
  assert.equal(await textOf(page, 'myProgError'), '진행 이름을 입력하세요');
  assert.equal(await textOf(page, 'myProgSave'), '저장');
});

test('a damaged stored value is set aside and reported once; what can be read stays', async () => {
  const cases = [
    ['{"version":1,"progressions":[{"id":"my-1"', []],
    [
      JSON.stringify({
        version: 1,
        progressions: [
          { id: 'my-2', name: 'Ok', chords: 'V7 IMaj7' },
          { id: 'my-3', name: 'Bad', chords: 'Imaj13' },
        ],
      }),
      ['my-2=Ok'],
    ],
  ];
  for (const [damaged, kept] of cases) {
    const page = await env.open({
      storage: { [STORED]: damaged, [`${STORED}.damaged`]: 'an earlier one' },
    });
    assert.deepEqual(page.consoleErrors, []);
    assert.equal(await page.isVisible('#myProgNotice'), true);
    assert.equal(
      await textOf(page, 'myProgNotice'),
      'Saved progressions could not be read; they were set aside.',
    );
    assert.deepEqual((await myGroup(page)).slice(1), [...kept, 'my-add=Add…']);
    assert.equal(
      await stored(page, `${STORED}.damaged`),
      'an earlier one',
      'an earlier backup is kept',
    );
    assert.equal(await stored(page, `${STORED}.damaged-2`), damaged);
    const rest = await stored(page);
    assert.deepEqual(
      rest && JSON.parse(rest).progressions.map(({ id }) => id),
      kept.length ? ['my-2'] : null,
    );

    await page.reload();
    await page.waitForSelector('#output svg');
    assert.equal(await page.isHidden('#myProgNotice'), true, 'reported once');
    assert.equal(await stored(page, `${STORED}.damaged-3`), null);
    // The page works as before: a new progression can be added and used.
    await addProgression(page, 'Fresh', 'V7 IMaj7');
    assert.equal(await page.isVisible('#iiViOptions'), true);
    assert.deepEqual(page.consoleErrors, []);
  }
});

test('shorthand qualities are read, the hint lists them, and ♯IV°7 is written F♯dim7', async () => {
  const page = await env.open();
  await setStartingKey(page, 'C');
  await page.selectOption('#modeSelect', 'my-add');
  assert.match(
    await textOf(page, 'myProgQualities'),
    /^Maj7 \(Δ7 Δ \^7 M7 ma7\), min7 \(m7 -7 mi7\), 7, dim7 \(°7 o7 °\), m7♭5 \(ø7 ø m7b5/,
  );
  await addProgression(page, 'Shorthand', 'ii-7 V7alt IΔ7 ♯IV°7 viiø7');
  assert.equal(await textOf(page, 'myProgError'), '');
  assert.deepEqual((await strip(page)).slice(1), [
    'ii: Dmin7*',
    'V: G7alt',
    'I: CMaj7',
    '♯IV: F♯dim7',
    'vii: Bm7♭5',
  ]);
  assert.equal(await textOf(page, 'chordName'), 'Dmin7');
});
