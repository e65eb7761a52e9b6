import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ARTIFACTS_DIR, pixelsOf, setUpBrowser, textOf, transitionsEnded } from './harness.js';
import { webMidiStandIn } from './midi-stand-ins.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

const theme = (page) => page.evaluate(() => document.documentElement.dataset.theme);
const storedTheme = (page) => page.evaluate(() => localStorage.getItem('kv-theme'));
const style = (page, selector, property) =>
  page.$eval(selector, (element, p) => getComputedStyle(element)[p], property);

describe('markup', () => {
  test('starting values of the controls and hidden panels', async () => {
    const page = await env.open();
    const values = await page.evaluate(() => ({
      bpm: [bpmSlider.min, bpmSlider.max, bpmSlider.step, bpmSlider.value, bpmDisplay.textContent],
      volume: [volSlider.min, volSlider.max, volSlider.value],
      bars: [...document.querySelectorAll('.bar-btn.active')].map((b) => b.dataset.bars),
      tabs: [...document.querySelectorAll('.mode-tab.active')].map((t) => t.dataset.check),
      barLabel: barLabel.textContent,
      languages: [...langSelect.options].map((o) => [o.value, o.textContent]),
      liveHidden: liveStaffWrapper.hidden,
      progressionHidden: iiViOptions.hidden,
      playedShown: getComputedStyle(playedNotes).display !== 'none',
      title: document.title,
      lang: document.documentElement.lang,
    }));
    assert.deepEqual(values, {
      bpm: ['1', '200', '1', '120', '120'],
      volume: ['0', '100', '50'],
      bars: ['2'],
      tabs: ['free'],
      barLabel: 'Bar 1/2',
      languages: [
        ['en', 'English'],
        ['ko', '한국어'],
        ['ja', '日本語'],
        ['zh', '中文'],
      ],
      liveHidden: true,
      progressionHidden: true,
      playedShown: false,
      title: 'Keyvane',
      lang: 'en',
    });
  });
});

describe('themes', () => {
  test('first start is light; each press stores the new theme, which the next start restores', async () => {
    const page = await env.open();
    assert.deepEqual(
      [await theme(page), await textOf(page, 'themeToggle'), await storedTheme(page)],
      ['light', '◑', null],
    );
    assert.equal(await style(page, 'body', 'backgroundColor'), 'rgb(250, 250, 250)');

    await page.click('#themeToggle');
    assert.deepEqual(
      [await theme(page), await textOf(page, 'themeToggle'), await storedTheme(page)],
      ['dark', '◐', 'dark'],
    );
    await page.reload();
    await page.waitForSelector('#output svg');
    assert.deepEqual([await theme(page), await textOf(page, 'themeToggle')], ['dark', '◐']);
    await page.click('#themeToggle');
    assert.equal(await storedTheme(page), 'light');
  });

  test('dark: the staves are inverted by the style sheet and nothing is redrawn', async () => {
    const page = await env.open({ storage: { 'kv-theme': 'dark' } });
    assert.equal(await theme(page), 'dark');
    await page.evaluate(() => {
      _midi.showLiveStaff();
      document.querySelector('#output svg').dataset.marker = 'first';
    });
    for (const id of ['output', 'liveOutput']) {
      assert.equal(await style(page, `#${id} svg`, 'filter'), 'invert(1)', id);
      assert.equal(await style(page, `#${id}`, 'backgroundColor'), 'rgb(26, 26, 26)', id);
    }
    await page.click('#themeToggle');
    assert.equal(await style(page, '#output svg', 'filter'), 'none');
    assert.equal(
      await page.$eval('#output svg', (svg) => svg.dataset.marker),
      'first',
      'same drawing',
    );
  });

  test('an unknown stored theme shows the light palette; the first press turns it dark', async () => {
    const page = await env.open({ storage: { 'kv-theme': 'sepia' } });
    assert.equal(await textOf(page, 'themeToggle'), '◑');
    assert.equal(await style(page, '#output', 'backgroundColor'), 'rgb(255, 255, 255)');
    await page.click('#themeToggle');
    assert.equal(await theme(page), 'dark');
  });
});

