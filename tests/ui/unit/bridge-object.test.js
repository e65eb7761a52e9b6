// The host's bridge object (host/bridge/bridge_object.js) run against a stand-in message
// channel: every call answers with a promise, also when its request cannot be written.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import vm from 'node:vm';

const SOURCE = await readFile(
  new URL('../../../host/bridge/bridge_object.js', import.meta.url),
  'utf8',
);

// A window with the web view's channel; posted requests are kept and answered with `answer`.
function hostWindow(answer = (request) => JSON.stringify({ ok: request.name })) {
  const posted = [];
  const window = {
    webkit: {
      messageHandlers: {
        keyvaneHost: {
          postMessage(text) {
            const request = JSON.parse(text);
            posted.push(request);
            return Promise.resolve(answer(request));
          },
        },
      },
    },
  };
  window.window = window;
  vm.createContext(window);
  vm.runInContext(SOURCE, window);
  return { host: window.keyvaneHost, posted };
}

test('calls travel as JSON and settle with the host answer', async () => {
  const { host, posted } = hostWindow((request) =>
    JSON.stringify(request.name === 'fails' ? { err: 'Command fails not found' } : { ok: [1, 2] }),
  );
  assert.deepEqual(JSON.parse(JSON.stringify(await host.call('list_midi_ports'))), [1, 2]);
  await assert.rejects(
    host.call('fails', { x: 1 }),
    (error) => error === 'Command fails not found',
  );
  assert.deepEqual(JSON.parse(JSON.stringify(posted)), [
    { name: 'list_midi_ports', args: {} },
    { name: 'fails', args: { x: 1 } },
  ]);
});

test('arguments that cannot be written as JSON reject the call instead of throwing', async () => {
  const { host, posted } = hostWindow();
  let deep = [];
  for (let i = 0; i < 1e6; i += 1) deep = [deep];
  const cyclic = {};
  cyclic.self = cyclic;
  const throwingName = {
    toString() {
      throw new Error('no name');
    },
  };
  const throwingValue = {
    toJSON() {
      throw new TypeError('not today');
    },
  };
  // A thrown value that cannot even be shown as text.
  const unshowable = {
    toJSON() {
      throw {
        toString() {
          throw new Error('again');
        },
      };
    },
  };
  const cases = [
    [() => host.call('x', { deep }), /^Command arguments cannot be sent as JSON: RangeError: /],
    [
      () => host.call('x', { cyclic }),
      /^Command arguments cannot be sent as JSON: TypeError: .*circular/i,
    ],
    [
      () => host.call('x', { big: 10n }),
      /^Command arguments cannot be sent as JSON: TypeError: .*BigInt/,
    ],
    [() => host.call(throwingName), /^Command arguments cannot be sent as JSON: Error: no name$/],
    [
      () => host.call('x', throwingValue),
      /^Command arguments cannot be sent as JSON: TypeError: not today$/,
    ],
    [
      () => host.call('x', unshowable),
      /^Command arguments cannot be sent as JSON: a value that cannot be shown$/,
    ],
  ];
  for (const [call, text] of cases) {
    let promise;
    assert.doesNotThrow(() => {
      promise = call();
    });
    assert.ok(promise instanceof Promise || typeof promise?.then === 'function');
    await assert.rejects(
      promise,
      (error) => typeof error === 'string' && text.test(error),
      String(text),
    );
  }
  assert.deepEqual(posted, [], 'nothing reached the host');
});
