// The page for everyone: it lays out whole from the window's minimum size up, works from
// the keyboard alone, and tells screen readers what its controls are and what happens.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { LANGS } from '../../../ui/view/languages.js';
import { queuedRandom, setUpBrowser, transitionsEnded } from './harness.js';
import { webMidiStandIn } from './midi-stand-ins.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

const SIZES = Object.freeze([
  [900, 600],
  [1024, 600],
  [1200, 800],
  [1280, 720],
  [1920, 1080],
]);

// The options under their checkboxes.
const OPTIONS = Object.freeze([
  'playEachChord',
  'playSound',
  'symbolOnly',
  'focusWeak',
  'advanceOnCorrect',
]);

async function openAt([width, height], { names = [], storage } = {}) {
  const page = await env.open({
    viewport: { width, height },
    storage,
    // The stand-in goes in as text: init scripts run in the page, not here.
    initScript: ({ source, names: inputs }) => {
      const real = Math.random;
      window.__randomQueue = [];
      Math.random = () => (window.__randomQueue.length ? window.__randomQueue.shift() : real());
      new Function('names', `(${source})({ names })`)(inputs);
    },
    initArg: { source: webMidiStandIn.toString(), names },
  });
  if (names.length) {
    await page.waitForFunction(
      () => midiDot.classList.contains('connected') && document.querySelector('#liveOutput svg'),
    );
  }
  // The live staff fades in over 0.3 s.
  await transitionsEnded(page);
  return page;
}

/** Boxes of what the score area shows, top to bottom, and of each staff drawing. */
const scoreLayout = (page) =>
  page.evaluate(() => {
    const box = (element) => {
      const { top, bottom, left, right, width, height } = element.getBoundingClientRect();
      return { top, bottom, left, right, width, height };
    };
    const area = document.querySelector('.score-area');
    const shown = (element) => element && element.offsetParent !== null;
    const parts = [
      ['chord name', '#chordName'],
      ['hear button', '#hearBtn'],
      ['inversion line', '#chordInversion'],
      ['target staff', '#output'],
      ['verdict', '#checkResult'],
      ['live staff', '#liveOutput'],
      ['keyboard line', '#keyboardLine'],
      ['beat dots', '.beat-bar'],
      ['bar progress', '#barProgress'],
    ]
      .map(([name, selector]) => [name, document.querySelector(selector)])
      .filter(([, element]) => shown(element))
      .map(([name, element]) => ({ name, ...box(element) }));
    const staves = ['#output', '#liveOutput']
      .map((selector) => document.querySelector(selector))
      .filter(shown)
      .map((container) => ({
        container: box(container),
        svg: box(container.querySelector('svg')),
      }));
    return {
      area: box(area),
      scrolls: area.scrollHeight > area.clientHeight,
      topBar: box(document.querySelector('.top-bar')),
      parts,
      staves,
    };
  });

function assertWholeAndApart({ area, scrolls, topBar, parts, staves }, where) {
  assert.equal(scrolls, false, `${where}: the score area needs scrolling`);
  for (const part of parts) {
    assert.ok(
      part.top >= area.top && part.bottom <= area.bottom + 0.5,
      `${where}: ${part.name} cut off vertically`,
    );
    assert.ok(
      part.left >= area.left && part.right <= area.right + 0.5,
      `${where}: ${part.name} cut off sideways`,
    );
  }
  // The hear button sits beside the name, every other part under the one before it.
  const column = parts.filter((part) => part.name !== 'hear button');
  for (let index = 1; index < column.length; index += 1) {
    const [above, below] = [column[index - 1], column[index]];
    assert.ok(above.bottom <= below.top + 0.5, `${where}: ${above.name} overlaps ${below.name}`);
  }
  const hear = parts.find((part) => part.name === 'hear button');
  assert.ok(
    hear.right <= topBar.left || hear.top >= topBar.bottom,
    `${where}: the hear button is under the top bar`,
  );
  for (const { container, svg } of staves) {
    assert.ok(
      svg.top >= container.top &&
        svg.bottom <= container.bottom &&
        svg.left >= container.left &&
        svg.right <= container.right,
      `${where}: a staff drawing overflows its card`,
    );
    assert.ok(
      Math.abs(svg.width / svg.height - 400 / 210) < 0.02,
      `${where}: a staff drawing is distorted`,
    );
  }
}

