// The MIDI commands and event of the real executable against a real JACK server: the page's
// own calls, as the bridge object makes them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { profileFor } from './harness.js';
import { deliver, deliverAs, recordMidiMessages, startMidiSystem } from './midi-system.js';

// Calls a host command from the page; answers {ok} or {err}.
const call = (app, name, args) =>
  app.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.keyvaneHost.call(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err }));`,
    [name, args],
  );

const heard = (app) => app.execute('return window.__heard');

test('ports of a JACK server: listing, opening by index, what reaches the page', async (t) => {
  const midi = await startMidiSystem(t);
  const profile = await profileFor(t);
  Object.assign(profile.env, midi.env);
  const app = await profile.launch();
  // The first chord is drawn once the page's scripts have run.
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);

  assert.deepEqual(await call(app, 'list_midi_ports'), { ok: [] });
  assert.deepEqual(await call(app, 'connect_midi', { portIndex: 0 }), {
    err: 'Port index out of range',
  });
  assert.deepEqual(await call(app, 'disconnect_midi'), { ok: null });

  // Two keyboards of one name: JACK numbers the second client.
  const first = await midi.sender('kbd');
  const second = await midi.sender('kbd');
  assert.deepEqual(await call(app, 'list_midi_ports', {}), { ok: ['kbd:out', 'kbd-01:out'] });
  // The page opens port 0 by itself at its next poll; after that it leaves the port alone.
  assert.equal(
    await app.waitFor(
      () => app.text('#midiStatusText'),
      (text) => text === 'kbd:out',
      8000,
    ),
    'kbd:out',
  );
  assert.equal(await recordMidiMessages(app), true);
  assert.deepEqual(await call(app, 'connect_midi', { portIndex: 1, extra: 'ignored' }), {
    ok: 'kbd-01:out',
  });
  // Our own input port is no instrument.
  assert.deepEqual(await call(app, 'list_midi_ports'), { ok: ['kbd:out', 'kbd-01:out'] });

  // Nothing from the other keyboard, nothing of fewer than three bytes; the rest in order.
  await first.send(0x90, 61, 100);
  await second.send(0xfe); // active sensing
  await second.send(0xf8); // clock
  await second.send(0xc0, 5); // program change
  await deliver(app, second, 0x90, 60, 100);
  await deliver(app, second, 0x99, 60, 0);
  await deliver(app, second, 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7);
  // A broken source: a system-exclusive message without its end byte ends with its event, and
  // a note in running status (no status byte of its own) is a note.
  await deliver(app, second, 0xf0, 0x01, 0x02, 0x03);
  await deliver(app, second, 0x90, 61, 100);
  await deliverAs(app, second, [61, 0], [0x90, 61, 0]);
  // A failed open leaves the open port delivering.
  assert.deepEqual(await call(app, 'connect_midi', { portIndex: 2 }), {
    err: 'Port index out of range',
  });
  assert.deepEqual(await call(app, 'connect_midi', { portIndex: '0' }), {
    err: 'invalid args `portIndex` for command `connect_midi`: [json.exception.type_error.302] type must be number, but is string',
  });
  await deliver(app, second, 0x80, 60, 64);
  assert.deepEqual(await heard(app), [
    [144, 60, 100],
    [153, 60, 0],
    [240, 126, 127],
    [240, 1, 2],
    [144, 61, 100],
    [144, 61, 0],
    [128, 60, 64],
  ]);

  // Unplugged: the port leaves the list; the connection stays until it is closed.
  await second.stop();
  assert.deepEqual(
    await app.waitFor(
      () => call(app, 'list_midi_ports'),
      (answer) => answer?.ok?.length === 1,
    ),
    { ok: ['kbd:out'] },
  );
  assert.deepEqual(await call(app, 'disconnect_midi'), { ok: null });
  assert.deepEqual(await call(app, 'disconnect_midi'), { ok: null });
  await first.send(0x90, 62, 100);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal((await heard(app)).length, 7);
  await app.quit();
});
