// What may start the system's browser: only the user's own click, and not too often. The
// stand-in xdg-open of each profile records every URL it is handed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { APP_URL, profileFor } from './harness.js';

// Long enough for a spawned stand-in to have written its line.
const SETTLE_MS = 1500;

// A fixed-position element on top of the page, so WebDriver can click it.
const ADD_ELEMENT = `
  const [tag, id, attributes, top] = arguments;
  const element = document.createElement(tag);
  Object.assign(element, attributes, { id, textContent: id });
  element.style.cssText = 'position:fixed;left:10px;z-index:99999;padding:8px;background:#fff;';
  element.style.top = top + 'px';
  document.body.append(element);`;

test('frames and scripts start no browser; a click on a new-window link does, once', async (t) => {
  const profile = await profileFor(t);
  const app = await profile.launch();
  await app.waitFor(() => app.text('#chordName'), Boolean);

  // An https frame, a frame of our own that then heads elsewhere, and a scripted navigation.
  await app.execute(`
    const frame = document.createElement('iframe');
    frame.src = 'https://example.org/frame';
    document.body.append(frame);
    const own = document.createElement('iframe');
    own.src = '${APP_URL}framed';
    own.onload = () => { own.contentWindow.location.href = 'https://example.org/from-frame'; };
    document.body.append(own);
    setTimeout(() => { location.href = 'https://example.org/scripted'; }, 100);`);
  // A frame made while handling a click is still a frame, not the user's navigation.
  await app.execute(ADD_ELEMENT, ['button', 'e2e-frame-on-click', {}, 10]);
  await app.execute(`document.getElementById('e2e-frame-on-click').onclick = () => {
      const frame = document.createElement('iframe');
      frame.src = 'https://example.org/frame-on-click';
      document.body.append(frame);
    };`);
  await app.clickElement(await app.findElement('#e2e-frame-on-click'));
  await sleep(SETTLE_MS);
  assert.deepEqual(await profile.openedUrls(), []);
  assert.equal(await app.url(), APP_URL);

  await app.execute(ADD_ELEMENT, [
    'a',
    'e2e-blank',
    { href: 'https://example.org/blank', target: '_blank' },
    60,
  ]);
  await app.clickElement(await app.findElement('#e2e-blank'));
  await app.waitFor(
    () => profile.openedUrls(),
    (urls) => urls?.length > 0,
  );
  await sleep(SETTLE_MS);
  assert.deepEqual(await profile.openedUrls(), ['https://example.org/blank']);
  assert.equal(await app.url(), APP_URL);
});

test('50 rapid opener calls start at most 5 browsers', async (t) => {
  const profile = await profileFor(t);
  const app = await profile.launch();
  await app.waitFor(() => app.text('#chordName'), Boolean);

  const answers = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const calls = Array.from({ length: 50 }, (_, i) =>
      window.keyvaneHost.call('opener.open_url', { url: 'https://example.org/flood/' + i })
        .then(() => 'opened', (error) => error));
    Promise.all(calls).then(done);`);
  assert.equal(answers.filter((answer) => answer === 'opened').length, 5);
  const refusals = new Set(
    answers
      .filter((answer) => answer !== 'opened')
      .map((text) => text.replace(/flood\/\d+/, 'flood/N')),
  );
  assert.deepEqual(
    [...refusals],
    [
      'Not opening url https://example.org/flood/N: 5 URLs were already opened in the last 10 seconds',
    ],
  );
  await sleep(SETTLE_MS);
  assert.equal((await profile.openedUrls()).length, 5);
});