describe('layout', () => {
  for (const size of SIZES) {
    for (const names of [[], ['Keystation 61']]) {
      const where = `${size.join(' × ')}${names.length ? ' with a keyboard' : ''}`;
      test(`at ${where} every part of the score area is whole and apart`, async () => {
        const page = await openAt(size, { names });
        const layout = await scoreLayout(page);
        assertWholeAndApart(layout, where);
        const scales = layout.staves.map(({ svg }) => svg.width / 400);
        assert.ok(
          scales.every((scale) => scale <= 1.6 + 0.005),
          `${where}: staves above 1.6 × (${scales})`,
        );
        assert.ok(
          new Set(scales.map((s) => s.toFixed(3))).size === 1,
          `${where}: the two staves differ in size`,
        );
        if (size[1] >= 1080)
          assert.ok(scales[0] > 1.2, `${where}: the staves could grow (${scales})`);
        await page.context().close();
      });
    }
  }

  test('the staves fill the room the collapsed sidebar leaves, and shrink back with it', async () => {
    const page = await openAt([900, 600], { names: ['Keystation 61'] });
    await page.click('#sidebarToggle');
    await page.waitForFunction(
      () => document.getElementById('sidebar').getBoundingClientRect().width === 0,
    );
    assertWholeAndApart(await scoreLayout(page), 'collapsed at 900 × 600');
    await page.context().close();
  });

  for (const size of [
    [900, 600],
    [1200, 800],
  ]) {
    test(`at ${size.join(' × ')} the advance button and the MIDI status are in view, in both themes`, async () => {
      for (const theme of ['light', 'dark']) {
        const page = await openAt(size, { storage: { 'kv-theme': theme } });
        // In view, and the element itself answers a point at its centre (nothing covers it).
        const inView = await page.evaluate(() =>
          ['.btn-random', '#midiStatusText', '#midiDot'].map((selector) => {
            const element = document.querySelector(selector);
            const { top, bottom, left, right } = element.getBoundingClientRect();
            const hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
            return [selector, bottom <= innerHeight && top >= 0 && element.contains(hit)];
          }),
        );
        assert.deepEqual(
          inView,
          [
            ['.btn-random', true],
            ['#midiStatusText', true],
            ['#midiDot', true],
          ],
          theme,
        );
        await page.context().close();
      }
    });
  }

  test('without a keyboard a line under the staves says so, in the language of the page', async () => {
    const page = await openAt([900, 600]);
    const line = () => page.evaluate(() => [keyboardLine.hidden, keyboardLineText.textContent]);
    // Chromium here has Web MIDI with no input, so the page finds no device.
    await page.evaluate(() => setLang('ja'));
    assert.deepEqual(await line(), [false, LANGS.ja.noMidi]);
    await page.evaluate(() => window.__webMidi.plug('Keystation 61'));
    await page.waitForFunction(() => keyboardLine.hidden);
    await page.evaluate(() => window.__webMidi.unplug(0));
    await page.waitForFunction(() => !keyboardLine.hidden);
    assert.deepEqual(await line(), [false, 'No MIDI device']);
    await page.context().close();
  });

  test('unchecked boxes stand out from the sidebar in both themes; only Latin titles are spaced out', async () => {
    const page = await openAt([1200, 800]);
    for (const theme of ['light', 'dark']) {
      await page.evaluate(
        (name) => document.documentElement.setAttribute('data-theme', name),
        theme,
      );
      await transitionsEnded(page); // the sidebar's background fades over 0.3 s
      const contrast = await page.evaluate(() => {
        const rgb = (text) =>
          text
            .match(/\d+(\.\d+)?/g)
            .slice(0, 3)
            .map(Number);
        const luminance = (colour) => {
          const [r, g, b] = rgb(colour).map((c) => {
            const s = c / 255;
            return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const ratio = (a, b) => {
          const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
          return (light + 0.05) / (dark + 0.05);
        };
        const sidebar = getComputedStyle(document.getElementById('sidebar')).backgroundColor;
        return [...document.querySelectorAll('.sidebar input[type="checkbox"]')].map((box) => {
          const style = getComputedStyle(box);
          // A box the page draws itself: the engine's own may be all but invisible in the dark.
          return [
            box.id,
            style.appearance === 'none' && style.borderTopStyle !== 'none'
              ? ratio(style.borderTopColor, sidebar)
              : 0,
          ];
        });
      });
      for (const [id, ratio] of contrast)
        assert.ok(ratio >= 3, `${theme}: #${id} has contrast ${ratio.toFixed(2)}`);
    }
    const spacing = (lang) =>
      page.evaluate(async (code) => {
        setLang(code);
        return [
          '.sidebar-title',
          '.filter-label',
          '.chord-inversion',
          '.live-staff-label',
          '.sidebar-hint',
        ].map((selector) => getComputedStyle(document.querySelector(selector)).letterSpacing);
      }, lang);
    assert.ok((await spacing('en')).every((value) => value !== 'normal' && value !== '0px'));
    for (const lang of ['ko', 'ja', 'zh']) {
      assert.ok(
        (await spacing(lang)).every((value) => value === 'normal' || value === '0px'),
        lang,
      );
    }
    await page.context().close();
  });
});

describe('keyboard', () => {
  const queued = (page) => page.evaluate(() => window.__randomQueue.length);
  const chord = (page) => page.evaluate(() => [chordName.textContent, chordInversion.textContent]);

  test('Space works the focused control and does not advance; elsewhere it advances', async () => {
    const page = await env.open({ initScript: queuedRandom });
    await page.evaluate(() => window.__randomQueue.push(0.6, 0.3, 0.5));
    const cases = [
      ['#playEachChord', () => page.evaluate(() => playEachChord.checked), true],
      ['#symbolOnly', () => page.evaluate(() => symbolOnly.checked), true],
      ['#focusWeak', () => page.evaluate(() => focusWeak.checked), true],
      ['#advanceOnCorrect', () => page.evaluate(() => advanceOnCorrect.checked), true],
      [
        '.mode-tab[data-check="check"]',
        () => page.evaluate(() => document.querySelector('.mode-tab.active').dataset.check),
        'check',
      ],
      [
        '.bar-btn[data-bars="4"]',
        () => page.evaluate(() => document.querySelector('.bar-btn.active').dataset.bars),
        '4',
      ],
      [
        '.chip[data-value="C"]',
        () =>
          page.evaluate(() =>
            document.querySelector('.chip[data-value="C"]').classList.contains('active'),
          ),
        false,
      ],
      ['#bpmSlider', () => page.evaluate(() => bpmSlider.value), '120'],
      ['#modeSelect', () => page.evaluate(() => modeSelect.value), 'random'],
      ['#langSelect', () => page.evaluate(() => langSelect.value), 'en'],
    ];
    for (const [selector, read, expected] of cases) {
      await page.focus(selector);
      await page.keyboard.press('Space');
      assert.deepEqual(await read(), expected, selector);
      assert.equal(await queued(page), 3, `Space on ${selector} advanced`);
      assert.deepEqual(await chord(page), ['CMaj7', 'Root Position']);
    }
    // Back on the page itself, Space advances again ("Focus on weak chords", now on, draws
    // in its own way).
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    assert.ok((await queued(page)) < 3, 'Space on the page drew a chord');
  });

  test('"Symbol only": Tab moves the focus as ever, holding V shows the notes', async () => {
    const page = await env.open({ storage: { 'kv-symbol-only': 'on' }, waitForChord: false });
    await page.waitForSelector('#output svg', { state: 'attached' });
    const shown = () => page.evaluate(() => !output.classList.contains('symbol-hidden'));
    assert.equal(await shown(), false);
    await page.focus('#symbolOnly');
    await page.keyboard.press('Tab');
    const before = await page.evaluate(() => document.activeElement.id);
    await page.keyboard.press('Shift+Tab');
    assert.equal(
      await page.evaluate(() => document.activeElement.id),
      'symbolOnly',
      'Shift+Tab returns to the box',
    );
    assert.notEqual(before, 'symbolOnly', 'Tab left the box');
    // The box can be turned off from the keyboard.
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => symbolOnly.checked), false);
    await page.keyboard.press('Space');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.down('v');
    assert.equal(await shown(), true, 'V held shows the staff');
    await page.keyboard.up('v');
    assert.equal(await shown(), false);
    assert.match(await page.evaluate(() => symbolOnly.labels[0].textContent), /\bV\b/);
  });

  test('Tab reaches every control in page order, each with a visible focus ring', async () => {
    const page = await env.open();
    const stops = [];
    for (let press = 0; press < 120; press += 1) {
      await page.keyboard.press('Tab');
      const stop = await page.evaluate(() => {
        const element = document.activeElement;
        const style = getComputedStyle(element);
        // Its style, not its width: controls animate their changes, the outline's width too.
        const ring = style.outlineStyle !== 'none';
        return { name: element.id || element.className || element.tagName, ring };
      });
      // Past the last control the focus leaves the page, or comes round to the first.
      if (stop.name === 'BODY' || (stops.length && stops[0].name === stop.name)) break;
      stops.push(stop);
    }
    const names = stops.map((stop) => stop.name);
    for (const stop of stops) assert.ok(stop.ring, `no focus ring on ${stop.name}`);
    const order = [
      'themeToggle',
      'sidebarToggle',
      'hearBtn',
      'playBtn',
      'bpmSlider',
      'volSlider',
      'pianoVolume',
      ...OPTIONS.slice(0, 4),
      'modeSelect',
      'advanceOnCorrect',
      'progressOpen',
      'langSelect',
    ];
    const positions = order.map((name) => names.indexOf(name));
    assert.ok(
      positions.every((position) => position >= 0),
      `missing from the Tab order: ${order.filter((_, i) => positions[i] < 0)}`,
    );
    assert.deepEqual(
      [...positions].sort((a, b) => a - b),
      positions,
      `out of order: ${names.join(' ')}`,
    );
    assert.ok(
      names.some((name) => /mode-tab/.test(name)) && names.some((name) => /btn-random/.test(name)),
    );
    // Each chip row is one stop, so the advance button is a few dozen presses away at most
    // (the two switches to play without MIDI and the offer of the on-screen keyboard included).
    assert.equal(
      names.filter((name) => name.split(' ').includes('chip')).length,
      3,
      names.join(' '),
    );
    assert.ok(names.findIndex((name) => /btn-random/.test(name)) < 38, names.join(' '));
  });

  test('the arrow keys move along a chip row, and Space toggles the chip there', async () => {
    const page = await env.open();
    await page.focus('.chip[data-value="C"]');
    const at = () => page.evaluate(() => document.activeElement.dataset.value);
    await page.keyboard.press('ArrowRight');
    assert.equal(await at(), 'Db');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await at(), 'B', 'round to the end of the row');
    await page.keyboard.press('Home');
    await page.keyboard.press('End');
    await page.keyboard.press('Space');
    assert.equal(await page.getAttribute('.chip[data-value="B"]', 'aria-pressed'), 'false');
    // The row's Tab stop is the chip last moved to.
    assert.deepEqual(
      await page.$$eval('.chip[data-group="keys"]', (chips) =>
        chips.filter((chip) => chip.tabIndex === 0).map((chip) => chip.dataset.value),
      ),
      ['B'],
    );
  });

  test('? opens the keys help, Escape closes it, the Progress view and the update dialog', async () => {
    const page = await env.open();
    await page.keyboard.press('?');
    assert.equal(await page.evaluate(() => keysHelp.hidden), false);
    const help = await page.evaluate(() => keysHelp.textContent);
    for (const key of ['Space', 'H', 'V', 'Esc', '?'])
      assert.ok(help.includes(key), `${key} missing from ${help}`);
    await page.keyboard.press('Tab');
    assert.equal(
      await page.evaluate(() => document.activeElement.id),
      'keysHelpClose',
      'the focus stays in the help',
    );
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => keysHelp.hidden), true);

    await page.focus('#progressOpen');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !progressView.hidden);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => progressView.hidden), true);

    await page.evaluate(async () => {
      const { showUpdateDialog } = await import('/view/update-dialog.js');
      showUpdateDialog({
        version: '0.2.0',
        body: 'Notes',
        downloadAndInstall: () => new Promise(() => {}),
      });
    });
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.querySelector('.update-overlay')), null);
  });
});

