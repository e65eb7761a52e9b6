// Init scripts that stand in for the two ways MIDI reaches the page. Each runs in the page
// before its scripts and is driven from the test through a window.__ object.

/**
 * Web MIDI with the inputs named in `names`. window.__webMidi.send(i, bytes) delivers a
 * message from input i; plug(name) and unplug(i) change the inputs and fire a state change.
 * With `refuse`, the access request is rejected.
 */
export function webMidiStandIn({ names = [], refuse = false } = {}) {
  const inputs = new Map();
  let nextId = 0;
  const access = { inputs, onstatechange: null };
  const changed = (port) => access.onstatechange?.({ port });
  const plug = (name) => {
    const input = { id: `input-${nextId++}`, name, onmidimessage: null };
    inputs.set(input.id, input);
    return input;
  };
  names.forEach(plug);
  window.__webMidi = {
    requests: 0,
    send: (index, bytes) =>
      [...inputs.values()][index].onmidimessage?.({ data: Uint8Array.from(bytes) }),
    plug: (name) => changed(plug(name)),
    unplug: (index) => {
      const input = [...inputs.values()][index];
      inputs.delete(input.id);
      changed(input);
    },
  };
  Navigator.prototype.requestMIDIAccess = function requestMIDIAccess(...args) {
    window.__webMidi.requests += 1;
    window.__webMidi.options = args;
    return refuse
      ? Promise.reject(new DOMException('refused', 'SecurityError'))
      : Promise.resolve(access);
  };
}

/**
 * The bridge object of the host, answering the three MIDI commands from window.__host.ports
 * (the port names the host would list), and the settings check with "no problem".
 * window.__host records every MIDI call; failNext[name]
 * rejects that command's next call with the text; holdNext[name] keeps its next answer until
 * release() is called; emit(payload) sends a "midi-message" event, lose() a "midi-disconnected"
 * one (the open port went away). With `subscribeFails`
 * the subscription is rejected.
 */
export function hostStandIn({ ports = [], failNext = {}, subscribeFails = false } = {}) {
  const host = {
    ports: [...ports],
    calls: [],
    failNext: { ...failNext },
    holdNext: {},
    held: [],
    listeners: [],
    lostListeners: [],
    release() {
      for (const go of host.held.splice(0)) go();
    },
    emit(payload) {
      for (const listener of host.listeners) listener({ event: 'midi-message', payload, id: 1 });
    },
    lose() {
      for (const listener of host.lostListeners)
        listener({ event: 'midi-disconnected', payload: host.ports[0], id: 2 });
    },
  };
  const answer = (name, args) => {
    if (name === 'list_midi_ports') return [...host.ports];
    if (name === 'connect_midi') {
      if (args.portIndex >= host.ports.length) throw 'Port index out of range';
      return host.ports[args.portIndex];
    }
    if (name === 'disconnect_midi') return null;
    throw `Command ${name} not found`;
  };
  window.__host = host;
  window.keyvaneHost = {
    call(name, args = {}) {
      if (name === 'settings_storage_problem') return Promise.resolve(null);
      host.calls.push(args && Object.keys(args).length ? [name, args] : [name]);
      const failure = host.failNext[name];
      delete host.failNext[name];
      const held = host.holdNext[name];
      delete host.holdNext[name];
      const settle = () => {
        if (failure !== undefined) throw failure;
        return answer(name, args);
      };
      if (!held) return Promise.resolve().then(settle);
      return new Promise((resolve) => host.held.push(resolve)).then(settle);
    },
    subscribe(event, listener) {
      if (subscribeFails) return Promise.reject('Command event.listen not allowed by ACL');
      if (event === 'midi-message') host.listeners.push(listener);
      if (event === 'midi-disconnected') host.lostListeners.push(listener);
      return Promise.resolve(() => {});
    },
  };
}
