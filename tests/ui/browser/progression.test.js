import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { queuedRandom, setUpBrowser, textOf } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

/** The strip as text: the key line, then each step, "*" marking the current one. */
const strip = (page) =>
  page.$eval('#progressionDisplay', (display) =>
    [...display.children].map((item) => {
      if (item.classList.contains('prog-step'))
        return item.textContent + (item.classList.contains('current') ? '*' : '');
      return item.textContent;
    }),
  );

const chordName = (page) => textOf(page, 'chordName');

async function openInMode(mode, { key = 'C', random } = {}) {
  const page = await env.open({ initScript: random ? queuedRandom : undefined });
  if (random) await page.evaluate((numbers) => window.__randomQueue.push(...numbers), random);
  // The selector is hidden until a progression is chosen; it is only read at a start.
  await page.$eval(
    '#iiViKey',
    (select, value) => {
      select.value = value;
    },
    key,
  );
  await page.selectOption('#modeSelect', mode);
  return page;
}

test('choosing a progression shows its first chord at once and steps round in a fixed key', async () => {
  const page = await openInMode('251');
  assert.equal(await chordName(page), 'Dmin7');
  assert.deepEqual(await strip(page), [
    'Key: C Major',
    'ii: Dmin7*',
    '→',
    'V: G7',
    '→',
    'I: CMaj7',
  ]);
  assert.equal(await textOf(page, 'nextBtnLabel'), 'Next');
  const visibleGroups = await page.$$eval('.filter-group', (groups) =>
    groups.filter((g) => g.offsetParent).map((g) => g.querySelector('.filter-label').dataset.i18n),
  );
  assert.deepEqual(visibleGroups, ['startingKey', 'keyOrder']);

  const seen = [];
  for (const advance of [
    () => page.click('.btn-random'),
    () => page.keyboard.press('Space'),
    () => page.keyboard.press('Space'),
  ]) {
    await advance();
    seen.push(await chordName(page));
  }
  assert.deepEqual(seen, ['G7', 'CMaj7', 'Dmin7']);
  assert.deepEqual(await strip(page), [
    'Key: C Major',
    'ii: Dmin7*',
    '→',
    'V: G7',
    '→',
    'I: CMaj7',
  ]);
});

test('a random key is drawn at the start and redrawn only at each wrap', async () => {
  // Numbers in order: key, then one inversion per chord shown (all four chips active).
  const page = await openInMode('tritone', { key: 'random', random: [0.5, 0, 0, 0, 0.0, 0] });
  assert.equal((await strip(page))[0], 'Key: G♭ Major');
  assert.equal(await chordName(page), 'G♯min7');
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
  assert.equal((await strip(page))[0], 'Key: G♭ Major');
  await page.keyboard.press('Space');
  assert.deepEqual(await strip(page), [
    'Key: C Major',
    'ii: Dmin7*',
    '→',
    '♭II: D♭Maj7',
    '→',
    'I: CMaj7',
  ]);
  assert.equal(await page.evaluate(() => window.__randomQueue.length), 0);
});

test('a fixed key picked while running applies at the next pass; so does "random"', async () => {
  const page = await openInMode('minor251', { key: 'D' });
  await page.selectOption('#iiViKey', 'F');
  // The pass running stays in D to its end.
  for (let i = 0; i < 2; i += 1) await page.keyboard.press('Space');
  assert.equal((await strip(page))[0], 'Key: D Major');
  await page.keyboard.press('Space');
  assert.equal((await strip(page))[0], 'Key: F Major');
  assert.equal(await chordName(page), 'Gmin7');

  await page.selectOption('#iiViKey', 'random');
  await page.evaluate(() => {
    Math.random = () => 0.95; // B
  });
  for (let i = 0; i < 3; i += 1) await page.keyboard.press('Space');
  assert.equal((await strip(page))[0], 'Key: B Major');
});

test('the hidden inversion chips still decide; with none active the chords are in root position', async () => {
  const page = await openInMode('blues', { key: 'F' });
  await page.evaluate(() => clearAllChips('inv'));
  for (let i = 0; i < 6; i += 1) {
    await page.keyboard.press('Space');
    assert.equal(await textOf(page, 'chordInversion'), 'Root Position');
  }
  await page.evaluate(() =>
    document.querySelector('.chip[data-group="inv"][data-value="2"]').classList.add('active'),
  );
  await page.keyboard.press('Space');
  assert.equal(await textOf(page, 'chordInversion'), '2nd Inversion');
  // Keys and qualities have no say: the progression goes on in F.
  await page.evaluate(() => clearAllChips('keys'));
  await page.keyboard.press('Space');
  assert.equal(await chordName(page), 'FMaj7');
});

test('back to random keeps the chord, shows the chips as they were and empties the strip', async () => {
  const page = await openInMode('gospel', { key: 'Eb' });
  await page.keyboard.press('Space');
  await page.evaluate(() => document.querySelector('.chip[data-value="maj7"]').click());
  const chord = await chordName(page);
  await page.selectOption('#modeSelect', 'random');
  assert.equal(await chordName(page), chord);
  assert.deepEqual(await strip(page), []);
  assert.equal(await page.isHidden('#iiViOptions'), true);
  assert.equal(await page.locator('.filter-group:visible').count(), 3);
  assert.equal(await page.getAttribute('.chip[data-value="maj7"]', 'class'), 'chip');
  assert.equal(await textOf(page, 'nextBtnLabel'), 'Random');
});

test('the Next label follows the mode in the current language', async () => {
  const page = await openInMode('lofi');
  await page.selectOption('#langSelect', 'ja');
  assert.equal(await textOf(page, 'nextBtnLabel'), '次へ');
  await page.selectOption('#modeSelect', 'random');
  assert.equal(await textOf(page, 'nextBtnLabel'), 'ランダム');
  await page.selectOption('#modeSelect', 'autumn');
  assert.equal(await textOf(page, 'nextBtnLabel'), '次へ');
  assert.equal(
    await page.$eval('#modeSelect', (s) => s.options[0].textContent),
    '🎲 ランダムコード',
  );
});
