// Installed at document start in every document of keyvane://localhost: the page's only way
// to reach the host. Requests travel as JSON text over the web view's message channel
// "keyvaneHost"; the host answers {"ok": value} or {"err": value}. Events come back through
// __keyvaneHostDeliver, which the host calls with the events emitted since its last call.
(() => {
  'use strict';
  const channel = window.webkit?.messageHandlers?.keyvaneHost;
  if (!channel || 'keyvaneHost' in window) {
    return;
  }
  // Taken now, so a page that replaces these globals cannot change the transport.
  const { parse, stringify } = JSON;
  const post = channel.postMessage.bind(channel);
  const report = typeof reportError === 'function' ? reportError : console.error;
  // What went wrong, as text, even for a thrown value whose own conversion throws.
  const describe = (error) => {
    try {
      return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
    } catch {
      return 'a value that cannot be shown';
    }
  };

  // Always a promise: a request that cannot be written as JSON (too deeply nested, a cycle,
  // a BigInt, a name or value whose conversion throws) rejects instead of throwing.
  const call = (name, args = {}) => {
    let request;
    try {
      request = stringify({ name: String(name), args });
    } catch (error) {
      return Promise.reject(`Command arguments cannot be sent as JSON: ${describe(error)}`);
    }
    return post(request).then((reply) => {
      const answer = parse(reply);
      if (Object.hasOwn(answer, 'ok')) {
        return answer.ok;
      }
      throw answer.err;
    });
  };

  // Listener number -> function. The page numbers its listeners itself, so an event that
  // arrives before the host's answer to event.listen already finds its listener.
  const listeners = new Map();
  let lastListenerId = 0;

  const subscribe = (event, listener) => {
    if (typeof listener !== 'function') {
      return Promise.reject(new TypeError('subscribe needs a listener function'));
    }
    const name = String(event);
    const id = ++lastListenerId;
    listeners.set(id, listener);
    const unsubscribe = () => {
      listeners.delete(id);
      return call('event.unlisten', { event: name, eventId: id });
    };
    return call('event.listen', { event: name, handler: id }).then(
      () => unsubscribe,
      (error) => {
        listeners.delete(id);
        throw error;
      },
    );
  };

  // [[event, payload, [listener ids]], ...] in emit order: each listener is its own call, and
  // one that throws does not keep the others from theirs.
  const deliver = (batch) => {
    for (const [event, payload, ids] of batch) {
      for (const id of ids) {
        const listener = listeners.get(id);
        if (!listener) {
          continue;
        }
        try {
          listener({ event, payload, id });
        } catch (error) {
          report(error);
        }
      }
    }
  };

  // The update facility. check() answers null or an update handle; the handle's
  // downloadAndInstall(onEvent, options) never answers when it succeeds, since the program
  // ends. A listener passed as onEvent hears the download events ({event: "Started" |
  // "Progress" | "Finished", data}) under an event name of its own for this one download.
  let lastDownload = 0;
  const downloadAndInstall = async (rid, onEvent, options = {}) => {
    const args = { ...options, rid };
    if (typeof onEvent !== 'function') {
      return call('updater.download_and_install', args);
    }
    const channel = `updater-download:${rid}:${++lastDownload}`;
    const unsubscribe = await subscribe(channel, (record) => onEvent(record.payload));
    try {
      return await call('updater.download_and_install', { ...args, onEvent: channel });
    } finally {
      unsubscribe().catch(report);
    }
  };
  const updater = Object.freeze({
    check: (options = {}) =>
      call('updater.check', options).then((fields) =>
        fields === null
          ? null
          : Object.freeze({
              ...fields,
              downloadAndInstall: (onEvent, options) =>
                downloadAndInstall(fields.rid, onEvent, options),
            }),
      ),
  });

  Object.defineProperty(window, '__keyvaneHostDeliver', { value: deliver });
  Object.defineProperty(window, 'keyvaneHost', {
    value: Object.freeze({ call, subscribe, updater }),
    enumerable: true,
  });
})();