describe('screen readers', () => {
  const names = (page) =>
    page.evaluate(() =>
      Object.fromEntries(
        [
          'themeToggle',
          'sidebarToggle',
          'hearBtn',
          'playBtn',
          'keysHelpButton',
          'bpmSlider',
          'volSlider',
          'pianoVolume',
        ].map((id) => [id, document.getElementById(id).getAttribute('aria-label')]),
      ),
    );

  test('glyph buttons and sliders are named in each language', async () => {
    const page = await env.open();
    for (const lang of ['en', 'ko', 'ja', 'zh']) {
      await page.evaluate((code) => setLang(code), lang);
      const table = LANGS[lang];
      assert.deepEqual(await names(page), {
        themeToggle: table.switchTheme,
        sidebarToggle: table.hideSidebar,
        hearBtn: table.hearChordName,
        playBtn: table.playMetronome,
        keysHelpButton: table.keysHelp,
        bpmSlider: table.tempo,
        volSlider: table.metronomeVolume,
        pianoVolume: table.pianoVolume,
      });
    }
    assert.equal(LANGS.en.playMetronome, 'Play metronome');
    await page.click('#sidebarToggle');
    assert.equal(await page.getAttribute('#sidebarToggle', 'aria-label'), LANGS.zh.showSidebar);
    assert.equal(await page.getAttribute('#sidebarToggle', 'aria-expanded'), 'false');
  });

  test('chips, bar buttons and tabs expose their state', async () => {
    const page = await env.open();
    const state = () =>
      page.evaluate(() => ({
        c: document.querySelector('.chip[data-value="C"]').getAttribute('aria-pressed'),
        quality: [...document.querySelectorAll('.chip[data-group="quality"]')].filter(
          (c) => c.getAttribute('aria-pressed') === 'true',
        ).length,
        bars: [...document.querySelectorAll('.bar-btn')].map((b) => b.getAttribute('aria-pressed')),
        tabs: [...document.querySelectorAll('.mode-tab')].map((t) => [
          t.getAttribute('role'),
          t.getAttribute('aria-selected'),
        ]),
        tablist: document.querySelector('.mode-tabs').getAttribute('role'),
      }));
    assert.deepEqual(await state(), {
      c: 'true',
      quality: 8,
      bars: ['false', 'true', 'false', 'false'],
      tabs: [
        ['tab', 'true'],
        ['tab', 'false'],
      ],
      tablist: 'tablist',
    });
    await page.click('.chip[data-value="C"]');
    await page.evaluate(() => {
      selectAllChips('quality');
      setBarsPerChord(8);
      setCheckMode('check');
    });
    assert.deepEqual(await state(), {
      c: 'false',
      quality: 26,
      bars: ['false', 'false', 'false', 'true'],
      tabs: [
        ['tab', 'false'],
        ['tab', 'true'],
      ],
      tablist: 'tablist',
    });
    await page.evaluate(() => clearAllChips('quality'));
    assert.equal((await state()).quality, 0);
  });

  test('the chord shown and the verdict are read out politely, in the language of the page', async () => {
    const page = await openAt([1200, 800], { names: ['Keystation 61'] });
    const spoken = () =>
      page.evaluate(() => [announcer.getAttribute('aria-live'), announcer.textContent]);
    await page.evaluate(() => {
      setLang('ko');
      setCheckMode('check');
      window.__randomQueue.push(0.6, 0.3, 0.5);
      renderNext();
    });
    assert.deepEqual(await spoken(), ['polite', `G7, ${LANGS.ko.inv2}`]);
    // A wrong chord: five notes held that are not G7's.
    await page.evaluate(() =>
      [36, 48, 52, 55, 59].forEach((n) => window.__webMidi.send(0, [0x90, n, 90])),
    );
    await page.waitForFunction(() => checkResult.classList.contains('wrong'));
    assert.deepEqual(await spoken(), ['polite', LANGS.ko.tryAgain]);
  });
});
