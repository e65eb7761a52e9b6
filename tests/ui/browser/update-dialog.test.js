// The update check and dialog in a real engine, against a stand-in bridge object whose
// answers each test sets: when the check runs, what the dialog shows in either theme, and
// its states through a failed and a retried download.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setUpBrowser } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

// Init script: a bridge object whose updater answers from window.__update. `check` is a
// handle (or null), or {reject: text}; downloads are recorded and stay pending until the
// test settles them through window.__settleDownload(error?).
function fakeHost({ check, withUpdater = true }) {
  window.__checks = 0;
  window.__downloads = [];
  const updater = {
    check() {
      window.__checks += 1;
      if (check?.reject) return Promise.reject(check.reject);
      if (!check) return Promise.resolve(null);
      return Promise.resolve({
        ...check,
        downloadAndInstall(onEvent, options) {
          window.__downloads.push({ listener: typeof onEvent, options });
          window.__sendEvent = onEvent;
          return new Promise((resolve, reject) => {
            window.__settleDownload = (error) => (error ? reject(error) : resolve());
          });
        },
      });
    },
  };
  window.keyvaneHost = Object.freeze({
    call: () => Promise.resolve([]),
    subscribe: () => Promise.resolve(() => Promise.resolve()),
    ...(withUpdater ? { updater } : {}),
  });
}

const HANDLE = {
  rid: 1,
  available: true,
  currentVersion: '0.1.1',
  version: '0.2.0',
  date: null,
  body: 'Faster staves\n<b>Bold</b> & more',
  rawJson: {},
};

// Console lines are recorded from before the page loads, as the check runs at start.
function recordConsole(page) {
  page.logged = [];
  page.on('console', (message) => {
    if (message.type() === 'log') page.logged.push(message.text().split('\n')[0]);
  });
}

function openWith(options, pageOptions = {}) {
  return env.open({ initScript: fakeHost, initArg: options, route: recordConsole, ...pageOptions });
}

const dialogState = (page) =>
  page.evaluate(() => {
    const overlay = document.querySelector('.update-overlay');
    if (!overlay) return null;
    return {
      last: document.body.lastElementChild === overlay,
      now: [updateNow.textContent, updateNow.disabled],
      later: [updateLater.textContent, updateLater.disabled],
    };
  });

describe('update check', () => {
  test('an offered update opens the dialog with its version and notes as plain text', async () => {
    const page = await openWith({ check: HANDLE });
    await page.waitForSelector('.update-overlay');
    const shown = await page.evaluate(() => ({
      icon: document.querySelector('.update-icon').textContent,
      title: document.querySelector('.update-title').textContent,
      version: document.querySelector('.update-version').textContent,
      caption: document.querySelector('.update-notes-caption').innerText,
      notes: document.querySelector('.update-notes').textContent,
      notesLines: document.querySelector('.update-notes').innerText.split('\n'),
      markup: document.querySelector('.update-notes b'),
      checks: window.__checks,
      chord: chordName.textContent,
    }));
    assert.deepEqual(shown, {
      icon: '🎹',
      title: 'Update Available',
      version: 'v0.2.0',
      caption: "WHAT'S NEW",
      notes: 'Faster staves\n<b>Bold</b> & more',
      notesLines: ['Faster staves', '<b>Bold</b> & more'],
      markup: null,
      checks: 1,
      chord: 'CMaj7',
    });
    assert.deepEqual(await dialogState(page), {
      last: true,
      now: ['Update Now', false],
      later: ['Later', false],
    });
    assert.deepEqual(page.logged, []);
  });

  test('empty notes read "Bug fixes and improvements."', async () => {
    const page = await openWith({ check: { ...HANDLE, body: '' } });
    await page.waitForSelector('.update-overlay');
    assert.equal(await page.textContent('.update-notes'), 'Bug fixes and improvements.');
  });

  test('nothing offered, or no host: no dialog and nothing in the console', async () => {
    const none = await openWith({ check: null });
    await none.waitForFunction(() => window.__checks === 1);
    await none.waitForTimeout(100);
    assert.equal(await dialogState(none), null);
    assert.deepEqual(none.logged, []);

    // Outside the host there is no bridge object and no check.
    const plain = await env.open({ route: recordConsole });
    await plain.waitForTimeout(100);
    assert.equal(await dialogState(plain), null);
    assert.deepEqual(plain.logged, []);
  });

  test('a failed check, or a host without the facility, leaves one console line', async () => {
    const failed = await openWith({ check: { reject: 'None of the fallback platforms' } });
    await failed.waitForFunction(() => window.__checks === 1);
    await failed.waitForTimeout(100);
    assert.equal(await dialogState(failed), null);
    assert.deepEqual(failed.logged, ['Update check skipped: None of the fallback platforms']);

    const bare = await openWith({ withUpdater: false });
    await bare.waitForTimeout(200);
    assert.equal(await dialogState(bare), null);
    assert.deepEqual(bare.logged, [
      'Update check skipped: TypeError: the host has no update facility',
    ]);
  });
});

