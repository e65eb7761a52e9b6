import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { QUALITY_IDS } from '../../../ui/theory/chords.js';
import { ROOTS_ARRAY } from '../../../ui/theory/notes.js';
import { blurFocus, queuedRandom, setUpBrowser, textOf } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

const chordOnScreen = async (page) => [
  await textOf(page, 'chordName'),
  await textOf(page, 'chordInversion'),
];
const activeValues = (page, group) =>
  page.$$eval(`.chip.active[data-group="${group}"]`, (chips) => chips.map((c) => c.dataset.value));

describe('start-up', () => {
  test('shows CMaj7 in root position with the default chips, whatever the chips say', async () => {
    const page = await env.open();
    assert.deepEqual(await chordOnScreen(page), ['CMaj7', 'Root Position']);
    assert.deepEqual(await activeValues(page, 'keys'), ROOTS_ARRAY);
    assert.deepEqual(await activeValues(page, 'quality'), [
      'maj7',
      'min7',
      'dom7',
      'dim7',
      'min7b5',
      'maj9',
      'min9',
      'dom9',
    ]);
    assert.deepEqual(await activeValues(page, 'inv'), ['0', '1', '2', '3']);
    assert.equal(
      await page.locator('#loading').count(),
      0,
      'the first drawing replaces the placeholder',
    );
    assert.deepEqual(page.consoleErrors, []);
  });
});

describe('advance', () => {
  test('Space, Shift+Space and the Next button each draw one chord from the queued numbers', async () => {
    const page = await env.open({ initScript: queuedRandom });
    // keys: index floor(r*12); quality: floor(r*8); inversion: floor(r*4)
    const cases = [
      [() => page.keyboard.press('Space'), [0.6, 0.3, 0.5], ['G7', '2nd Inversion']],
      [() => page.keyboard.press('Shift+Space'), [0.1, 0.8, 0.99], ['C♯min9', '3rd Inversion']],
      [() => page.click('.btn-random'), [0.95, 0.55, 0.0], ['Bm7♭5', 'Root Position']],
      // The Next button keeps focus; Space then advances once, not twice.
      [() => page.keyboard.press('Space'), [0.0, 0.0, 0.3], ['CMaj7', '1st Inversion']],
    ];
    for (const [act, numbers, expected] of cases) {
      await page.evaluate((n) => window.__randomQueue.push(...n), numbers);
      await act();
      assert.deepEqual(await chordOnScreen(page), expected);
      assert.equal(await page.evaluate(() => window.__randomQueue.length), 0, 'exactly one draw');
    }
  });

  test('an auto-repeated Space advances once per key press', async () => {
    const page = await env.open({ initScript: queuedRandom });
    await page.evaluate(() => window.__randomQueue.push(...Array(9).fill(0.5)));
    await page.keyboard.down('Space');
    await page.keyboard.down('Space'); // repeat
    await page.keyboard.down('Space'); // repeat
    await page.keyboard.up('Space');
    assert.equal(await page.evaluate(() => window.__randomQueue.length), 0);
  });

  test('an empty group leaves the chord, its texts and the held notes alone', async () => {
    const page = await env.open();
    await page.evaluate(() => {
      _midi.currentPressedNotes.add(60);
      clearAllChips('keys');
    });
    const before = await page.locator('#output').innerHTML();
    await page.keyboard.press('Space');
    await page.click('.btn-random');
    assert.deepEqual(await chordOnScreen(page), ['CMaj7', 'Root Position']);
    assert.equal(await page.locator('#output').innerHTML(), before);
    assert.equal(await page.evaluate(() => _midi.currentPressedNotes.has(60)), true);

    // One key back on: the next advance draws from that key alone.
    await page.click('.chip[data-group="keys"][data-value="Eb"]');
    await blurFocus(page);
    for (let i = 0; i < 5; i += 1) {
      await page.keyboard.press('Space');
      // E♭ chords, or named from D♯ where E♭ would need double flats (D♯dim7).
      assert.match(await textOf(page, 'chordName'), /^(E♭|D♯)/);
    }
    assert.equal(
      await page.evaluate(() => _midi.currentPressedNotes.has(60)),
      true,
      'a key still down stays held',
    );
  });

  test('with only maj7 and the "3" inversion chip every chord is in 3rd inversion', async () => {
    const page = await env.open();
    await page.evaluate(() => {
      clearAllChips('quality');
      clearAllChips('inv');
    });
    await page.click('.chip[data-group="quality"][data-value="maj7"]');
    await page.click('.chip[data-group="inv"][data-value="3"]');
    await blurFocus(page);
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press('Space');
      const [name, inversion] = await chordOnScreen(page);
      assert.match(name, /Maj7$/);
      assert.equal(inversion, '3rd Inversion');
    }
  });

  test('chip clicks, All and Clear never redraw the chord', async () => {
    const page = await env.open();
    const before = await page.locator('#output').innerHTML();
    await page.click('.chip[data-group="keys"][data-value="C"]');
    await page.click('.chip[data-group="quality"][data-value="maj7"]');
    const qualityGroup = '.filter-group:has(.chip[data-group="quality"])';
    await page.click(`${qualityGroup} .chip-action[data-i18n="clear"]`);
    assert.deepEqual(await activeValues(page, 'quality'), []);
    await page.click(`${qualityGroup} .chip-action[data-i18n="all"]`);
    assert.deepEqual(await activeValues(page, 'quality'), QUALITY_IDS);
    assert.equal(await page.locator('#output').innerHTML(), before);
    assert.deepEqual(await chordOnScreen(page), ['CMaj7', 'Root Position']);
    assert.equal(await page.locator('.chip[data-value="C"]').getAttribute('class'), 'chip');
  });
});