describe('sidebar', () => {
  test('collapses and comes back; the top bar stays in the window corner', async () => {
    const page = await env.open();
    await page.click('#sidebarToggle');
    assert.equal(await textOf(page, 'sidebarToggle'), '☰');
    assert.match(await page.getAttribute('#sidebar', 'class'), /\bcollapsed\b/);
    await page.waitForFunction(
      () => document.getElementById('sidebar').getBoundingClientRect().width === 0,
    );
    const scoreWidth = await page.$eval('.score-area', (e) => e.getBoundingClientRect().width);
    assert.equal(scoreWidth, 1200);
    const bar = await page.$eval('.top-bar', (e) => e.getBoundingClientRect().right);
    assert.equal(bar, 1200 - 16);

    await page.click('#sidebarToggle');
    assert.equal(await textOf(page, 'sidebarToggle'), '✕');
    await page.reload();
    await page.waitForSelector('#output svg');
    assert.doesNotMatch(
      await page.getAttribute('#sidebar', 'class'),
      /collapsed/,
      'shown at every start',
    );
  });
});

describe('loading and the network', () => {
  test('every request stays on the page origin', async () => {
    const page = await env.open();
    await page.evaluate(() => document.fonts.ready);
    const foreign = page.requests.filter(
      (url) => !url.startsWith(env.server.origin) && !/^(data|blob):/.test(url),
    );
    assert.deepEqual(foreign, []);
    assert.ok(page.requests.some((url) => url.endsWith('/vendor/vexflow.js')));
    assert.equal(
      await page.evaluate(() => document.fonts.check('16px Inter')),
      true,
      'Inter is loaded',
    );
  });

  test('the preload hints are the modules the page loads at start, the notation library first', async () => {
    const page = await env.open();
    const hinted = await page.$$eval('link[rel="modulepreload"]', (links) =>
      links.map((link) => link.href),
    );
    const scripts = page.requests.filter(
      (url) =>
        url.startsWith(env.server.origin) && url.endsWith('.js') && !url.endsWith('/view/theme.js'),
    );
    assert.equal(scripts[0], `${env.server.origin}/vendor/vexflow.js`);
    assert.deepEqual(new Set(scripts), new Set(hinted));
    assert.equal(scripts.length, hinted.length, 'each module fetched once');
  });

  test('the language entries are in the document before any script runs', async () => {
    const page = await env.open({
      waitForChord: false,
      route: (p) => p.route('**/*.js', (route) => route.abort()),
    });
    await page.waitForLoadState('load');
    assert.deepEqual(
      await page.$$eval('#langSelect option', (options) =>
        options.map((o) => [o.value, o.textContent, o.selected]),
      ),
      [
        ['en', 'English', true],
        ['ko', '한국어', false],
        ['ja', '日本語', false],
        ['zh', '中文', false],
      ],
    );
  });

  test('without the notation library the page stays at loading, and only the theme button works', async () => {
    const page = await env.open({
      waitForChord: false,
      route: (p) => p.route('**/vendor/vexflow.js', (route) => route.abort()),
    });
    await page.waitForLoadState('load');
    assert.equal(await textOf(page, 'loading'), 'loading...');
    assert.equal(await page.getAttribute('#loading', 'class'), 'loading-pulse');
    assert.equal(await style(page, '#loading', 'animationDuration'), '1.5s');
    // The chips and selector entries do not wait for the library: the sidebar is the one a
    // started page without a MIDI keyboard has.
    const started = await env.open({ initScript: webMidiStandIn });
    const sidebar = (p) => p.$eval('#sidebar', (element) => element.outerHTML);
    assert.equal(await sidebar(page), await sidebar(started));
    assert.equal(
      await page.evaluate(() => typeof window.renderNext + typeof window.toggleSidebar),
      'undefinedundefined',
    );
    await page.keyboard.press('Space');
    await page.click('#sidebarToggle');
    assert.deepEqual(
      [await textOf(page, 'chordName'), await textOf(page, 'sidebarToggle')],
      ['CMaj7', '✕'],
    );
    await page.click('#themeToggle');
    assert.equal(await theme(page), 'dark');
  });
});

