// The MIDI keyboard: connecting to it, inside the host through the bridge or in a browser
// through Web MIDI, and whether one is connected. Its messages go to handleMidiMessage.

import { startAttempt, wantLiveStaff } from './held-notes.js';
import { handleMidiMessage } from './midi-message.js';
import { MIDI_SOURCE, releaseSource } from './note-input.js';
import { view } from './view-hooks.js';

const POLL_INTERVAL_MS = 3000;

/** Whether a MIDI input is taken as connected. */
export let midiConnected = false;

/** The Web MIDI access handle, held only on the path without the host. */
export let midiAccess = null;

// Host path: the name of the open port, as the status line shows it.
let openPortName = null;
// Host path: a poll is waiting on the host. The timer does not wait for it, so the next
// poll would otherwise list, open or close a second time in between.
let pollRunning = false;

// A new connection, its loss, or another keyboard in its place: keys held on the keyboard
// before will never send their release here, and the attempt starts again from the next
// key struck. Keys held on the other sources stay held.
function releaseAllKeys() {
  releaseSource(MIDI_SOURCE);
  startAttempt();
}

function markConnected(name) {
  releaseAllKeys();
  midiConnected = true;
  view.showMidiConnected(name);
  wantLiveStaff(MIDI_SOURCE, true);
}

function markDisconnected() {
  releaseAllKeys();
  midiConnected = false;
  view.showMidiDisconnected();
  wantLiveStaff(MIDI_SOURCE, false);
}

/**
 * Started once at start-up and not waited for. Inside the host (the bridge object is
 * there) the host's ports are polled; elsewhere Web MIDI is asked. Either way the status
 * line is written only after the start-up has shown the first chord.
 */
export function initMidi(host) {
  return host ? initMidiHost(host) : initMidiWeb();
}

/**
 * Listens for the host's messages and for the loss of its open port, then polls its ports now
 * and every 3000 ms.
 */
export async function initMidiHost(host) {
  try {
    await host.subscribe('midi-message', ({ payload }) => handleMidiMessage(payload));
    await host.subscribe('midi-disconnected', () => portLost(host));
  } catch (error) {
    // Without the messages a connection is of no use: MIDI ends here.
    console.error('MIDI start failed:', error);
    return;
  }
  await pollMidiHost(host);
  setInterval(() => pollMidiHost(host), POLL_INTERVAL_MS);
}

/**
 * One poll: opens port 0 when ports appear and none is open, or when the port shown has
 * gone while others remain (its connection is dead; the host closes it after opening the
 * new one); closes the port when the last one has gone. A failed call changes nothing and
 * the next poll tries again. A poll that comes while one is running does nothing.
 */
export async function pollMidiHost(host) {
  if (pollRunning) return;
  pollRunning = true;
  try {
    const ports = await host.call('list_midi_ports');
    if (ports.length > 0 && (!midiConnected || !ports.includes(openPortName))) {
      const name = await host.call('connect_midi', { portIndex: 0 });
      openPortName = name;
      markConnected(name);
    } else if (ports.length === 0 && midiConnected) {
      await host.call('disconnect_midi');
      openPortName = null;
      markDisconnected();
    }
  } catch (error) {
    console.error('MIDI poll error:', error);
  } finally {
    pollRunning = false;
  }
}

/**
 * The host's open port went away (its keyboard, or the MIDI system under it, even one that
 * came straight back under the same name): the page is no longer connected, and polls at once
 * to open whatever port is there now.
 */
export function portLost(host) {
  if (midiConnected) {
    openPortName = null;
    markDisconnected();
  }
  return pollMidiHost(host);
}

// A missing Web MIDI is met like a refused request, and as late.
function requestMidiAccess() {
  return typeof navigator.requestMIDIAccess === 'function'
    ? navigator.requestMIDIAccess()
    : Promise.reject(new Error('no Web MIDI'));
}

async function initMidiWeb() {
  try {
    midiAccess = await requestMidiAccess();
  } catch {
    view.showMidiUnsupported();
    return;
  }
  midiAccess.onstatechange = () => updateMidiDevicesWeb();
  updateMidiDevicesWeb();
}

// Web MIDI path: the inputs heard so far, by id.
let webInputIds = '';

/** Without the host every input is heard; the first one names the keyboard. */
export function updateMidiDevicesWeb() {
  const inputs = Array.from(midiAccess.inputs.values());
  // A state change that leaves the same inputs (a port opening) keeps the keys held.
  const ids = inputs.map((input) => input.id).join('\n');
  const changed = ids !== webInputIds;
  webInputIds = ids;
  if (inputs.length === 0) {
    markDisconnected();
    return;
  }
  for (const input of inputs) {
    input.onmidimessage = (event) =>
      handleMidiMessage(event.data, event.timeStamp || performance.now());
  }
  if (changed) releaseAllKeys();
  midiConnected = true;
  view.showMidiConnected(inputs[0].name);
  wantLiveStaff(MIDI_SOURCE, true);
}
