// The real window without a mouse: from the minimum window size, every option is reached
// and toggled with Tab and Space, the tempo changed, the Quiz tab chosen, the chord
// advanced and the Progress view opened and closed, with the focus always shown.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KEYS, profileFor } from './harness.js';

const OPTIONS = Object.freeze(['playEachChord', 'symbolOnly', 'focusWeak', 'advanceOnCorrect']);

// The focused element as a name, whether its focus shows, and what the walk checks on it.
const focused = (app) =>
  app.execute(`
    const element = document.activeElement;
    const style = getComputedStyle(element);
    return {
      name: element.id || element.className || element.tagName,
      // Its style, not its width: controls animate their changes, the outline's width too.
      ring: style.outlineStyle !== 'none',
      checked: element.type === 'checkbox' ? element.checked : null,
      value: element.type === 'range' ? element.value : null,
    };`);

// Whether the chord display, the staves and the indicators fit the score area with nothing
// cut off, and the advance button and the MIDI status are in view.
const layoutFits = (app) =>
  app.execute(`
    const area = document.querySelector('.score-area').getBoundingClientRect();
    const parts = ['#chordName', '#chordInversion', '#output', '#keyboardLine', '.beat-bar', '#barProgress']
      .map((selector) => [selector, document.querySelector(selector).getBoundingClientRect()]);
    const cut = parts.filter(([, box]) => box.top < area.top || box.bottom > area.bottom + 0.5).map(([s]) => s);
    const overlapping = parts.slice(1).filter(([, box], i) => box.top + 0.5 < parts[i][1].bottom).map(([s]) => s);
    const hidden = ['.btn-random', '#midiStatusText'].filter((selector) => {
      const element = document.querySelector(selector);
      const box = element.getBoundingClientRect();
      return !element.contains(document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    });
    return { size: [innerWidth, innerHeight], cut, overlapping, hidden };`);

test('a keyboard-only walk through the page in the smallest window', async (t) => {
  const profile = await profileFor(t);
  const app = await profile.launch();
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  await app.setWindowRect({ width: 900, height: 600 });
  const fits = await app.waitFor(
    () => layoutFits(app),
    (layout) => layout?.size[1] <= 600,
  );
  assert.deepEqual(fits, { size: [900, 600], cut: [], overlapping: [], hidden: [] });

  const seen = [];
  const done = new Set();
  const chord = () => app.text('#chordName');
  for (let press = 0; press < 120 && done.size < 8; press += 1) {
    await app.pressKey(KEYS.TAB);
    const stop = await focused(app);
    assert.ok(stop.ring, `the focus on ${stop.name} does not show`);
    seen.push(stop.name);
    if (OPTIONS.includes(stop.name) && !done.has(stop.name)) {
      await app.pressKey(KEYS.SPACE);
      assert.equal((await focused(app)).checked, !stop.checked, `Space toggles ${stop.name}`);
      done.add(stop.name);
    } else if (stop.name === 'bpmSlider' && !done.has('tempo')) {
      await app.pressKey(KEYS.ARROW_RIGHT);
      assert.deepEqual([(await focused(app)).value, await app.text('#bpmDisplay')], ['121', '121']);
      done.add('tempo');
    } else if (/mode-tab/.test(stop.name) && !done.has('tab')) {
      // The first tab is Practice; the next one, Quiz, is chosen with Space.
      await app.pressKey(KEYS.TAB);
      await app.pressKey(KEYS.SPACE);
      const selected = await app.execute(
        'return [...document.querySelectorAll(".mode-tab")].map((tab) => tab.getAttribute("aria-selected"))',
      );
      assert.deepEqual(selected, ['false', 'true']);
      done.add('tab');
    } else if (stop.name === 'progressOpen' && !done.has('progress')) {
      await app.pressKey(KEYS.ENTER);
      assert.equal(
        await app.waitFor(
          () => app.execute('return progressView.hidden'),
          (hidden) => hidden === false,
        ),
        false,
      );
      await app.pressKey(KEYS.ESCAPE);
      assert.equal(
        await app.execute('return progressView.hidden'),
        true,
        'Escape closes the Progress view',
      );
      done.add('progress');
    } else if (/btn-random/.test(stop.name) && !done.has('advance')) {
      // The draw may repeat a chord; several presses in a row cannot all repeat it.
      const first = await chord();
      let changed = false;
      for (let tries = 0; tries < 8 && !changed; tries += 1) {
        await app.pressKey(KEYS.ENTER);
        changed = (await chord()) !== first;
      }
      assert.ok(changed, 'Enter on the advance button shows another chord');
      done.add('advance');
    }
  }
  assert.deepEqual(
    [...done].sort(),
    [...OPTIONS, 'advance', 'progress', 'tab', 'tempo'].sort(),
    `reached: ${seen.join(' ')}`,
  );
  assert.deepEqual(
    await app.execute(
      `return ${JSON.stringify(OPTIONS)}.map((id) => document.getElementById(id).checked)`,
    ),
    [true, true, true, true],
  );

  // Back on the page, Space advances and ? shows the keys, which Escape hides again.
  await app.execute('document.activeElement.blur()');
  await app.pressKey('?');
  assert.equal(await app.execute('return keysHelp.hidden'), false);
  await app.pressKey(KEYS.ESCAPE);
  assert.equal(await app.execute('return keysHelp.hidden'), true);
  await app.quit();
});