// The failure reason under the buttons: its text when shown (and below the buttons), else null.
const reasonShown = (page) =>
  page.evaluate(() => {
    const reason = document.querySelector('.update-reason');
    if (!reason || reason.hidden) return null;
    const below = reason.getBoundingClientRect().top >= updateNow.getBoundingClientRect().bottom;
    return below && reason.getBoundingClientRect().height > 0
      ? reason.textContent
      : 'not below the buttons';
  });

describe('update dialog', () => {
  test("the failure reason in each language frame, the host's words unchanged", async () => {
    const reason = 'cannot write beside /opt/$&Keyvane.AppImage: Permission denied';
    const frames = {
      en: 'The update failed: ',
      ko: '업데이트하지 못했습니다: ',
      ja: '更新できませんでした：',
      zh: '更新失败：',
    };
    for (const [lang, frame] of Object.entries(frames)) {
      const page = await openWith({ check: HANDLE }, { storage: { 'kv-lang': lang } });
      await page.click('#updateNow');
      await page.evaluate((text) => window.__settleDownload(text), reason);
      await page.waitForFunction(() => !updateNow.disabled);
      assert.equal(await reasonShown(page), frame + reason, lang);
    }
  });

  test('a package-managed installation is pointed to its package manager, with Later only', async () => {
    const texts = {
      en: 'Update Keyvane with your package manager',
      ko: '패키지 관리자로 Keyvane을 업데이트하세요',
      ja: 'パッケージマネージャーで Keyvane を更新してください',
      zh: '请通过软件包管理器更新 Keyvane',
    };
    for (const [lang, text] of Object.entries(texts)) {
      const page = await openWith(
        { check: { ...HANDLE, packageManaged: true } },
        { storage: { 'kv-lang': lang } },
      );
      await page.waitForSelector('.update-overlay');
      const shown = await page.evaluate(() => ({
        version: document.querySelector('.update-version').textContent,
        notes: document.querySelector('.update-notes').textContent,
        line: document.querySelector('.update-package-manager')?.textContent,
        now: document.getElementById('updateNow'),
        buttons: [...document.querySelectorAll('.update-overlay button')].map((b) => b.textContent),
        laterWidth: updateLater.getBoundingClientRect().width,
        rowWidth: document.querySelector('.update-buttons').getBoundingClientRect().width,
      }));
      assert.deepEqual(
        { ...shown, laterWidth: undefined, rowWidth: undefined },
        {
          version: 'v0.2.0',
          notes: HANDLE.body,
          line: text,
          now: null,
          buttons: ['Later'],
          laterWidth: undefined,
          rowWidth: undefined,
        },
        lang,
      );
      assert.equal(shown.laterWidth, shown.rowWidth);
      await page.click('#updateLater');
      assert.equal(await page.$('.update-overlay'), null);
      assert.equal(await page.evaluate(() => window.__downloads.length), 0);
    }
  });

  test('Update Now downloads with a progress bar; a failure offers a retry; Later closes', async () => {
    const page = await openWith({ check: HANDLE });
    await page.click('#updateNow');
    assert.deepEqual(await dialogState(page), {
      last: true,
      now: ['Downloading...', true],
      later: ['Later', true],
    });
    const bar = () =>
      page.evaluate(() => {
        const track = document.querySelector('.update-progress');
        const fill = document.querySelector('.update-progress-fill');
        return {
          hidden: track.hidden,
          indeterminate: track.classList.contains('indeterminate'),
          width: fill.style.width,
          height: track.getBoundingClientRect().height,
        };
      });
    assert.deepEqual(await page.evaluate(() => window.__downloads), [
      { listener: 'function', options: undefined },
    ]);
    assert.deepEqual(await bar(), { hidden: false, indeterminate: true, width: '', height: 3 });

    await page.evaluate(() => {
      window.__sendEvent({ event: 'Started', data: { contentLength: 400 } });
      window.__sendEvent({ event: 'Progress', data: { chunkLength: 100 } });
    });
    assert.deepEqual(await bar(), { hidden: false, indeterminate: false, width: '25%', height: 3 });
    await page.evaluate(() => window.__sendEvent({ event: 'Finished' }));
    assert.equal((await bar()).width, '100%');
    // Clicking disabled buttons changes nothing.
    await page.click('#updateLater', { force: true });
    assert.notEqual(await dialogState(page), null);

    assert.equal(await reasonShown(page), null);
    await page.evaluate(() =>
      window.__settleDownload('`Download request failed with status: 404 Not Found`'),
    );
    await page.waitForFunction(() => updateNow.textContent === 'Failed — retry');
    assert.deepEqual(await dialogState(page), {
      last: true,
      now: ['Failed — retry', false],
      later: ['Later', false],
    });
    assert.equal((await bar()).hidden, true);
    // The host's reason, under the buttons and in the console.
    assert.equal(
      await reasonShown(page),
      'The update failed: `Download request failed with status: 404 Not Found`',
    );
    assert.deepEqual(page.logged, [
      'Update failed: `Download request failed with status: 404 Not Found`',
    ]);

    await page.click('#updateNow');
    assert.equal(await page.evaluate(() => window.__downloads.length), 2);
    assert.deepEqual(await dialogState(page), {
      last: true,
      now: ['Downloading...', true],
      later: ['Later', true],
    });
    assert.equal(await reasonShown(page), null, 'a new attempt hides the old reason');
    await page.evaluate(() => window.__settleDownload('again'));
    await page.waitForFunction(() => !updateLater.disabled);
    await page.click('#updateLater');
    assert.equal(await dialogState(page), null);
  });

  test('the same fixed dark colours and layout in both themes, over everything', async () => {
    const look = async (theme) => {
      const page = await openWith({ check: HANDLE }, { storage: { 'kv-theme': theme } });
      await page.waitForSelector('.update-overlay');
      return page.evaluate(() => {
        const css = (selector) => getComputedStyle(document.querySelector(selector));
        const overlay = css('.update-overlay');
        const card = css('.update-card');
        const box = document.querySelector('.update-card').getBoundingClientRect();
        const later = css('#updateLater');
        const now = css('#updateNow');
        const gap = (upper, lower) =>
          document.querySelector(lower).getBoundingClientRect().top -
          document.querySelector(upper).getBoundingClientRect().bottom;
        return {
          theme: document.documentElement.dataset.theme,
          overlay: [
            overlay.position,
            overlay.zIndex,
            overlay.backgroundColor,
            overlay.backdropFilter,
            overlay.justifyContent,
            overlay.alignItems,
          ],
          card: [
            card.backgroundColor,
            card.borderTopColor,
            card.borderTopWidth,
            card.borderTopLeftRadius,
            card.paddingTop,
            card.textAlign,
            Math.round(box.width),
          ],
          cardCentre: [
            box.left + box.width / 2,
            box.top + box.height / 2,
            innerWidth / 2,
            innerHeight / 2,
          ],
          icon: css('.update-icon').fontSize,
          title: [
            css('.update-title').color,
            css('.update-title').fontSize,
            css('.update-title').fontWeight,
          ],
          version: [css('.update-version').color, css('.update-version').fontSize],
          notesBox: [
            css('.update-notes-box').backgroundColor,
            css('.update-notes-box').borderTopColor,
            css('.update-notes-box').borderTopLeftRadius,
            css('.update-notes-box').paddingTop,
            css('.update-notes-box').textAlign,
          ],
          caption: [
            css('.update-notes-caption').color,
            css('.update-notes-caption').fontSize,
            css('.update-notes-caption').letterSpacing,
          ],
          notes: [
            css('.update-notes').color,
            css('.update-notes').fontSize,
            css('.update-notes').lineHeight,
          ],
          gaps: [
            gap('.update-icon', '.update-title'),
            gap('.update-title', '.update-version'),
            gap('.update-version', '.update-notes-box'),
            gap('.update-notes-box', '.update-buttons'),
            gap('.update-notes-caption', '.update-notes'),
          ],
          buttonGap:
            document.querySelector('#updateNow').getBoundingClientRect().left -
            document.querySelector('#updateLater').getBoundingClientRect().right,
          sameWidth:
            document.querySelector('#updateNow').getBoundingClientRect().width ===
            document.querySelector('#updateLater').getBoundingClientRect().width,
          later: [
            later.backgroundColor,
            later.borderTopColor,
            later.borderTopWidth,
            later.color,
            later.paddingTop,
            later.borderTopLeftRadius,
            later.fontSize,
          ],
          now: [
            now.backgroundColor,
            now.borderTopStyle,
            now.color,
            now.fontWeight,
            now.paddingTop,
            now.borderTopLeftRadius,
            now.fontSize,
          ],
        };
      });
    };
    const light = await look('light');
    const dark = await look('dark');
    assert.equal(light.theme, 'light');
    assert.equal(dark.theme, 'dark');
    assert.deepEqual({ ...dark, theme: 'light' }, light);
    assert.deepEqual(light.overlay, [
      'fixed',
      '9999',
      'rgba(0, 0, 0, 0.7)',
      'blur(4px)',
      'center',
      'center',
    ]);
    assert.deepEqual(light.card, [
      'rgb(17, 17, 17)',
      'rgb(51, 51, 51)',
      '1px',
      '16px',
      '32px',
      'center',
      420,
    ]);
    const [x, y, middleX, middleY] = light.cardCentre;
    assert.ok(Math.abs(x - middleX) < 1 && Math.abs(y - middleY) < 1, String(light.cardCentre));
    assert.equal(light.icon, '32px');
    assert.deepEqual(light.title, ['rgb(255, 255, 255)', '20px', '700']);
    assert.deepEqual(light.version, ['rgb(136, 136, 136)', '13px']);
    assert.deepEqual(light.notesBox, ['rgb(10, 10, 10)', 'rgb(34, 34, 34)', '8px', '16px', 'left']);
    // Lighter than the first design's #666, which small text on the card could not be read by.
    assert.deepEqual(light.caption, ['rgb(138, 138, 138)', '11px', '1px']);
    assert.deepEqual(light.notes, ['rgb(204, 204, 204)', '13px', '20.8px']);
    assert.deepEqual(light.gaps, [12, 8, 16, 20, 8]);
    assert.equal(light.buttonGap, 8);
    assert.equal(light.sameWidth, true);
    assert.deepEqual(light.later, [
      'rgba(0, 0, 0, 0)',
      'rgb(51, 51, 51)',
      '1px',
      'rgb(136, 136, 136)',
      '10px',
      '8px',
      '13px',
    ]);
    assert.deepEqual(light.now, [
      'rgb(255, 255, 255)',
      'none',
      'rgb(0, 0, 0)',
      '600',
      '10px',
      '8px',
      '13px',
    ]);
  });

  test('on a narrow window the card takes 90 % of it', async () => {
    const page = await openWith({ check: HANDLE }, { viewport: { width: 400, height: 700 } });
    await page.waitForSelector('.update-overlay');
    const width = await page.evaluate(
      () => document.querySelector('.update-card').getBoundingClientRect().width,
    );
    assert.equal(width, 360);
  });
});