describe('screenshots', () => {
  // Init script: an audio context that makes no sound, so the metronome can run.
  function silentAudio() {
    const param = () => ({ value: 0, exponentialRampToValueAtTime() {} });
    window.AudioContext = class {
      state = 'running';
      destination = {};
      get currentTime() {
        return performance.now() / 1000;
      }
      createGain() {
        return { gain: param(), connect() {} };
      }
      createOscillator() {
        return { frequency: param(), connect() {}, start() {}, stop() {} };
      }
    };
  }

  // The play button's background and sign colours: --accent or --error, and --bg.
  const BUTTON_COLOURS = {
    light: {
      stopped: [
        [26, 26, 26],
        [250, 250, 250],
      ],
      running: [
        [239, 68, 68],
        [250, 250, 250],
      ],
    },
    dark: {
      stopped: [
        [229, 229, 229],
        [15, 15, 15],
      ],
      running: [
        [239, 68, 68],
        [15, 15, 15],
      ],
    },
  };

  /**
   * Every pixel inside the round button is the background, the sign's colour or a blend of
   * the two (anti-aliasing); the sign covers some pixels. A sign drawn from a colour emoji
   * font brings colours of its own.
   */
  async function assertButtonColours(page, [background, sign], label) {
    const { width, height, data } = await pixelsOf(
      page,
      await page.locator('#playBtn').screenshot(),
    );
    const inside = (x, y) => Math.hypot(x + 0.5 - width / 2, y + 0.5 - height / 2) < width / 2 - 3;
    const towardSign = sign.map((c, i) => c - background[i]);
    const span = Math.hypot(...towardSign);
    let signPixels = 0;
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        if (!inside(x, y)) continue;
        const pixel = data.slice((y * width + x) * 4, (y * width + x) * 4 + 3);
        const share =
          pixel.reduce((sum, c, i) => sum + (c - background[i]) * towardSign[i], 0) / span ** 2;
        const blend = background.map((c, i) => c + Math.min(1, Math.max(0, share)) * towardSign[i]);
        const off = Math.hypot(...pixel.map((c, i) => c - blend[i]));
        assert.ok(
          off < 12,
          `${label}: pixel (${x}, ${y}) is rgb(${pixel}), off the ${background}–${sign} blend by ${off.toFixed(1)}`,
        );
        if (share > 0.5) signPixels += 1;
      }
    }
    assert.ok(signPixels >= 5, `${label}: the sign covers ${signPixels} pixels`);
  }

  test('light and dark: the play and pause signs take the button text colour (artefacts in test-results/)', async () => {
    await mkdir(ARTIFACTS_DIR, { recursive: true });
    for (const [name, colours] of Object.entries(BUTTON_COLOURS)) {
      const page = await env.open({ storage: { 'kv-theme': name }, initScript: silentAudio });
      await page.evaluate(() => {
        renderChord('Gb', 'dom7s9', 1);
        _midi.showLiveStaff();
        [42, 58, 64, 65, 70].forEach((n) => _midi.currentPressedNotes.add(n));
        _midi.updatePlayedDisplay();
        return document.fonts.ready;
      });
      await transitionsEnded(page); // the panel fades in
      await assertButtonColours(page, colours.stopped, `${name}, stopped`);
      await page.evaluate(() => toggleMetronome());
      await transitionsEnded(page); // the button's colour changes over 0.15 s
      await assertButtonColours(page, colours.running, `${name}, running`);
      await page.screenshot({ path: path.join(ARTIFACTS_DIR, `page-${name}.png`) });
      await page.context().close();
    }
  });
});
