// The bridge's two directions through a real web view: answers that come later from another
// thread while the page goes on, and events emitted from another thread to the page's
// listeners. Driven against the probe program: the real shell and page plus two commands of
// the tests' own.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { App, PROBE_BINARY, makeProfile } from './harness.js';

describe('bridge seams', () => {
  let profile;
  let app;

  before(async () => {
    profile = await makeProfile();
    app = await App.launch(profile, { binary: PROBE_BINARY });
    await app.waitFor(() => app.text('#chordName'), Boolean);
  });

  after(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('a slow answer from another thread never holds up the window', async () => {
    const outcome = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const started = performance.now();
      const order = [];
      const late = window.keyvaneHost.call('probe_answer_later', { text: 'late', delayMs: 400 })
        .then((text) => order.push({ text, at: performance.now() - started }));
      // Sent right after the slow one: a host that waited for the slow work would answer
      // this only afterwards.
      const meanwhile = window.keyvaneHost.call('no_such_command')
        .catch((error) => order.push({ error }));
      Promise.all([late, meanwhile]).then(() => done(order));
    `);
    assert.deepEqual(outcome.length, 2);
    assert.deepEqual(outcome[0], { error: 'Command no_such_command not found' });
    assert.equal(outcome[1].text, 'late');
    assert.ok(outcome[1].at >= 400, `answered after ${outcome[1].at} ms`);
  });

  test('events from another thread reach every listener in emit order, each as its own call', async () => {
    const outcome = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const count = 2000;
      const first = [];
      const second = [];
      const ids = new Set();
      let calls = 0;
      const record = (into) => (record) => {
        calls += 1;
        ids.add(record.id);
        assert(record.event === 'probe-tick');
        into.push(record.payload);
      };
      const assert = (ok) => { if (!ok) throw new Error('bad record'); };
      Promise.all([
        window.keyvaneHost.subscribe('probe-tick', record(first)),
        window.keyvaneHost.subscribe('probe-tick', record(second)),
      ]).then(async ([stopFirst, stopSecond]) => {
        await window.keyvaneHost.call('probe_emit', { event: 'probe-tick', count });
        const waitFor = () => new Promise((resolve) => {
          const check = () => (second.length >= count ? resolve() : setTimeout(check, 10));
          check();
        });
        await waitFor();
        await stopFirst();
        await stopSecond();
        done({ first, second, ids: [...ids], calls, types: [typeof stopFirst, typeof stopSecond] });
      }, (error) => done({ error: String(error) }));
    `);
    assert.equal(outcome.error, undefined);
    const expected = Array.from({ length: 2000 }, (_, i) => i);
    assert.deepEqual(outcome.first, expected);
    assert.deepEqual(outcome.second, expected);
    assert.equal(outcome.calls, 4000);
    assert.equal(outcome.ids.length, 2);
    assert.deepEqual(outcome.types, ['function', 'function']);
  });

  test('a removed listener, an unheard event and an invalid name', async () => {
    const outcome = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const heard = [];
      const host = window.keyvaneHost;
      const settle = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err }));
      (async () => {
        // Emitted while nobody listens: lost, and no backlog for a later listener.
        await host.call('probe_emit', { event: 'probe-late', count: 5 });
        await new Promise((resolve) => setTimeout(resolve, 200));
        const stop = await host.subscribe('probe-late', (record) => heard.push(record.payload));
        await new Promise((resolve) => setTimeout(resolve, 200));
        const backlog = heard.length;
        await host.call('probe_emit', { event: 'probe-late', count: 3 });
        await new Promise((resolve) => setTimeout(resolve, 200));
        const whileListening = heard.length;
        await stop();
        await host.call('probe_emit', { event: 'probe-late', count: 5 });
        await new Promise((resolve) => setTimeout(resolve, 200));
        const invalid = await settle(host.subscribe('probe late', () => {}));
        done({ backlog, whileListening, afterRemoval: heard.length, invalid });
      })();
    `);
    assert.deepEqual(outcome, {
      backlog: 0,
      whileListening: 3,
      afterRemoval: 3,
      invalid: {
        err: 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.',
      },
    });
  });
});
