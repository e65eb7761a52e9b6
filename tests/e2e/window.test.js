// The main window and its document, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { fileURLToPath } from 'node:url';

import { servedDocument } from '../../tools/page-document.mjs';
import { APP_URL, App, KEYS, makeProfile } from './harness.js';

describe('main window', () => {
  let profile;
  let app;

  before(async () => {
    profile = await makeProfile();
    app = await App.launch(profile);
    await app.waitFor(() => app.text('#chordName'), Boolean);
  });

  after(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('is titled Keyvane and opens at 1200 x 800', async () => {
    assert.equal(await app.title(), 'Keyvane');
    const rect = await app.windowRect();
    assert.deepEqual([rect.width, rect.height], [1200, 800]);
  });

  test('cannot be made smaller than 900 x 600', async () => {
    await app.setWindowRect({ width: 640, height: 480 });
    const small = await app.waitFor(
      () => app.windowRect(),
      (rect) => rect?.width < 1200,
    );
    assert.deepEqual([small.width, small.height], [900, 600]);
    await app.setWindowRect({ width: 1000, height: 700 });
    const larger = await app.waitFor(
      () => app.windowRect(),
      (rect) => rect?.width === 1000,
    );
    assert.deepEqual([larger.width, larger.height], [1000, 700]);
  });

  test('shows CMaj7 at start', async () => {
    assert.equal(await app.url(), APP_URL);
    assert.equal(await app.text('#chordName'), 'CMaj7');
  });

  test('says nothing about settings while the profile can be written', async () => {
    const problem = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.keyvaneHost.call('settings_storage_problem').then(done, (error) => done({ error }));`);
    assert.equal(problem, null);
    assert.equal(await app.execute('return document.getElementById("storageNotice").hidden'), true);
  });

  test('Space shows another chord', async () => {
    const first = await app.text('#chordName');
    // The random draw may repeat a chord; several presses in a row cannot all repeat it.
    let changed = false;
    for (let press = 0; press < 8 && !changed; press += 1) {
      await app.pressKey(KEYS.SPACE);
      changed = (await app.text('#chordName')) !== first;
    }
    assert.ok(changed, `still ${first} after 8 presses of Space`);
  });

  test('gives the page the bridge object, answering with the host texts', async () => {
    const outcome = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const settle = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err }));
      Promise.all([
        settle(window.keyvaneHost.call('no_such_command')),
        settle(window.keyvaneHost.call('fs.read_file', { path: '/etc/passwd' })),
        settle(window.keyvaneHost.call('opener.open_url', { url: 'file:///etc/passwd' })),
        settle(window.keyvaneHost.call('opener.open_url', { url: 'mailto:e2e@example.org' })),
      ]).then(done);
    `);
    assert.deepEqual(outcome, [
      { err: 'Command no_such_command not found' },
      { err: 'Command fs.read_file not allowed by ACL' },
      { err: 'Not allowed to open url file:///etc/passwd' },
      { ok: null },
    ]);
    const opened = await app.waitFor(
      () => profile.openedUrls(),
      (urls) => urls?.length > 0,
    );
    assert.deepEqual(opened, ['mailto:e2e@example.org']);
  });

  test('rejects calls whose arguments cannot be sent, instead of throwing', async () => {
    const outcome = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      let deep = [];
      for (let i = 0; i < 1e6; i += 1) deep = [deep];
      const cyclic = {};
      cyclic.self = cyclic;
      const badName = { toString() { throw new Error('no name'); } };
      const attempts = [
        () => window.keyvaneHost.call('list_midi_ports', { deep }),
        () => window.keyvaneHost.call('list_midi_ports', { cyclic }),
        () => window.keyvaneHost.call('list_midi_ports', { big: 1n }),
        () => window.keyvaneHost.call(badName),
      ];
      Promise.all(attempts.map((attempt) => {
        let promise;
        try {
          promise = attempt();
        } catch (error) {
          return { threw: String(error) };
        }
        if (!(promise instanceof Promise)) return { notAPromise: typeof promise };
        return promise.then((ok) => ({ ok }), (err) => ({ err }));
      })).then(done);
    `);
    assert.equal(outcome.length, 4);
    for (const answer of outcome) {
      assert.match(
        answer.err ?? JSON.stringify(answer),
        /^Command arguments cannot be sent as JSON: \S/,
      );
    }
    assert.match(outcome[0].err, /RangeError/);
    assert.match(outcome[2].err, /BigInt/);
    assert.match(outcome[3].err, /no name/);
  });

  test('hands links for a new window and links to other sites to the URL opener', async () => {
    const before = (await profile.openedUrls()).length;
    await app.execute(
      `
      window.e2eClicks = [];
      for (const [index, [id, href, target, handled]] of arguments[0].entries()) {
        const link = document.createElement('a');
        link.id = id;
        link.href = href;
        link.target = target;
        link.textContent = id;
        link.style.cssText = 'position:fixed;left:10px;z-index:99999;padding:8px;background:#fff;';
        link.style.top = 10 + 50 * index + 'px';
        if (handled) link.addEventListener('click', (event) => event.preventDefault());
        document.body.append(link);
      }
      // Registered after the link-opening script, so it sees what that script decided.
      window.addEventListener('click', (event) => {
        window.e2eClicks.push([event.target.id, event.defaultPrevented]);
      });`,
      [
        [
          ['e2e-handled', 'https://example.org/handled', '_blank', true],
          ['e2e-blank', 'https://example.org/blank?x=1', '_blank', false],
          ['e2e-same', 'https://example.org/same', '', false],
          ['e2e-mail', 'mailto:e2e-ctrl@example.org', '', false],
        ],
      ],
    );
    // The page's own handler took this one: nothing is opened.
    await app.clickElement(await app.findElement('#e2e-handled'));
    // A new-window link is taken by the link-opening script, which prevents the default.
    await app.clickElement(await app.findElement('#e2e-blank'));
    let opened = await app.waitFor(
      () => profile.openedUrls(),
      (urls) => urls?.length > before,
    );
    assert.deepEqual(opened.slice(before), ['https://example.org/blank?x=1']);

    // A plain link is left to the web view; the window refuses to leave the application and
    // hands the address to the URL opener instead.
    await app.clickElement(await app.findElement('#e2e-same'));
    opened = await app.waitFor(
      () => profile.openedUrls(),
      (urls) => urls?.length > before + 1,
    );
    assert.deepEqual(opened.slice(before), [
      'https://example.org/blank?x=1',
      'https://example.org/same',
    ]);
    // With Ctrl held, a link without a target counts as one for a new window.
    await app.clickWithKey(await app.findElement('#e2e-mail'), KEYS.CONTROL);
    opened = await app.waitFor(
      () => profile.openedUrls(),
      (urls) => urls?.length > before + 2,
    );
    assert.deepEqual(opened.slice(before), [
      'https://example.org/blank?x=1',
      'https://example.org/same',
      'mailto:e2e-ctrl@example.org',
    ]);
    assert.deepEqual(await app.execute('return window.e2eClicks'), [
      ['e2e-handled', true],
      ['e2e-blank', true],
      ['e2e-same', false],
      ['e2e-mail', true],
    ]);
    assert.equal(await app.url(), APP_URL);
    assert.equal(await app.text('#e2e-blank'), 'e2e-blank', 'the page was not reloaded');
  });

  test('serves the document the build wrote: every module preloaded, the language entries in place', async () => {
    const served = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      fetch('/index.html').then((response) => response.text()).then(done, (error) => done(String(error)));`);
    assert.equal(
      served,
      await servedDocument(fileURLToPath(new URL('../../ui/', import.meta.url))),
    );
    const page = await app.execute(`return {
      hints: [...document.querySelectorAll('link[rel="modulepreload"]')].map((link) => link.getAttribute('href')),
      languages: [...langSelect.options].map((option) => [option.value, option.textContent]),
    };`);
    assert.equal(page.hints[0], '/vendor/vexflow.js');
    assert.ok(page.hints.includes('/view/main.js') && page.hints.includes('/session/mode.js'));
    assert.deepEqual(page.languages, [
      ['en', 'English'],
      ['ko', '한국어'],
      ['ja', '日本語'],
      ['zh', '中文'],
    ]);
  });

  test('serves the asset table with a content type per extension', async () => {
    const answers = await app.executeAsync(
      `
      const done = arguments[arguments.length - 1];
      Promise.all(arguments[0].map(async (path) => {
        const response = await fetch(path);
        const body = await response.text();
        return [path, response.status, response.headers.get('content-type'), body.length > 0];
      })).then(done, (error) => done(String(error)));`,
      [
        [
          '/view/main.js',
          '/vendor/fonts/inter-latin-400-normal.woff2',
          '/vendor/piano/60.ogg',
          '/logo-pianist.png',
          '/no/such/file.js',
        ],
      ],
    );
    assert.deepEqual(answers, [
      ['/view/main.js', 200, 'text/javascript; charset=utf-8', true],
      ['/vendor/fonts/inter-latin-400-normal.woff2', 200, 'font/woff2', true],
      ['/vendor/piano/60.ogg', 200, 'audio/ogg', true],
      ['/logo-pianist.png', 200, 'image/png', true],
      ['/no/such/file.js', 200, 'text/html; charset=utf-8', true],
    ]);
  });

  test('shows the document for a path that is not in the asset table', async () => {
    await app.navigate('keyvane://localhost/no/such/path');
    assert.equal(await app.url(), 'keyvane://localhost/no/such/path');
    const chord = await app.waitFor(() => app.text('#chordName'), Boolean);
    assert.equal(chord, 'CMaj7');
    assert.equal(await app.execute('return typeof window.keyvaneHost.call'), 'function');
  });
});
